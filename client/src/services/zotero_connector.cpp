#include "zotero_connector.h"

#include "logging.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <QCoroNetworkReply>

#include <QScopeGuard>

namespace {

QUrl &addressInUse()
{
    static QUrl address(QStringLiteral("http://127.0.0.1:23119"));
    return address;
}

// The status of a finished reply, or 0 when no HTTP answer came (nothing listens, the
// connection was cut, the time ran out).
int statusOf(QNetworkReply *reply)
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return status.isValid() ? status.toInt() : 0;
}

} // namespace

void ZoteroConnector::setAddressForTests(const QUrl &address)
{
    addressInUse() = address;
}

QCoro::Task<ZoteroConnector::Outcome> ZoteroConnector::importRis(QString ris,
                                                                 std::chrono::milliseconds timeout)
{
    // The manager belongs to this call; it and its replies are deleted only once control is back
    // in the event loop, since a reply must not be deleted while it signals its end.
    auto *network = new QNetworkAccessManager;
    const auto release = qScopeGuard([network] { network->deleteLater(); });
    const QUrl address = addressInUse();
    const auto request = [&address, timeout](const QString &path) {
        QNetworkRequest r(address.resolved(QUrl(path)));
        r.setTransferTimeout(int(timeout.count()));
        // Zotero takes connector calls only from clients that name the protocol version.
        r.setRawHeader(QByteArrayLiteral("X-Zotero-Connector-API-Version"), QByteArrayLiteral("3"));
        return r;
    };

    QNetworkReply *ping = network->get(request(QStringLiteral("/connector/ping")));
    co_await ping;
    const int pingStatus = statusOf(ping);
    if (pingStatus < 200 || pingStatus > 299) {
        qCInfo(lcApi) << "Zotero's connector did not answer its ping:" << pingStatus << ping->errorString();
        co_return Outcome{Outcome::Kind::NotRunning, pingStatus};
    }

    QNetworkRequest import = request(QStringLiteral("/connector/import"));
    import.setHeader(QNetworkRequest::ContentTypeHeader,
                     QByteArrayLiteral("application/x-research-info-systems"));
    QNetworkReply *reply = network->post(import, ris.toUtf8());
    co_await reply;
    const int status = statusOf(reply);
    if (status == 0) {
        qCInfo(lcApi) << "Zotero's connector did not answer the import:" << reply->errorString();
        co_return Outcome{Outcome::Kind::NotRunning, 0};
    }
    if (status < 200 || status > 299) {
        qCInfo(lcApi) << "Zotero refused the import with status" << status;
        co_return Outcome{Outcome::Kind::Refused, status};
    }
    co_return Outcome{Outcome::Kind::Imported, status};
}
