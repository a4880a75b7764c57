/*
 * Offers a fixed set of filter chips from construction on and extends it with sources the service
 * reports. load() awaits the source list, furtherChips() picks the names that no chip covers yet,
 * and these are appended as exact chips in one insertion. The comparison uses the current chips,
 * so loading again adds only what is still uncovered.
 */
#include "source_chips_model.h"

#include "services/api_service.h"
#include "services/guarded.h"

#include <QPointer>

#include <algorithm>

SourceChipsModel::SourceChipsModel(QObject *parent)
    : QAbstractListModel(parent)
    , m_chips(namedChips())
{ }

QList<SourceChipsModel::Chip> SourceChipsModel::namedChips()
{
    return {
        {QStringLiteral("All Sources"), QStringLiteral("all")},
        {QStringLiteral("Scholar"), QStringLiteral("Scholar")},
        {QStringLiteral("Semantic"), QStringLiteral("Semantic")},
        {QStringLiteral("arXiv"), QStringLiteral("arXiv")},
        {QStringLiteral("PubMed"), QStringLiteral("PubMed")},
        {QStringLiteral("CORE"), QStringLiteral("CORE")},
        {QStringLiteral("OpenAlex"), QStringLiteral("OpenAlex")},
    };
}

QList<SourceChipsModel::Chip> SourceChipsModel::furtherChips(const QList<Chip> &chips,
                                                             const QList<SourceModel> &sources)
{
    QList<Chip> further;
    for (const SourceModel &source : sources) {
        if (!source.isSearched() || source.name.trimmed().isEmpty()) {
            continue;
        }
        // The named chips' own rule: the source text contains the chip's value, in any case.
        const auto covers = [&source](const Chip &chip) {
            // An exact chip covers just its own name, whereas "Semantic" also covers "Semantic
            // Scholar". "all" is left out because it is a keyword, not a part of a name to look
            // for.
            return chip.exact
                ? chip.value == source.name
                : chip.value != QLatin1String("all") && source.name.contains(chip.value, Qt::CaseInsensitive);
        };
        // Checking the chips gathered so far as well keeps a name that is reported twice from
        // getting two chips.
        if (std::none_of(chips.cbegin(), chips.cend(), covers)
            && std::none_of(further.cbegin(), further.cend(), covers)) {
            further.append({source.name, source.name, true});
        }
    }
    return further;
}

int SourceChipsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_chips.size());
}

QVariant SourceChipsModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const Chip &chip = m_chips.at(index.row());
    switch (role) {
    case LabelRole: return chip.label;
    case ValueRole: return chip.value;
    case ExactRole: return chip.exact;
    default: return {};
    }
}

QHash<int, QByteArray> SourceChipsModel::roleNames() const
{
    return {{LabelRole, "label"}, {ValueRole, "value"}, {ExactRole, "exact"}};
}

bool SourceChipsModel::isExact(const QString &value) const
{
    return std::any_of(m_chips.cbegin(), m_chips.cend(),
                       [&value](const Chip &chip) { return chip.exact && chip.value == value; });
}

QCoro::QmlTask SourceChipsModel::load()
{
    // The pointer is a parameter, not a capture: parameters are copied into the coroutine, while
    // captures would die with the temporary lambda at the first suspension. QPointer turns null if
    // the model is deleted during the wait.
    return [](QPointer<SourceChipsModel> self) -> QCoro::Task<> {
        const ApiResult<QList<SourceModel>> result = co_await guarded(ApiService::instance()->getSources());
        // On failure the chips stay as they are, and nothing is reported from here.
        if (!self || !result.isSuccess()) {
            co_return;
        }
        const QList<Chip> further = furtherChips(self->m_chips, result.data.value_or(QList<SourceModel>()));
        if (further.isEmpty()) {
            co_return;
        }
        // Nothing suspends between reading the size and appending, so the announced rows match
        // those added.
        const int first = int(self->m_chips.size());
        self->beginInsertRows({}, first, first + int(further.size()) - 1);
        self->m_chips.append(further);
        self->endInsertRows();
        emit self->countChanged();
    }(this);
}
