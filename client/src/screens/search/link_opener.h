#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// Opens a paper's web addresses in the user's browser. Only http and https addresses
// are handed to the desktop: a paper's links come from third-party sources, and other
// schemes (file, custom handlers) could start local programs.
class LinkOpener : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // Answers whether the address was handed to the desktop's opener; anything else
    // opens nothing and says nothing.
    Q_INVOKABLE static bool openUrl(const QString &address);
    // The public DOI resolver's address followed by the DOI exactly as given.
    Q_INVOKABLE static QString doiAddress(const QString &doi);
    // Whether `openUrl` would open the address.
    Q_INVOKABLE static bool isWebAddress(const QString &address);
};
