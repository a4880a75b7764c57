#pragma once

#include <QList>
#include <array>
#include <QSortFilterProxyModel>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class PaperListModel;

// The results screen's shown papers: the loaded papers narrowed to one source and
// sorted, without touching the search state's own order. Sort keys: "relevance" (the
// service's order), "citations" and "year" (largest first; an unreadable year counts
// as 0), "title" (UTF-16 code units, so capitals come first). The source filter is
// "all" or a name that the source text must contain, ignoring case.
class PaperSortFilterModel : public QSortFilterProxyModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(PaperListModel *papers READ papers WRITE setPapers NOTIFY papersChanged)
    Q_PROPERTY(QString sortKey READ sortKey WRITE setSortKey NOTIFY sortKeyChanged)
    Q_PROPERTY(QString sourceFilter READ sourceFilter WRITE setSourceFilter NOTIFY sourceFilterChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    explicit PaperSortFilterModel(QObject *parent = nullptr);

    PaperListModel *papers() const { return m_papers; }
    void setPapers(PaperListModel *papers);
    QString sortKey() const { return m_sortKey; }
    void setSortKey(const QString &key);
    QString sourceFilter() const { return m_sourceFilter; }
    void setSourceFilter(const QString &filter);
    int count() const { return rowCount(); }

    // Every role of the shown paper at `row`, by role name; empty outside the list.
    Q_INVOKABLE QVariantMap get(int row) const;

signals:
    void papersChanged();
    void sortKeyChanged();
    void sourceFilterChanged();
    void countChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    enum class Key { Relevance, Citations, Year, Title };
    void applySort();
    void forgetKeys()
    {
        for (QList<qint64> &keys : m_keys) {
            keys.clear();
        }
        m_sources.clear();
    }
    qint64 numberAt(int sourceRow) const;
    const QString &lowerSourceAt(int sourceRow) const;

    PaperListModel *m_papers = nullptr;
    QString m_sortKey = QStringLiteral("relevance");
    QString m_sourceFilter = QStringLiteral("all");
    QString m_loweredFilter;
    Key m_key = Key::Relevance;
    // Per sort key and source row: the citation count, the year, or the title's rank
    // among all titles; read once per paper rather than at every comparison, and kept
    // across changes of key. Appended rows are read on first use (titles are ranked
    // again).
    mutable std::array<QList<qint64>, 4> m_keys;
    // Source texts in lower case by source row, likewise, so that a change of filter
    // converts nothing.
    mutable QList<QString> m_sources;
};
