/*
 * Holds papers as a flat list for views and keeps sort keys beside them, so that ordering by
 * citations, year or title need not work them out from the papers each time. Papers come in
 * through setItems, which replaces everything, or append, which adds a page at the end; both pass
 * through readSortKeys before the change is announced as finished. The key lists run parallel to
 * the rows and must grow with them. Screening decisions can change in place, as no sort key
 * depends on them.
 */
#include "paper_list_model.h"

#include "qml_value.h"

#include <algorithm>
#include <numeric>
#include <utility>

int PaperListModel::rowCount(const QModelIndex &parent) const
{
    // Rows have no children, so a valid parent has none to count.
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant PaperListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const PaperModel &p = m_items.at(index.row());
    switch (role) {
    case PositionRole: return index.row() + 1;
    case Qt::DisplayRole:
    case TitleRole: return p.title;
    case AuthorsRole: return p.authors;
    case YearRole: return p.year;
    case CitationsRole: return p.citations;
    case CitationCountRole: return p.citationCount();
    case YearIntRole: return qmlValue(p.yearInt());
    case SourceRole: return p.source;
    case AbstractRole: return p.abstract;
    case UrlRole: return p.url;
    case VenueRole: return qmlValue(p.venue);
    case DoiRole: return qmlValue(p.doi);
    case PdfPathRole: return qmlValue(p.pdfPath);
    case PdfAvailableRole: return p.pdfAvailable;
    case HasPdfRole: return p.hasPdf();
    case QualityScoreRole: return qmlValue(p.qualityScore);
    case RelevanceScoreRole: return qmlValue(p.relevanceScore);
    case PaperIdRole: return qmlValue(p.id);
    case SeedLinksRole: return qmlValue(p.seedLinks);
    case RelationRole: return qmlValue(p.relation);
    // An unscreened paper gives an empty string here, not a null value.
    case DecisionRole: return p.screening ? p.screening->decision : QString();
    case DecisionReasonRole: return qmlValue(p.screening ? p.screening->reason : std::nullopt);
    case IsNewRole: return p.isNew;
    default: return {};
    }
}

const QHash<int, QByteArray> &PaperListModel::roles()
{
    // Qt::DisplayRole has no name here, so rowValues gives the title once, as "title".
    static const QHash<int, QByteArray> names{
        {PositionRole, "position"},
        {TitleRole, "title"},
        {AuthorsRole, "authors"},
        {YearRole, "year"},
        {CitationsRole, "citations"},
        {CitationCountRole, "citationCount"},
        {YearIntRole, "yearInt"},
        {SourceRole, "source"},
        {AbstractRole, "abstract"},
        {UrlRole, "url"},
        {VenueRole, "venue"},
        {DoiRole, "doi"},
        {PdfPathRole, "pdfPath"},
        {PdfAvailableRole, "pdfAvailable"},
        {HasPdfRole, "hasPdf"},
        {QualityScoreRole, "qualityScore"},
        {RelevanceScoreRole, "relevanceScore"},
        {PaperIdRole, "paperId"},
        {SeedLinksRole, "seedLinks"},
        {RelationRole, "relation"},
        {DecisionRole, "decision"},
        {DecisionReasonRole, "decisionReason"},
        {IsNewRole, "isNew"},
    };
    return names;
}

void PaperListModel::setItems(QList<PaperModel> items)
{
    beginResetModel();
    m_items = std::move(items);
    // readSortKeys appends to the key lists and merges into the title order, so leftovers from the
    // old papers would shift every key and leave row numbers that no longer fit.
    m_citationKeys.clear();
    m_yearKeys.clear();
    m_titleRanks.clear();
    m_titleOrder.clear();
    readSortKeys(0);
    endResetModel();
    emit countChanged();
}

void PaperListModel::append(const QList<PaperModel> &items)
{
    if (items.isEmpty()) {
        return;
    }
    const int first = int(m_items.size());
    // The last row is inclusive: 20 papers added to 40 are rows 40 to 59.
    beginInsertRows({}, first, first + int(items.size()) - 1);
    m_items.append(items);
    // Done before endInsertRows, so that whatever reacts to the new rows already finds their keys.
    readSortKeys(first);
    endInsertRows();
    emit countChanged();
}

QVariantMap PaperListModel::rowValues(int row) const
{
    QVariantMap values;
    if (row < 0 || row >= count()) {
        return values;
    }
    const QModelIndex at = index(row);
    const QHash<int, QByteArray> &names = roles();
    for (auto it = names.cbegin(); it != names.cend(); ++it) {
        values.insert(QString::fromUtf8(it.value()), data(at, it.key()));
    }
    return values;
}

int PaperListModel::rowOfId(qint64 paperId) const
{
    // A linear search; the first match wins if an id occurs twice.
    const auto it = std::find_if(m_items.cbegin(), m_items.cend(),
                                 [paperId](const PaperModel &p) { return p.id == paperId; });
    return it == m_items.cend() ? -1 : int(it - m_items.cbegin());
}

bool PaperListModel::setScreening(qint64 paperId, const std::optional<Screening> &screening)
{
    const int row = rowOfId(paperId);
    if (row < 0) {
        return false;
    }
    // An unchanged decision sends no signal, yet the call still returns true because the paper was
    // found.
    if (m_items.at(row).screening != screening) {
        m_items[row].screening = screening;
        emit dataChanged(index(row), index(row), {DecisionRole, DecisionReasonRole});
    }
    return true;
}

// Extends the sort keys to the rows from `first` on. The papers must already be in m_items, and
// the rows before `first` must have their keys.
void PaperListModel::readSortKeys(qsizetype first)
{
    const qsizetype count = m_items.size();
    for (qsizetype row = first; row < count; ++row) {
        m_citationKeys.append(m_items.at(row).citationCount());
        // A paper without a usable year sorts as year 0.
        m_yearKeys.append(m_items.at(row).yearInt().value_or(0));
    }

    const auto titleLess = [this](int a, int b) { return m_items.at(a).title < m_items.at(b).title; };
    QList<int> added(count - first);
    std::iota(added.begin(), added.end(), int(first));
    std::stable_sort(added.begin(), added.end(), titleLess);
    // Each new title is searched for among the known ones only, after its equals, so
    // that a page costs a few comparisons per paper rather than sorting all titles.
    QList<int> order;
    order.reserve(count);
    auto known = m_titleOrder.cbegin();
    for (const int row : added) {
        // The new rows are sorted too, so each search can start where the last one ended. With
        // known titles B, D in rows 0, 1 and new titles A, C in rows 2, 3, the merged order is 2,
        // 0, 3, 1.
        const auto place = std::upper_bound(known, m_titleOrder.cend(), row, titleLess);
        order.append(known, place);
        order.append(row);
        known = place;
    }
    order.append(known, m_titleOrder.cend());

    // A title's rank is the place of the first of its equals; the old ranks tell which
    // known titles are equal without comparing them again.
    const QList<qint64> oldRanks = std::exchange(m_titleRanks, QList<qint64>(count));
    // Titles A, B, B, C get ranks 0, 1, 1, 3. The walk goes in title order, so the previous row's
    // new rank is already set when an equal title copies it. Old ranks serve only to test
    // equality, since new titles in between may have moved the places.
    for (qsizetype place = 0; place < count; ++place) {
        const int row = order.at(place);
        qint64 rank = place;
        if (place > 0) {
            const int previous = order.at(place - 1);
            const bool equal = row < first && previous < first
                ? oldRanks.at(row) == oldRanks.at(previous)
                : m_items.at(row).title == m_items.at(previous).title;
            if (equal) {
                rank = m_titleRanks.at(previous);
            }
        }
        m_titleRanks[row] = rank;
    }
    m_titleOrder = std::move(order);
}
