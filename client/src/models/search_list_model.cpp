/*
 * Presents a flat list of search records to Qt views and QML. Reads go through data() by role or
 * through get() as a whole record; both answer from the same list. Each change to the list is
 * announced through the matching QAbstractItemModel calls, and those that can alter its length
 * also emit countChanged() once the new rows are in place.
 */
#include "search_list_model.h"

#include "qml_value.h"

int SearchListModel::rowCount(const QModelIndex &parent) const
{
    // Rows have no children, so a valid parent must report 0; otherwise a view could take the list
    // for a tree.
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant SearchListModel::data(const QModelIndex &index, int role) const
{
    // Also refuses an index of another model or a row past the end, which keeps the at() below in
    // range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const SearchModel &s = m_items.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case SearchQueryRole: return s.searchQuery;
    case SearchIdRole: return s.id;
    case SearchContextRole: return qmlValue(s.searchContext);
    case ResearcherNamesRole: return qmlValue(s.researcherNames);
    case YearStartRole: return qmlValue(s.yearStart);
    case YearEndRole: return qmlValue(s.yearEnd);
    case YearRangeRole: return s.yearRange();
    case NumResultsRole: return s.numResults;
    case StatusRole: return s.status;
    case IsActiveRole: return s.isActive();
    case IsCompletedRole: return s.isCompleted();
    case TotalResultsRole: return s.totalResults;
    case TotalFoundRole: return s.totalFound;
    case DuplicatesRemovedRole: return s.duplicatesRemoved;
    case AuthorFilterRole: return qmlValue(s.authorFilter);
    case MinCitationsRole: return qmlValue(s.minCitations);
    case ExcludeKeywordsRole: return qmlValue(s.excludeKeywords);
    case CreatedAtRole: return qmlValue(s.createdAt);
    case CompletedAtRole: return qmlValue(s.completedAt);
    case ErrorMessageRole: return qmlValue(s.errorMessage);
    case IsSnowballRole: return s.isSnowball();
    case SourcesRole: return s.sourcesValue();
    case SourcesEndedRole: return s.sourcesEnded();
    case AlertEveryDaysRole: return s.alertEveryDays();
    case NewResultsRole: return s.newResults;
    case UpdatingRole: return s.updating;
    // Null has two causes: the search has no parent, or the parent is not listed. The parent is
    // looked up by a scan of the list at each read; nothing is stored.
    case ParentQueryRole: {
        const qsizetype parent = s.parentId ? indexOfId(*s.parentId) : -1;
        return parent < 0 ? qmlNull() : QVariant(m_items.at(parent).searchQuery);
    }
    default: return {};
    }
}

// QML delegates bind to these names, so a renamed entry breaks them and a role without an entry
// cannot be reached by name.
QHash<int, QByteArray> SearchListModel::roleNames() const
{
    return {
        {SearchIdRole, "searchId"},
        {IsSnowballRole, "isSnowball"},
        {ParentQueryRole, "parentQuery"},
        {SourcesRole, "sources"},
        {SourcesEndedRole, "sourcesEnded"},
        {AlertEveryDaysRole, "alertEveryDays"},
        {NewResultsRole, "newResults"},
        {UpdatingRole, "updating"},
        {SearchQueryRole, "searchQuery"},
        {SearchContextRole, "searchContext"},
        {ResearcherNamesRole, "researcherNames"},
        {YearStartRole, "yearStart"},
        {YearEndRole, "yearEnd"},
        {YearRangeRole, "yearRange"},
        {NumResultsRole, "numResults"},
        {StatusRole, "status"},
        {IsActiveRole, "isActive"},
        {IsCompletedRole, "isCompleted"},
        {TotalResultsRole, "totalResults"},
        {TotalFoundRole, "totalFound"},
        {DuplicatesRemovedRole, "duplicatesRemoved"},
        {AuthorFilterRole, "authorFilter"},
        {MinCitationsRole, "minCitations"},
        {ExcludeKeywordsRole, "excludeKeywords"},
        {CreatedAtRole, "createdAt"},
        {CompletedAtRole, "completedAt"},
        {ErrorMessageRole, "errorMessage"},
    };
}

QVariant SearchListModel::get(int row) const
{
    // Also catches the -1 that byId() passes on for an unknown id.
    if (row < 0 || row >= m_items.size()) {
        return qmlNull();
    }
    return QVariant::fromValue(m_items.at(row));
}

qsizetype SearchListModel::indexOfId(qint64 id) const
{
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (m_items.at(i).id == id) {
            return i;
        }
    }
    return -1;
}

// A reset makes views discard their state and read every row again. The count signal follows even
// when the length is unchanged.
void SearchListModel::setItems(QList<SearchModel> items)
{
    beginResetModel();
    m_items = std::move(items);
    endResetModel();
    emit countChanged();
}

void SearchListModel::prepend(const SearchModel &search)
{
    // The announcement must come before the change and name the row the new search will have, here
    // 0, the newest place.
    beginInsertRows({}, 0, 0);
    m_items.prepend(search);
    endInsertRows();
    emit countChanged();
}

// `row` must exist and is not checked, so a caller using indexOfId() has to handle -1 first.
void SearchListModel::replaceAt(qsizetype row, const SearchModel &search)
{
    m_items[row] = search;
    const QModelIndex changed = index(int(row));
    // No roles are named, which tells views that any of them may have changed.
    emit dataChanged(changed, changed);
}

void SearchListModel::removeId(qint64 id)
{
    bool removed = false;
    // Runs backwards so that a removal does not shift rows still to be visited. Every row with the
    // id goes, each with its own announcement.
    for (qsizetype i = m_items.size() - 1; i >= 0; --i) {
        if (m_items.at(i).id == id) {
            beginRemoveRows({}, int(i), int(i));
            m_items.removeAt(i);
            endRemoveRows();
            removed = true;
        }
    }
    // Emitted once after all removals, and not at all for an unknown id.
    if (removed) {
        emit countChanged();
    }
}
