/*
 * Fetches the overview of one search and reshapes it into lists that QML charts can read. `load`
 * asks the service and, if the answer still counts, passes it to `show`, which stores it and
 * signals the change. The list getters keep nothing of their own: they build their result from the
 * stored overview at each read, and give an empty list until there is one. A failed load sets the
 * error and leaves an earlier overview in place.
 */
#include "overview_loader.h"

#include "services/api_service.h"
#include "services/guarded.h"

#include <QLocale>
#include <QPointer>
#include <QVariantMap>

namespace {

QVariantList entries(const QList<OverviewModel::Count> &counts)
{
    QVariantList list;
    for (const auto &count : counts) {
        list.append(
            QVariantMap{{QStringLiteral("label"), count.label}, {QStringLiteral("papers"), count.papers}});
    }
    return list;
}

// Whole counts as they are, interpolated quartiles with one decimal at most.
QString numberText(const std::optional<double> &value)
{
    if (!value) {
        return QStringLiteral("–");
    }
    // 12.0 becomes "12" and 2.75 becomes "2.8". The C locale keeps the decimal point the same
    // whatever the user's settings.
    return QLocale::c().toString(*value, 'f', *value == qint64(*value) ? 0 : 1);
}

} // namespace

QVariantList OverviewLoader::years() const
{
    if (!m_overview) {
        return {};
    }
    QVariantList list = entries(m_overview->years);
    for (QVariant &entry : list) {
        QVariantMap map = entry.toMap();
        if (map.value(QStringLiteral("label")) == QLatin1String("unknown")) {
            map.insert(QStringLiteral("label"), QStringLiteral("Unknown"));
        }
        // `toMap` gave a copy, so the changed label reaches the list only by being stored back.
        entry = map;
    }
    return list;
}

QVariantList OverviewLoader::sources() const
{
    return m_overview ? entries(m_overview->perSource) : QVariantList();
}

QVariantList OverviewLoader::combinations() const
{
    QVariantList list;
    if (!m_overview) {
        return list;
    }
    for (const auto &combination : m_overview->combinations) {
        // A single source reads "Crossref only", two read "OpenAlex + Crossref".
        const QString label = combination.sources.size() == 1
            ? combination.sources.first() + QStringLiteral(" only")
            : combination.sources.join(QStringLiteral(" + "));
        list.append(QVariantMap{{QStringLiteral("label"), label},
                                {QStringLiteral("sources"), combination.sources},
                                {QStringLiteral("papers"), combination.papers}});
    }
    return list;
}

QVariantList OverviewLoader::venues() const
{
    return m_overview ? entries(m_overview->venues) : QVariantList();
}

QVariantList OverviewLoader::authors() const
{
    return m_overview ? entries(m_overview->authors) : QVariantList();
}

QVariantList OverviewLoader::citations() const
{
    if (!m_overview) {
        return {};
    }
    const OverviewModel &o = *m_overview;
    QVariantList list;
    for (const auto &[label, value] : {std::pair{"Fewest", o.citationMin},
                                       {"Lower quartile", o.citationQ1},
                                       {"Median", o.citationMedian},
                                       {"Upper quartile", o.citationQ3},
                                       {"Most", o.citationMax}}) {
        // A missing figure shows a dash as its text and has an invalid variant as its number, so a
        // chart can tell it from a real zero.
        list.append(QVariantMap{{QStringLiteral("label"), QString::fromLatin1(label)},
                                {QStringLiteral("value"), numberText(value)},
                                {QStringLiteral("number"), value ? QVariant(*value) : QVariant()}});
    }
    return list;
}

void OverviewLoader::show(OverviewModel overview)
{
    m_overview = std::move(overview);
    m_error.clear();
    emit changed();
}

QCoro::QmlTask OverviewLoader::load(qint64 searchId)
{
    // The lambda captures nothing on purpose: its parameters are copied into the coroutine and
    // outlive the first wait, while captures would go with the lambda object at the end of this
    // statement.
    return [](QPointer<OverviewLoader> self, qint64 searchId) -> QCoro::Task<> {
        const QPointer<ApiService> api = ApiService::instance();
        const quint64 session = api->session();
        // Numbers the requests so that a late answer can be told apart. If search 5 is asked for
        // and then search 7, the answer for 5 carries 1 while the counter is at 2; it is dropped
        // without ending the loading state, which now belongs to the second request.
        const quint64 request = ++self->m_requests;
        self->m_isLoading = true;
        emit self->changed();
        const ApiResult<OverviewModel> result = co_await guarded(api->getSearchOverview(searchId));
        if (!self || request != self->m_requests) {
            co_return; // the screen is gone, or it asked for another search since
        }
        self->m_isLoading = false;
        if (!api || api->session() != session) {
            // Loading ends, but neither the numbers nor an error of the former session is stored.
            emit self->changed();
            co_return; // another user's now
        }
        if (result.isSuccess() && result.data) {
            self->show(*result.data);
            co_return;
        }
        self->m_error = result.error.value_or(QStringLiteral("The overview could not be loaded"));
        emit self->changed();
    }(this, searchId);
}
