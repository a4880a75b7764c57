#include "paper_sort_filter_model.h"

#include "models/paper_list_model.h"

#include <algorithm>
#include <numeric>

PaperSortFilterModel::PaperSortFilterModel(QObject *parent)
    : QSortFilterProxyModel(parent)
{
    setDynamicSortFilter(true);
    for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved}) {
        connect(this, signal, this, &PaperSortFilterModel::countChanged);
    }
    connect(this, &QAbstractItemModel::modelReset, this, &PaperSortFilterModel::countChanged);
    connect(this, &QAbstractItemModel::layoutChanged, this, &PaperSortFilterModel::countChanged);
}

void PaperSortFilterModel::setPapers(PaperListModel *papers)
{
    if (papers == m_papers) {
        return;
    }
    if (m_papers) {
        disconnect(m_papers, nullptr, this, nullptr);
    }
    m_papers = papers;
    forgetKeys();
    if (papers) {
        // Connected before the proxy's own handlers, so that the cached keys are
        // forgotten before a re-sort reads them.
        connect(papers, &QAbstractItemModel::modelAboutToBeReset, this, [this] { forgetKeys(); });
        connect(papers, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this] { forgetKeys(); });
        connect(papers, &QAbstractItemModel::rowsAboutToBeMoved, this, [this] { forgetKeys(); });
        connect(papers, &QAbstractItemModel::dataChanged, this, [this] { forgetKeys(); });
    }
    setSourceModel(papers);
    applySort();
    emit papersChanged();
    emit countChanged();
}

void PaperSortFilterModel::setSortKey(const QString &key)
{
    if (key == m_sortKey) {
        return;
    }
    m_sortKey = key;
    if (key == QLatin1String("citations")) {
        m_key = Key::Citations;
    } else if (key == QLatin1String("year")) {
        m_key = Key::Year;
    } else if (key == QLatin1String("title")) {
        m_key = Key::Title;
    } else {
        m_key = Key::Relevance;
    }
    applySort();
    emit sortKeyChanged();
}

void PaperSortFilterModel::setSourceFilter(const QString &filter)
{
    if (filter == m_sourceFilter) {
        return;
    }
    m_sourceFilter = filter;
    m_loweredFilter = filter == QLatin1String("all") ? QString() : filter.toLower();
    // One layout change instead of a removal or insertion signal per run of rows,
    // which costs several times more over thousands of papers.
    invalidate();
    emit sourceFilterChanged();
    emit countChanged();
}

void PaperSortFilterModel::applySort()
{
    if (m_key == Key::Relevance) {
        sort(-1); // back to the order of the source
        return;
    }
    const Qt::SortOrder order = m_key == Key::Title ? Qt::AscendingOrder : Qt::DescendingOrder;
    if (sortColumn() == 0 && sortOrder() == order) {
        invalidate(); // same column and order, other key: sort() alone would keep the old order
    } else {
        sort(0, order);
    }
}

QVariantMap PaperSortFilterModel::get(int row) const
{
    QVariantMap paper;
    if (row < 0 || row >= rowCount()) {
        return paper;
    }
    const QModelIndex shown = index(row, 0);
    const QHash<int, QByteArray> roles = roleNames();
    for (auto it = roles.cbegin(); it != roles.cend(); ++it) {
        paper.insert(QString::fromUtf8(it.value()), data(shown, it.key()));
    }
    return paper;
}

bool PaperSortFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
    if (m_loweredFilter.isEmpty() || !m_papers) {
        return true;
    }
    return lowerSourceAt(sourceRow).contains(m_loweredFilter);
}

const QString &PaperSortFilterModel::lowerSourceAt(int sourceRow) const
{
    const QList<PaperModel> &items = m_papers->items();
    if (m_sources.size() != items.size()) {
        const qsizetype known = m_sources.size() < items.size() ? m_sources.size() : 0;
        m_sources.resize(items.size());
        for (qsizetype i = known; i < items.size(); ++i) {
            m_sources[i] = items.at(i).source.toLower();
        }
    }
    return m_sources.at(sourceRow);
}

qint64 PaperSortFilterModel::numberAt(int sourceRow) const
{
    const QList<PaperModel> &items = m_papers->items();
    QList<qint64> &keys = m_keys[std::size_t(m_key)];
    if (keys.size() == items.size()) {
        return keys.at(sourceRow);
    }
    if (m_key == Key::Title) {
        // Ranking once lets the proxy's sort compare integers instead of texts.
        QList<int> order(items.size());
        std::iota(order.begin(), order.end(), 0);
        std::sort(order.begin(), order.end(),
                  [&items](int a, int b) { return items.at(a).title < items.at(b).title; });
        keys.resize(items.size());
        for (qsizetype rank = 0; rank < order.size(); ++rank) {
            keys[order.at(rank)] = rank;
        }
        return keys.at(sourceRow);
    }
    const qsizetype known = keys.size() < items.size() ? keys.size() : 0;
    keys.resize(items.size());
    for (qsizetype i = known; i < items.size(); ++i) {
        const PaperModel &paper = items.at(i);
        keys[i] = m_key == Key::Citations ? paper.citationCount() : paper.yearInt().value_or(0);
    }
    return keys.at(sourceRow);
}

bool PaperSortFilterModel::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    if (!m_papers) {
        return false;
    }
    switch (m_key) {
    case Key::Title: // ranked by QString's ordering, which compares UTF-16 code units
    case Key::Citations:
    case Key::Year:
        return numberAt(left.row()) < numberAt(right.row());
    case Key::Relevance:
        break;
    }
    return left.row() < right.row();
}
