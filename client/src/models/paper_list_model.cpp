#include "paper_list_model.h"

namespace {
template<typename T>
QVariant optional(const std::optional<T> &value)
{
    return value ? QVariant::fromValue(*value) : QVariant();
}
} // namespace

int PaperListModel::rowCount(const QModelIndex &parent) const
{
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
    case YearIntRole: return optional(p.yearInt());
    case SourceRole: return p.source;
    case AbstractRole: return p.abstract;
    case UrlRole: return p.url;
    case VenueRole: return optional(p.venue);
    case DoiRole: return optional(p.doi);
    case PdfPathRole: return optional(p.pdfPath);
    case PdfAvailableRole: return p.pdfAvailable;
    case HasPdfRole: return p.hasPdf();
    case QualityScoreRole: return optional(p.qualityScore);
    case RelevanceScoreRole: return optional(p.relevanceScore);
    default: return {};
    }
}

QHash<int, QByteArray> PaperListModel::roleNames() const
{
    return {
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
    };
}

void PaperListModel::setItems(QList<PaperModel> items)
{
    beginResetModel();
    m_items = std::move(items);
    endResetModel();
    emit countChanged();
}

void PaperListModel::append(const QList<PaperModel> &items)
{
    if (items.isEmpty()) {
        return;
    }
    const int first = int(m_items.size());
    beginInsertRows({}, first, first + int(items.size()) - 1);
    m_items.append(items);
    endInsertRows();
    emit countChanged();
}
