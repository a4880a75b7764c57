/*
 * Plays the notification service on a bus: serve() exports the object and then claims the name,
 * and Notify() appends each notice to the list that summaries() reads in order of arrival.
 */
#include "notification_stand_in.h"

bool NotificationStandIn::serve(QDBusConnection bus)
{
    return bus.isConnected()
        && bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                              QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals)
        && bus.registerService(QStringLiteral("org.freedesktop.Notifications"));
}

QStringList NotificationStandIn::summaries() const
{
    QStringList list;
    for (const Notice &notice : received) {
        list << notice.summary;
    }
    return list;
}

uint NotificationStandIn::Notify(const QString &appName, uint replacesId, const QString &,
                                 const QString &summary, const QString &, const QStringList &actions,
                                 const QVariantMap &hints, int)
{
    received.append({appName, replacesId, summary, actions, hints});
    // A replacement keeps its number and uses up none: replacesId 0, 1, 0 returns 1, 1, 2.
    return replacesId != 0 ? replacesId : nextId++;
}
