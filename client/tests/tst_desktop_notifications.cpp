// DesktopNotifications against a notification service played by the test on a session bus of
// its own, on which nothing can be started: what a notice says, that a newer one for the same
// search takes its place, that activating it names its search, and that a desktop without
// the service makes nothing fail.

#include "notification_stand_in.h"
#include "private_bus.h"
#include "services/desktop_notifications.h"

#include <QDBusConnection>
#include <QSignalSpy>
#include <QtTest>

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kServiceConnection = QStringLiteral("notifications");

QStringList g_desktopLog;
QtMessageHandler g_previousHandler = nullptr;

void keepDesktopMessages(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (context.category && QLatin1String(context.category) == QLatin1String("quillory.desktop")) {
        g_desktopLog << message;
    }
    g_previousHandler(type, context, message);
}
} // namespace

class TestDesktopNotifications : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void tellsAndOpensTheSearch();
    void withoutTheServiceNothingFails();

private:
    PrivateSessionBus m_bus;
    NotificationStandIn m_service;
};

void TestDesktopNotifications::initTestCase()
{
    QVERIFY2(m_bus.start(), "dbus-daemon did not start");
    const QByteArray address = m_bus.address();
    QVERIFY(QDBusConnection::sessionBus().isConnected());
    QVERIFY(QDBusConnection::connectToBus(QString::fromUtf8(address), kServiceConnection).isConnected());
    m_service.nextId = 41;
    g_previousHandler = qInstallMessageHandler(keepDesktopMessages);
}

void TestDesktopNotifications::cleanupTestCase()
{
    qInstallMessageHandler(g_previousHandler);
    QDBusConnection::disconnectFromBus(kServiceConnection);
}

void TestDesktopNotifications::tellsAndOpensTheSearch()
{
    QVERIFY(m_service.serve(QDBusConnection(kServiceConnection)));
    DesktopNotifications notifications;
    QSignalSpy opened(&notifications, &DesktopNotifications::activated);

    notifications.notifyNewPapers(7, QStringLiteral("graph neural networks"), 3);
    QTRY_COMPARE(m_service.received.size(), 1);
    const NotificationStandIn::Notice first = m_service.received.at(0);
    QCOMPARE(first.summary, QStringLiteral("3 new papers for \u201Cgraph neural networks\u201D"));
    QCOMPARE(first.appName, QStringLiteral("Quillory"));
    QCOMPARE(first.replaces, 0u);
    QVERIFY(first.actions.contains(QStringLiteral("default")));
    QCOMPARE(first.hints.value(QStringLiteral("desktop-entry")).toString(),
             QStringLiteral("org.quillory.Quillory"));
    notifications.notifyNewPapers(9, QStringLiteral("soil microbiomes"), 1);
    QTRY_COMPARE(m_service.received.size(), 2);
    QCOMPARE(m_service.received.at(1).summary,
             QStringLiteral("1 new paper for \u201Csoil microbiomes\u201D"));

    // A newer notice of the same search replaces the one shown: once its number is known,
    // which a signal sent after the answer shows.
    emit m_service.ActionInvoked(999, QStringLiteral("default")); // another program's notice
    emit m_service.ActionInvoked(41, QStringLiteral("default"));
    QTRY_COMPARE(opened.size(), 1);
    QCOMPARE(opened.at(0).at(0).toLongLong(), 7);
    notifications.notifyNewPapers(7, QStringLiteral("graph neural networks"), 2);
    QTRY_COMPARE(m_service.received.size(), 3);
    QCOMPARE(m_service.received.at(2).replaces, 41u);

    // A notice closed opens nothing any more.
    emit m_service.NotificationClosed(42, 2);
    emit m_service.ActionInvoked(42, QStringLiteral("default"));
    emit m_service.ActionInvoked(41, QStringLiteral("default"));
    QTRY_COMPARE(opened.size(), 2);
    QCOMPARE(opened.at(1).at(0).toLongLong(), 7);
    QDBusConnection(kServiceConnection).unregisterService(kService);
}

void TestDesktopNotifications::withoutTheServiceNothingFails()
{
    DesktopNotifications notifications;
    g_desktopLog.clear();
    notifications.notifyNewPapers(7, QStringLiteral("graph neural networks"), 3);
    QTRY_COMPARE(g_desktopLog.size(), 1);
    QVERIFY2(g_desktopLog.at(0).startsWith(QStringLiteral("no desktop notification")),
             qPrintable(g_desktopLog.at(0)));
    QVERIFY(m_service.received.size() == 3); // nothing reached the service's old name
}

QTEST_GUILESS_MAIN(TestDesktopNotifications)
#include "tst_desktop_notifications.moc"
