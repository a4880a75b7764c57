#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// Texts of the home shell.
class HomeTexts : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // "2 active"; empty when nothing is active, so the chip takes no space.
    Q_INVOKABLE static QString activeLabel(int activeCount);
};
