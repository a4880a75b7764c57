#include "qml_stub.h"

#include "tour_data.h"
#include "tour_search.h"

#include "services/zotero_connector.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QTcpServer>

QmlStub::QmlStub(StubService *stub, QObject *parent)
    : QObject(parent)
    , m_stub(stub)
{
    // Called for its effect alone: the first call puts the notification service on the bus before
    // a case sends a notice.
    standIn();
}

void QmlStub::route(const QString &method, const QString &path, int status, const QString &body, int delayMs)
{
    StubService::Answer answer = StubService::Answer::json(status, body.toUtf8());
    answer.delayMs = delayMs;
    m_stub->route(method.toUtf8(), ("/api/v1" + path).toUtf8(), answer);
}

void QmlStub::hold(const QString &method, const QString &path, int status, const QString &body)
{
    StubService::Answer answer = StubService::Answer::json(status, body.toUtf8());
    // The request is recorded as soon as it arrives, so count() already sees it while its answer
    // waits.
    answer.heldBack = true;
    m_stub->route(method.toUtf8(), ("/api/v1" + path).toUtf8(), answer);
}

void QmlStub::release()
{
    m_stub->releaseHeldBack();
}

void QmlStub::reset()
{
    m_stub->requests.clear();
    standIn().received.clear();
    // activateNotification() derives a notice's number from its index, which needs the numbering
    // to begin at 1 again.
    standIn().nextId = 1;
    scriptResearcher(*m_stub);
    scriptSearches(*m_stub);
}

QVariantList QmlStub::requests() const
{
    QVariantList list;
    for (const auto &r : m_stub->requests) {
        list << QVariantMap{
            {QStringLiteral("method"), QString::fromUtf8(r.method)},
            {QStringLiteral("target"), QString::fromUtf8(r.target)},
            {QStringLiteral("path"), QString::fromUtf8(r.path())},
            {QStringLiteral("body"), QString::fromUtf8(r.body)},
            {QStringLiteral("authorization"), QString::fromUtf8(r.header("Authorization"))},
            {QStringLiteral("contentType"), QString::fromUtf8(r.header("Content-Type"))},
        };
    }
    return list;
}

int QmlStub::count(const QString &method, const QString &path) const
{
    int n = 0;
    for (const auto &r : m_stub->requests) {
        // The request's query is cut off before comparing: "/papers" also counts "/papers?page=2",
        // and a path given with a query matches nothing.
        n += (r.method == method.toUtf8() && r.path() == ("/api/v1" + path).toUtf8()) ? 1 : 0;
    }
    return n;
}

void QmlStub::zoteroRunning(int importStatus)
{
    StubService::Answer pong = StubService::Answer::json(200, "Zotero is running");
    pong.contentType = QByteArrayLiteral("text/plain");
    // The connector's paths sit at the server's root, so they bypass route() and its /api/v1
    // prefix.
    m_stub->route("GET", "/connector/ping", pong);
    m_stub->route("POST", "/connector/import", StubService::Answer::json(importStatus, "[]"));
    ZoteroConnector::setAddressForTests(QUrl(m_stub->baseUrl()));
}

void QmlStub::zoteroAbsent()
{
    // A port just given up by a listener of our own: nothing answers there.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    // Port 0 made the system choose a free port; it must be read before close(), after which the
    // server reports 0.
    const quint16 port = probe.serverPort();
    probe.close();
    ZoteroConnector::setAddressForTests(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)));
}

QString QmlStub::clipboardText() const
{
    return QGuiApplication::clipboard()->text();
}

QString QmlStub::fileText(const QString &path) const
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QSize QmlStub::imageSize(const QString &path) const
{
    QImageReader reader(path);
    return reader.canRead() ? reader.read().size() : QSize();
}

NotificationStandIn &QmlStub::standIn()
{
    // Never deleted: it outlives the application object, whose bus it is on.
    static NotificationStandIn &shared = *new NotificationStandIn;
    // Registration is tried once per process. When it fails the cases still run, and each later
    // call warns again.
    static const bool served = shared.serve(
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("notifications")));
    if (!served) {
        qWarning("no notification service could be played on the session bus");
    }
    return shared;
}

QStringList QmlStub::notifications() const
{
    return standIn().summaries();
}

void QmlStub::activateNotification(int index)
{
    // Index 0 is notice number 1. This holds while no notice has replaced another, since a
    // replacement is listed but takes no new number.
    emit standIn().ActionInvoked(uint(index + 1), QStringLiteral("default"));
}
