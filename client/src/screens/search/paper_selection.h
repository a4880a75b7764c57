#pragma once

#include <QList>
#include <QObject>
#include <QtQml/qqmlregistration.h>

// The papers picked on the results screen, by their numbers within the search, in the
// order they were picked. Selection mode is on while `active`; leaving it forgets the
// picks.
class PaperSelection : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool active READ active NOTIFY changed)
    Q_PROPERTY(QList<qint64> ids READ ids NOTIFY changed)
    Q_PROPERTY(int count READ count NOTIFY changed)
public:
    using QObject::QObject;

    bool active() const { return m_active; }
    const QList<qint64> &ids() const { return m_ids; }
    int count() const { return int(m_ids.size()); }

    Q_INVOKABLE bool contains(qint64 id) const { return m_ids.contains(id); }
    // Starts selection mode with `id` picked.
    Q_INVOKABLE void start(qint64 id);
    Q_INVOKABLE void toggle(qint64 id);
    // Picks every one of `ids` not picked yet, keeping earlier picks first.
    Q_INVOKABLE void selectAll(const QList<qint64> &ids);
    Q_INVOKABLE void leave();
    // The picks in the order of `shown`, the papers as the screen lists them; picks no
    // longer shown follow in the order they were picked.
    Q_INVOKABLE QList<qint64> inOrderOf(const QList<qint64> &shown) const;

signals:
    void changed();

private:
    bool m_active = false;
    QList<qint64> m_ids;
};
