/*
 * Presents a paper list filtered and sorted without copying any paper: `m_rows` holds, for each
 * shown row, the paper's row in the source, and reads go through it. `accepts` decides which rows
 * belong and `before` decides their order; full rebuilds and single insertions both use them, so
 * the two agree. A new filter, key or direction rebuilds the rows as a layout change, papers added
 * to the source are merged in, and other structural changes reset the model. `m_sources` caches
 * the lowered source texts and has to be cleared whenever source rows shift or are replaced.
 */
#include "paper_sort_filter_model.h"

#include "models/paper_list_model.h"

#include <QMetaEnum>

#include <algorithm>

PaperSortFilterModel::PaperSortFilterModel(QObject *parent)
    : QAbstractListModel(parent)
{ }

void PaperSortFilterModel::setPapers(PaperListModel *papers)
{
    if (papers == m_papers) {
        return;
    }
    beginResetModel();
    if (m_papers) {
        // Without this, the former list would go on changing the rows of the new one.
        disconnect(m_papers, nullptr, this, nullptr);
    }
    m_papers = papers;
    m_sources.clear();
    if (papers) {
        // The reset is opened when the source opens its own and closed when the source is done, so
        // views know this model's rows are void while the papers are being replaced.
        connect(papers, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
        connect(papers, &QAbstractItemModel::modelReset, this, [this] {
            m_sources.clear();
            m_rows = shownRows();
            endResetModel();
            emit countChanged();
        });
        connect(papers, &QAbstractItemModel::rowsInserted, this,
                [this](const QModelIndex &, int first, int last) { insertSourceRows(first, last); });
        // The search state only replaces or appends papers; anything else starts afresh.
        connect(papers, &QAbstractItemModel::rowsRemoved, this, &PaperSortFilterModel::resetRows);
        connect(papers, &QAbstractItemModel::rowsMoved, this, &PaperSortFilterModel::resetRows);
        connect(papers, &QAbstractItemModel::layoutChanged, this, &PaperSortFilterModel::resetRows);
        connect(papers, &QAbstractItemModel::dataChanged, this, &PaperSortFilterModel::sourceDataChanged);
        // By the time this signal arrives only the QObject part of the list is left, so nothing
        // may be asked of it: the rows are emptied rather than worked out again.
        connect(papers, &QObject::destroyed, this, [this] {
            beginResetModel();
            m_papers = nullptr;
            m_rows.clear();
            m_sources.clear();
            endResetModel();
            emit papersChanged();
            emit countChanged();
        });
    }
    m_rows = shownRows();
    endResetModel();
    emit papersChanged();
    emit countChanged();
}

PaperSortFilterModel::SortKey PaperSortFilterModel::sortKeyNamed(const QString &name)
{
    const QMetaEnum keys = QMetaEnum::fromType<SortKey>();
    for (int i = 0; i < keys.keyCount(); ++i) {
        // Only the key's side is lowered, so "citations" finds Citations, while "Citations"
        // matches nothing and falls back to Relevance.
        if (QLatin1String(keys.key(i)).toString().toLower() == name) {
            return SortKey(keys.value(i));
        }
    }
    return Relevance;
}

void PaperSortFilterModel::setSortKey(SortKey key)
{
    if (key == m_key) {
        return;
    }
    m_key = key;
    // A new key brings its own direction, highest first for citations and years, and overrides an
    // earlier `sort`. Choosing the current key again returns above and keeps the direction.
    m_order = key == Citations || key == Year ? Qt::DescendingOrder : Qt::AscendingOrder;
    relayout();
    emit sortKeyChanged();
}

void PaperSortFilterModel::setSourceFilter(const QString &filter)
{
    if (filter == m_sourceFilter) {
        return;
    }
    m_sourceFilter = filter;
    // An empty lowered text means no source filter. The text as given is kept too, since exact
    // matching compares it with its case.
    m_loweredFilter = filter == QLatin1String("all") ? QString() : filter.toLower();
    // One layout change instead of a removal or insertion signal per run of rows,
    // which costs several times more over thousands of papers.
    relayout();
    emit sourceFilterChanged();
}

void PaperSortFilterModel::setSourceFilterExact(bool exact)
{
    if (exact == m_sourceFilterExact) {
        return;
    }
    m_sourceFilterExact = exact;
    // With no source filter the flag cannot change which rows are shown, so the rebuild is spared.
    if (!m_loweredFilter.isEmpty()) {
        relayout();
    }
    emit sourceFilterChanged();
}

void PaperSortFilterModel::setDecisionFilter(const QString &filter)
{
    if (filter == m_decisionFilter) {
        return;
    }
    m_decisionFilter = filter;
    relayout();
    emit decisionFilterChanged();
}

void PaperSortFilterModel::setNewOnly(bool newOnly)
{
    if (newOnly == m_newOnly) {
        return;
    }
    m_newOnly = newOnly;
    relayout();
    emit newOnlyChanged();
}

// The column is ignored: only the direction changes, and the key stays the one set by
// `setSortKey`.
void PaperSortFilterModel::sort(int, Qt::SortOrder order)
{
    if (order == m_order) {
        return;
    }
    m_order = order;
    relayout();
}

int PaperSortFilterModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant PaperSortFilterModel::data(const QModelIndex &index, int role) const
{
    if (!m_papers || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    return m_papers->data(m_papers->index(m_rows.at(index.row())), role);
}

QHash<int, QByteArray> PaperSortFilterModel::roleNames() const
{
    return PaperListModel::roles();
}

QVariantMap PaperSortFilterModel::get(int row) const
{
    if (!m_papers || row < 0 || row >= rowCount()) {
        return {};
    }
    return m_papers->rowValues(m_rows.at(row));
}

QList<qint64> PaperSortFilterModel::paperIds() const
{
    QList<qint64> ids;
    if (!m_papers) {
        return ids;
    }
    ids.reserve(m_rows.size());
    for (const int sourceRow : m_rows) {
        // A paper without an id is skipped, so the result can be shorter than the row count and
        // its positions need not match the rows.
        if (const std::optional<qint64> &id = m_papers->items().at(sourceRow).id) {
            ids.append(*id);
        }
    }
    return ids;
}

qint64 PaperSortFilterModel::keyAt(int sourceRow) const
{
    switch (m_key) {
    case Title: // ranked by QString's ordering, which compares UTF-16 code units
        return m_papers->titleKey(sourceRow);
    case Citations: return m_papers->citationKey(sourceRow);
    case Year: return m_papers->yearKey(sourceRow);
    case Relevance: break;
    }
    // For relevance the source's own order is the ranking, so the row number serves as the key.
    return sourceRow;
}

bool PaperSortFilterModel::before(int sourceRowA, int sourceRowB) const
{
    const qint64 a = keyAt(sourceRowA);
    const qint64 b = keyAt(sourceRowB);
    if (a != b) {
        return m_order == Qt::AscendingOrder ? a < b : b < a;
    }
    // Equal keys fall back to source order in both directions: rows 2 and 5 with ten citations
    // each stay 2, 5 either way. No two different rows are ever equal, so the unstable `std::sort`
    // gives one fixed result and `lower_bound` finds one fixed place.
    return sourceRowA < sourceRowB;
}

bool PaperSortFilterModel::accepts(int sourceRow) const
{
    if (m_newOnly && !m_papers->items().at(sourceRow).isNew) {
        return false;
    }
    if (m_decisionFilter != QLatin1String("all")) {
        const std::optional<Screening> &screening = m_papers->items().at(sourceRow).screening;
        // A paper without a screening counts as "undecided" and passes under that filter only;
        // otherwise the decision must equal the filter exactly.
        if (screening ? screening->decision != m_decisionFilter
                      : m_decisionFilter != QLatin1String("undecided")) {
            return false;
        }
    }
    if (m_loweredFilter.isEmpty()) {
        return true;
    }
    if (!m_sourceFilterExact) {
        // The loose match takes any part of the text in any case: "ross" finds "OpenAlex,
        // Crossref". The exact one below needs a whole name.
        return lowerSourceAt(sourceRow).contains(m_loweredFilter);
    }
    // A merged paper names every source that found it: "OpenAlex, Crossref".
    const QString &source = m_papers->items().at(sourceRow).source;
    for (const QStringView name : QStringView(source).split(u',')) {
        if (name.trimmed() == m_sourceFilter) {
            return true;
        }
    }
    return false;
}

const QString &PaperSortFilterModel::lowerSourceAt(int sourceRow) const
{
    const QList<PaperModel> &items = m_papers->items();
    // The size is the only sign of a stale cache, so a change that keeps the number of papers must
    // clear it elsewhere. If the list grew from 100 to 150, only rows 100 to 149 are lowered; if
    // it shrank, all are done again.
    if (m_sources.size() != items.size()) {
        const qsizetype known = m_sources.size() < items.size() ? m_sources.size() : 0;
        m_sources.resize(items.size());
        for (qsizetype i = known; i < items.size(); ++i) {
            m_sources[i] = items.at(i).source.toLower();
        }
    }
    return m_sources.at(sourceRow);
}

QList<int> PaperSortFilterModel::shownRows() const
{
    QList<int> rows;
    if (!m_papers) {
        return rows;
    }
    const int count = m_papers->count();
    rows.reserve(count);
    for (int row = 0; row < count; ++row) {
        if (accepts(row)) {
            rows.append(row);
        }
    }
    // Rows are gathered in source order, which already is ascending relevance, so that case needs
    // no sort.
    if (m_key != Relevance || m_order != Qt::AscendingOrder) {
        std::sort(rows.begin(), rows.end(), [this](int a, int b) { return before(a, b); });
    }
    return rows;
}

void PaperSortFilterModel::relayout()
{
    emit layoutAboutToBeChanged();
    // Persistent indexes hold shown rows, such as a view's selection. Their source rows are noted
    // before `m_rows` is replaced, as the old positions mean nothing afterwards.
    const QModelIndexList from = persistentIndexList();
    QList<int> fromSources;
    fromSources.reserve(from.size());
    for (const QModelIndex &index : from) {
        fromSources.append(m_rows.at(index.row()));
    }
    m_rows = shownRows();
    if (!from.isEmpty()) {
        // The reverse of `m_rows`, with -1 for a hidden paper: rows 4, 1 give 0 at place 4 and 1
        // at place 1. Each index then finds its new row without a search.
        QList<int> shownAt(m_papers ? m_papers->count() : 0, -1);
        for (qsizetype row = 0; row < m_rows.size(); ++row) {
            shownAt[m_rows.at(row)] = int(row);
        }
        QModelIndexList to;
        to.reserve(from.size());
        for (const int source : fromSources) {
            // An index whose paper is now filtered out becomes invalid.
            to.append(shownAt.at(source) < 0 ? QModelIndex() : index(shownAt.at(source), 0));
        }
        changePersistentIndexList(from, to);
    }
    emit layoutChanged();
    emit countChanged();
}

void PaperSortFilterModel::resetRows()
{
    // The source has already changed when it signals, so the old rows may point at other papers or
    // past its end. They cannot be mapped over as `relayout` does.
    beginResetModel();
    m_sources.clear();
    m_rows = shownRows();
    endResetModel();
    emit countChanged();
}

void PaperSortFilterModel::insertSourceRows(int first, int last)
{
    const int added = last - first + 1;
    // Papers added at the end leave the cached texts in place; an insertion before that shifts
    // them.
    if (first < m_sources.size()) {
        m_sources.clear();
    }
    // Rows inserted amid the known ones move those after them.
    for (int &row : m_rows) {
        // Two papers inserted at source row 1 turn rows 0, 2, 3 into 0, 4, 5. This has to come
        // before the sorting and searching below, because `before` looks keys up by the new row
        // numbers.
        if (row >= first) {
            row += added;
        }
    }
    QList<int> rows;
    for (int row = first; row <= last; ++row) {
        if (accepts(row)) {
            rows.append(row);
        }
    }
    if (rows.isEmpty()) {
        return;
    }
    const auto less = [this](int a, int b) { return before(a, b); };
    std::sort(rows.begin(), rows.end(), less);
    QList<qsizetype> places;
    places.reserve(rows.size());
    auto from = m_rows.cbegin();
    for (const int row : rows) {
        // The new rows are sorted, so none belongs before the place of the previous one and the
        // search can go on from there.
        from = std::lower_bound(from, m_rows.cend(), row, less);
        places.append(from - m_rows.cbegin());
    }
    // The last run first, so that the places of the earlier ones still hold.
    qsizetype end = rows.size();
    while (end > 0) {
        const qsizetype place = places.at(end - 1);
        // New rows that share a place go in as one run with one signal. With four rows shown and
        // places 1, 1, 4, the first insertion is row 4 and the second covers rows 1 to 2.
        qsizetype start = end - 1;
        while (start > 0 && places.at(start - 1) == place) {
            --start;
        }
        beginInsertRows({}, int(place), int(place + end - start) - 1);
        // Room for the whole run is made at once and then overwritten, so the later rows move only
        // once per run.
        m_rows.insert(place, end - start, 0);
        std::copy(rows.cbegin() + start, rows.cbegin() + end, m_rows.begin() + place);
        endInsertRows();
        end = start;
    }
    emit countChanged();
}

void PaperSortFilterModel::sourceDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight)
{
    // Only decisions change in place: a changed paper keeps its sort key, so it is shown
    // where it was, or taken out or put in where it belongs.
    for (int sourceRow = topLeft.row(); sourceRow <= bottomRight.row(); ++sourceRow) {
        // If the paper is hidden, `row` equals the number of shown rows and is not used.
        const auto shownAt = std::find(m_rows.cbegin(), m_rows.cend(), sourceRow);
        const bool shown = shownAt != m_rows.cend();
        const int row = int(shownAt - m_rows.cbegin());
        if (shown && !accepts(sourceRow)) {
            beginRemoveRows({}, row, row);
            m_rows.removeAt(row);
            endRemoveRows();
            emit countChanged();
        } else if (shown) {
            emit dataChanged(index(row), index(row));
        } else if (accepts(sourceRow)) {
            const auto place = std::lower_bound(m_rows.cbegin(), m_rows.cend(), sourceRow,
                                                [this](int a, int b) { return before(a, b); });
            // The remaining rows are still sorted, so the place found keeps the order without a
            // rebuild.
            const int at = int(place - m_rows.cbegin());
            beginInsertRows({}, at, at);
            m_rows.insert(at, sourceRow);
            endInsertRows();
            emit countChanged();
        }
    }
}
