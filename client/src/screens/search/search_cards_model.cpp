/*
 * Hides chosen searches from a source list by id: hide() and show() edit the set that
 * filterAcceptsRow() consults, and re-run the filter only when the set really changed.
 */
#include "search_cards_model.h"

#include "models/search_list_model.h"

SearchCardsModel::SearchCardsModel(QObject *parent)
    : QSortFilterProxyModel(parent)
{
    // The proxy also emits these when a filter change hides or shows rows, so count follows hide()
    // and show().
    for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved}) {
        connect(this, signal, this, &SearchCardsModel::countChanged);
    }
    connect(this, &QAbstractItemModel::modelReset, this, &SearchCardsModel::countChanged);
}

void SearchCardsModel::setSearches(SearchListModel *searches)
{
    if (searches == m_searches) {
        return;
    }
    // Set before setSourceModel(), whose reset may make views ask for rows, as filterAcceptsRow()
    // reads this pointer.
    m_searches = searches;
    setSourceModel(searches);
    emit searchesChanged();
    emit countChanged();
}

void SearchCardsModel::hide(qint64 searchId)
{
    if (!m_hidden.contains(searchId)) {
        m_hidden.insert(searchId);
        invalidateFilter();
    }
}

void SearchCardsModel::show(qint64 searchId)
{
    if (m_hidden.remove(searchId)) {
        invalidateFilter();
    }
}

QVariant SearchCardsModel::get(int row) const
{
    if (!m_searches || row < 0 || row >= rowCount()) {
        return {};
    }
    return m_searches->get(mapToSource(index(row, 0)).row());
}

bool SearchCardsModel::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
    return m_hidden.isEmpty() || !m_hidden.contains(m_searches->items().at(sourceRow).id);
}
