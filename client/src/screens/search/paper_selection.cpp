/*
 * Keeps the picks in one list without duplicates, in the order they were made, by testing for an
 * id before appending it. Each way of picking also turns the mode on, and unpicking the last paper
 * does not turn it off: only `leave` does.
 */
#include "paper_selection.h"

#include <QSet>

void PaperSelection::start(qint64 id)
{
    m_active = true;
    if (!m_ids.contains(id)) {
        m_ids.append(id);
    }
    emit changed();
}

void PaperSelection::toggle(qint64 id)
{
    if (!m_ids.removeOne(id)) {
        m_ids.append(id);
    }
    m_active = true;
    emit changed();
}

void PaperSelection::selectAll(const QList<qint64> &ids)
{
    QSet<qint64> picked(m_ids.cbegin(), m_ids.cend());
    for (const qint64 id : ids) {
        if (!picked.contains(id)) {
            picked.insert(id);
            m_ids.append(id);
        }
    }
    m_active = true;
    emit changed();
}

void PaperSelection::leave()
{
    // Leaving when nothing is active or picked signals nothing.
    if (m_active || !m_ids.isEmpty()) {
        m_active = false;
        m_ids.clear();
        emit changed();
    }
}

QList<qint64> PaperSelection::inOrderOf(const QList<qint64> &shown) const
{
    const QSet<qint64> picked(m_ids.cbegin(), m_ids.cend());
    QList<qint64> ordered;
    // Guards against an id listed twice in `shown` and tells the second loop what is left. Picks
    // 9, 4, 7 with 4, 5, 9 shown give 4, 9, 7.
    QSet<qint64> placed;
    for (const qint64 id : shown) {
        if (picked.contains(id) && !placed.contains(id)) {
            ordered.append(id);
            placed.insert(id);
        }
    }
    for (const qint64 id : m_ids) {
        if (!placed.contains(id)) {
            ordered.append(id);
        }
    }
    return ordered;
}
