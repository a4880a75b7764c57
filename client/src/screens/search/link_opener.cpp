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

bool LinkOpener::_openUrl(const QString &address)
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
    return QStringLiteral("https://doi.org/") + doi;
}

bool LinkOpener::isWebAddress(const QString &address)
{
    return !webUrl(address).isEmpty();
}
