/*
 * Shows a desktop notification over the D-Bus session bus when a search has gained papers, and
 * reports a click on it as `activated` with the search's id. The link between the two is
 * `m_searchOf`, from notification id to search id: the reply to Notify fills it, a click reads it
 * and a close empties it.
 */
#include "desktop_notifications.h"

#include "logging.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>
#include <QVariantMap>

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kAppId = QStringLiteral("org.quillory.Quillory");
} // namespace

DesktopNotifications::DesktopNotifications(QObject *parent)
    : DesktopNotifications(QDBusConnection::sessionBus(), parent)
{ }

DesktopNotifications::DesktopNotifications(const QDBusConnection &bus, QObject *parent)
    : QObject(parent)
    , m_bus(bus)
{
    // Without a bus the object stays inert: nothing is subscribed, and notifyNewPapers returns
    // early on the same test.
    if (!m_bus.isConnected()) {
        return;
    }
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                  SLOT(onActionInvoked(uint, QString)));
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                  SLOT(onClosed(uint, uint)));
}

QString DesktopNotifications::newPapersText(int added, const QString &query)
{
    // The last two values go in by one call, so a query that itself holds "%1" is shown as typed.
    // An `added` of 1 gives "1 new paper for", 3 gives "3 new papers for".
    return QStringLiteral("%1 new %2 for \u201C%3\u201D")
        .arg(added)
        .arg(added == 1 ? QStringLiteral("paper") : QStringLiteral("papers"), query);
}

void DesktopNotifications::notifyNewPapers(qint64 searchId, const QString &query, int added)
{
    if (!m_bus.isConnected() || added <= 0) {
        return;
    }
    // A reverse lookup; 0, when the search has no notification up, asks the desktop for a new one.
    const uint replaces = m_searchOf.key(searchId, 0);
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // No timeout of our own: the desktop keeps or drops it as it does others.
    call << QStringLiteral("Quillory") << replaces << kAppId << newPapersText(added, query) << QString()
         << QStringList{QStringLiteral("default"), QStringLiteral("Open")}
         << QVariantMap{{QStringLiteral("desktop-entry"), kAppId}} << -1;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, searchId, replaces](QDBusPendingCallWatcher *finished) {
                finished->deleteLater();
                const QDBusPendingReply<uint> reply = *finished;
                if (reply.isError()) {
                    // No notification service on this desktop: the cards' badges still tell.
                    qCInfo(lcDesktop) << "no desktop notification:" << reply.error().name();
                    return;
                }
                // The old id goes first, since the desktop may answer with another; with
                // `replaces` 0 this removes nothing.
                m_searchOf.remove(replaces);
                m_searchOf.insert(reply.value(), searchId);
            });
}

void DesktopNotifications::onActionInvoked(uint id, const QString &action)
{
    // Ids not in the map, such as those of other programs' notifications, are ignored.
    const auto it = m_searchOf.constFind(id);
    if (it != m_searchOf.cend() && action == QLatin1String("default")) {
        emit activated(*it);
    }
}

void DesktopNotifications::onClosed(uint id, uint)
{
    m_searchOf.remove(id);
}
