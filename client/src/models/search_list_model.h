#pragma once

#include "search_model.h"

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

// The user's searches in the service's order (newest first), for list views.
// Roles (named as in QML):
//   searchId, searchQuery, searchContext, researcherNames, yearStart, yearEnd (int or null),
//   yearRange ("2015 - 2020"), numResults, status, isActive, isCompleted, totalResults,
//   totalFound, duplicatesRemoved, authorFilter, minCitations, excludeKeywords,
//   createdAt, completedAt, errorMessage (text or null), isSnowball, parentQuery (a
//   snowball's parent's query while the parent is in the list, or null), sources
//   ([{name, state, found}]) and sourcesEnded (how many of them have answered or failed).
class SearchListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by SearchProvider")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        SearchIdRole = Qt::UserRole + 1,
        SearchQueryRole,
        SearchContextRole,
        ResearcherNamesRole,
        YearStartRole,
        YearEndRole,
        YearRangeRole,
        NumResultsRole,
        StatusRole,
        IsActiveRole,
        IsCompletedRole,
        TotalResultsRole,
        TotalFoundRole,
        DuplicatesRemovedRole,
        AuthorFilterRole,
        MinCitationsRole,
        ExcludeKeywordsRole,
        CreatedAtRole,
        CompletedAtRole,
        ErrorMessageRole,
        IsSnowballRole,
        ParentQueryRole,
        SourcesRole,
        SourcesEndedRole,
        AlertEveryDaysRole,
        NewResultsRole,
        UpdatingRole,
    };
    Q_ENUM(Role)

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_items.size()); }
    const QList<SearchModel> &items() const { return m_items; }
    // The record at `row` as a `searchModel` value, or null outside the list.
    Q_INVOKABLE QVariant get(int row) const;
    // The record of search `id` as a `searchModel` value, or null when it is not listed.
    Q_INVOKABLE QVariant byId(qint64 id) const { return get(int(indexOfId(id))); }
    qsizetype indexOfId(qint64 id) const;

    void setItems(QList<SearchModel> items);
    void prepend(const SearchModel &search);
    void replaceAt(qsizetype row, const SearchModel &search);
    void removeId(qint64 id);

signals:
    void countChanged();

private:
    QList<SearchModel> m_items;
};
