#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// The program's two themes and the colour and icon of each search status. The theme
// tables are plain colour maps; QML's Theme singleton picks the one in effect.
//
// Fills and accents keep the brand colours. Where a brand colour fails as text on the
// backgrounds it is used over, the table has a "…Text" variant (darker in the light
// theme, lighter in the dark one) that keeps WCAG AA contrast.
class AppTheme : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QVariantMap lightTheme READ lightTheme CONSTANT)
    Q_PROPERTY(QVariantMap darkTheme READ darkTheme CONSTANT)
public:
    using QObject::QObject;

    static QVariantMap lightTheme();
    static QVariantMap darkTheme();

    // Compared in lower case with pending, processing, completed and failed; anything
    // else gets grey and the help-outline icon. Icons are Material Icons ligature names.
    // The colour is the status's fill; text and icons drawn in it take statusTextColor.
    Q_INVOKABLE static QColor statusColor(const QString &status);
    Q_INVOKABLE static QColor statusTextColor(const QString &status, bool dark);
    Q_INVOKABLE static QString statusIcon(const QString &status);

    // Black or white, whichever reads better on an opaque `fill`.
    Q_INVOKABLE static QColor readableOn(const QColor &fill);
};
