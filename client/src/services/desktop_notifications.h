#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// Tells the desktop about new papers through the freedesktop Notifications service on the
// session bus; activating a notification reports its search. Without such a service
// nothing is shown and nothing fails.
class DesktopNotifications : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit DesktopNotifications(QObject *parent = nullptr);
    // On another bus than the session's, for tests.
    explicit DesktopNotifications(const QDBusConnection &bus, QObject *parent = nullptr);

    // "3 new papers for “graph neural networks”"
    Q_INVOKABLE static QString newPapersText(int added, const QString &query);

    // Shows that `added` papers came for the search; a newer notice for the same search
    // takes the place of the one still shown.
    Q_INVOKABLE void notifyNewPapers(qint64 searchId, const QString &query, int added);

signals:
    // The user activated the notice of this search.
    void activated(qint64 searchId);

private slots:
    void onActionInvoked(uint id, const QString &action);
    void onClosed(uint id, uint reason);

private:
    QDBusConnection m_bus;
    // The notice shown for each search, by the number the service gave it.
    QHash<uint, qint64> m_searchOf;
};
