#pragma once

#include <QSet>
#include <QSortFilterProxyModel>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class SearchListModel;

// The searches list's cards: the search state's list minus the cards the user has
// swiped away and confirmed, while the service has not yet answered the deletion. A
// refused deletion shows its card again; the list itself is never reordered.
class SearchCardsModel : public QSortFilterProxyModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(SearchListModel *searches READ searches WRITE setSearches NOTIFY searchesChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    explicit SearchCardsModel(QObject *parent = nullptr);

    SearchListModel *searches() const { return m_searches; }
    void setSearches(SearchListModel *searches);
    int count() const { return rowCount(); }

    Q_INVOKABLE void hide(qint64 searchId);
    Q_INVOKABLE void show(qint64 searchId);
    // The search shown at `row` as a `searchModel` value, or null.
    Q_INVOKABLE QVariant get(int row) const;

signals:
    void searchesChanged();
    void countChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    SearchListModel *m_searches = nullptr;
    QSet<qint64> m_hidden;
};
