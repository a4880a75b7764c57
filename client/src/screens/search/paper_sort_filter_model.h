#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class PaperListModel;

// The results screen's shown papers: the loaded papers narrowed to one source and
// sorted, without touching the search state's own order. Sort keys: Relevance (the
// service's order), Citations and Year (largest first; an unreadable year counts as 0),
// Title (UTF-16 code units, so capitals come first); papers that tie keep the order
// received. The source filter is "all" or a name that the source text must
// contain, ignoring case; with `sourceFilterExact`, a name that must be one of the
// comma-separated names of the source text, exactly. The decision filter is "all", a
// decision ("include", "exclude", "maybe") or "undecided"; a paper decided meanwhile
// leaves or joins the shown papers in its place. A new page is sorted in where it
// belongs, one insertion per run of neighbouring papers, so that "Load More" never sorts
// everything again.
class PaperSortFilterModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(PaperListModel *papers READ papers WRITE setPapers NOTIFY papersChanged)
    Q_PROPERTY(SortKey sortKey READ sortKey WRITE setSortKey NOTIFY sortKeyChanged)
    Q_PROPERTY(QString sourceFilter READ sourceFilter WRITE setSourceFilter NOTIFY sourceFilterChanged)
    Q_PROPERTY(
        bool sourceFilterExact READ sourceFilterExact WRITE setSourceFilterExact NOTIFY sourceFilterChanged)
    Q_PROPERTY(
        QString decisionFilter READ decisionFilter WRITE setDecisionFilter NOTIFY decisionFilterChanged)
    // Only the papers a re-run added that are not seen yet.
    Q_PROPERTY(bool newOnly READ newOnly WRITE setNewOnly NOTIFY newOnlyChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    // QML names them PaperSortFilterModel.Relevance and so on.
    enum SortKey { Relevance, Citations, Year, Title };
    Q_ENUM(SortKey)

    explicit PaperSortFilterModel(QObject *parent = nullptr);

    // The key of a lower-case name ("citations"), as written where keys are named;
    // any other name keeps the service's order.
    static SortKey sortKeyNamed(const QString &name);

    PaperListModel *papers() const { return m_papers; }
    void setPapers(PaperListModel *papers);
    SortKey sortKey() const { return m_key; }
    // Also sets the key's own direction.
    void setSortKey(SortKey key);
    QString sourceFilter() const { return m_sourceFilter; }
    void setSourceFilter(const QString &filter);
    bool sourceFilterExact() const { return m_sourceFilterExact; }
    void setSourceFilterExact(bool exact);
    QString decisionFilter() const { return m_decisionFilter; }
    void setDecisionFilter(const QString &filter);
    bool newOnly() const { return m_newOnly; }
    void setNewOnly(bool newOnly);
    int count() const { return int(m_rows.size()); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    // The current key in either direction (ascending: smallest first); ties still keep
    // the order received. There is one column, so `column` is not read.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    Qt::SortOrder sortOrder() const { return m_order; }

    // Every role of the shown paper at `row`, by role name; empty outside the list.
    Q_INVOKABLE QVariantMap get(int row) const;
    // The numbers of the shown papers in the shown order; papers without one are left out.
    Q_INVOKABLE QList<qint64> paperIds() const;

signals:
    void papersChanged();
    void sortKeyChanged();
    void sourceFilterChanged();
    void decisionFilterChanged();
    void newOnlyChanged();
    void countChanged();

private:
    qint64 keyAt(int sourceRow) const;
    bool before(int sourceRowA, int sourceRowB) const;
    bool accepts(int sourceRow) const;
    const QString &lowerSourceAt(int sourceRow) const;
    QList<int> shownRows() const;
    void relayout();
    void resetRows();
    void insertSourceRows(int first, int last);
    void sourceDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight);

    PaperListModel *m_papers = nullptr;
    QString m_sourceFilter = QStringLiteral("all");
    QString m_loweredFilter;
    bool m_sourceFilterExact = false;
    QString m_decisionFilter = QStringLiteral("all");
    bool m_newOnly = false;
    SortKey m_key = Relevance;
    Qt::SortOrder m_order = Qt::AscendingOrder;
    // The source row of each shown row.
    QList<int> m_rows;
    // Source texts in lower case by source row, read once per paper, so that a change
    // of filter converts nothing.
    mutable QList<QString> m_sources;
};
