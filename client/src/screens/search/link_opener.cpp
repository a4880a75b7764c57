#include "link_opener.h"

#include <QDesktopServices>
#include <QUrl>

namespace {
QUrl webUrl(const QString &address)
{
    const QUrl url(address, QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        return {};
    }
    return url;
}
} // namespace

bool LinkOpener::openUrl(const QString &address)
{
    const QUrl url = webUrl(address);
    if (url.isEmpty()) {
        return false;
    }
    QDesktopServices::openUrl(url);
    return true;
}

QString LinkOpener::doiAddress(const QString &doi)
{
    // A DOI may hold any printable character: "#" or "?" would end the path early and "%"
    // would be read as an escape, so everything a path cannot carry as it is gets encoded.
    // "/" stays, as DOIs are written with it and the resolver expects it unencoded.
    static const QByteArray keep = QByteArrayLiteral("/:@!$&'()*+,;=");
    return QStringLiteral("https://doi.org/") + QString::fromLatin1(QUrl::toPercentEncoding(doi, keep));
}

bool LinkOpener::isWebAddress(const QString &address)
{
    return !webUrl(address).isEmpty();
}
