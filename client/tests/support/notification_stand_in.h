#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// The desktop's notification service (org.freedesktop.Notifications), played by a test: it
// keeps the notices it is sent, numbers them, and activates or closes one as the desktop does.
class NotificationStandIn : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Notice
    {
        QString appName;
        uint replaces = 0;
        QString summary;
        QStringList actions;
        QVariantMap hints;
    };
    QList<Notice> received;
    // The number the next new notice gets.
    uint nextId = 1;

    // Serves it on `bus` (a connection of its own, so that the program's calls go through the
    // bus); false when it cannot.
    bool serve(QDBusConnection bus);
    QStringList summaries() const;

public slots:
    uint Notify(const QString &appName, uint replacesId, const QString &icon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int timeout);

signals:
    void ActionInvoked(uint id, const QString &actionKey);
    void NotificationClosed(uint id, uint reason);
};
