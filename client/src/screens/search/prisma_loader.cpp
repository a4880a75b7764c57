/*
 * Turns the PRISMA counts of one search into the text lines of a flow diagram, and runs the
 * coroutines that load those counts and save the diagram. A load puts its answer in m_counts;
 * rows() and citationSearching() build their lines from it at each call, so changed() is what
 * makes a view read them again. Each coroutine notes the session before it waits and afterwards
 * checks that the loader still exists and the session is the same, since both can change during
 * the wait.
 */
#include "prisma_loader.h"

#include "services/api_service.h"
#include "services/guarded.h"

#include <QBuffer>
#include <QPointer>
#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QVariantMap>

#include <QCoroSignal>

namespace {

QString n(qint64 records)
{
    return QStringLiteral("(n = %1)").arg(records);
}

QVariantMap row(const QStringList &left, const QStringList &right)
{
    return QVariantMap{{QStringLiteral("left"), left}, {QStringLiteral("right"), right}};
}

// The reasons beyond the first few are summed up in one line, as in the service's drawing.
constexpr qsizetype listedReasons = 12;

// The first line is the heading and does not count towards the limit. With 15 reasons, 12 get a
// line each, and the last three, of 4, 2 and 1 records, become "3 other reasons (n = 7)".
QStringList exclusionLines(const PrismaModel &c)
{
    QStringList lines{QStringLiteral("Records excluded ") + n(c.excluded)};
    qint64 rest = 0;
    for (qsizetype i = 0; i < c.exclusionReasons.size(); ++i) {
        const PrismaModel::Count &reason = c.exclusionReasons.at(i);
        if (i < listedReasons) {
            lines << reason.label + QLatin1Char(' ') + n(reason.records);
        } else {
            rest += reason.records;
        }
    }
    if (c.exclusionReasons.size() > listedReasons) {
        lines << QStringLiteral("%1 other reasons ").arg(c.exclusionReasons.size() - listedReasons) + n(rest);
    }
    return lines;
}

QString savedText(const ApiResult<QString> &saved)
{
    return saved.isSuccess() ? QStringLiteral("Saved to: ") + *saved.data
                             : saved.error.value_or(QStringLiteral("The diagram could not be saved"));
}

} // namespace

// An empty list stands for two cases: no counts are loaded, or the counts hold no citation
// searching.
QStringList PrismaLoader::citationSearching() const
{
    if (!m_counts || !m_counts->citationSearching) {
        return {};
    }
    const PrismaModel::CitationSearching &c = *m_counts->citationSearching;
    return {QStringLiteral("Records identified from citation searching ") + n(c.identified),
            QStringLiteral("Kept through its snowballs ") + n(c.kept),
            QStringLiteral("Snowballs ") + n(c.snowballs)};
}

QVariantList PrismaLoader::rows() const
{
    return m_counts ? rowsOf(*m_counts) : QVariantList();
}

// Gives four rows whatever the counts, zeros included; only the number of lines inside a box
// varies.
QVariantList PrismaLoader::rowsOf(const PrismaModel &c)
{
    QStringList identified{QStringLiteral("Records identified from databases ") + n(c.identified)};
    for (const PrismaModel::Count &source : c.identifiedPerSource) {
        identified << source.label + QLatin1Char(' ') + n(source.records);
    }
    // The screened total is the decided and undecided together: 30 decided and 10 undecided read
    // as 40 screened, 30 with a decision and 10 awaiting one, and the next row goes on with the
    // 30.
    QVariantList rows{
        row(identified,
            {QStringLiteral("Records removed before screening"),
             QStringLiteral("Duplicate records removed ") + n(c.duplicatesRemoved),
             QStringLiteral("Records removed for other reasons ") + n(c.removedOther)}),
        row({QStringLiteral("Records screened ") + n(c.screened + c.undecided),
             QStringLiteral("With a decision ") + n(c.screened)},
            {QStringLiteral("Records awaiting a decision ") + n(c.undecided)}),
        row({QStringLiteral("Records assessed ") + n(c.screened)}, exclusionLines(c)),
        row({QStringLiteral("Records included ") + n(c.included)},
            {QStringLiteral("Records marked maybe ") + n(c.maybe)}),
    };
    return rows;
}

void PrismaLoader::setSaving(bool saving)
{
    if (saving != m_isSaving) {
        m_isSaving = saving;
        emit savingChanged();
    }
}

QCoro::QmlTask PrismaLoader::load(qint64 searchId)
{
    // The lambda captures nothing and takes its values as parameters, which are copied into the
    // coroutine. Captures would be destroyed with the temporary lambda while the coroutine still
    // waits.
    return [](QPointer<PrismaLoader> self, qint64 searchId) -> QCoro::Task<> {
        const QPointer<ApiService> api = ApiService::instance();
        const quint64 session = api->session();
        // If a second load starts before the first is answered, the first holds 1 while m_requests
        // is 2, so its answer is dropped and isLoading stays true until the second one's arrives.
        const quint64 request = ++self->m_requests;
        self->m_isLoading = true;
        emit self->changed();
        const ApiResult<PrismaModel> result = co_await guarded(api->getPrisma(searchId));
        if (!self || request != self->m_requests) {
            co_return; // the view is gone, or it asked again since
        }
        self->m_isLoading = false;
        if (api && api->session() == session) {
            if (result.isSuccess() && result.data) {
                self->m_counts = *result.data;
                self->m_error.clear();
            } else {
                self->m_counts.reset(); // the counts of before would stand beside the failure
                self->m_error
                    = result.error.value_or(QStringLiteral("The PRISMA counts could not be loaded"));
            }
        } else {
            // The answer belongs to a session that has ended, so no counts remain on show.
            self->m_counts.reset();
        }
        emit self->changed();
    }(this, searchId);
}

QCoro::QmlTask PrismaLoader::saveSvg(qint64 searchId)
{
    return [](QPointer<PrismaLoader> self, qint64 searchId) -> QCoro::Task<QVariant> {
        const QPointer<ApiService> api = ApiService::instance();
        const quint64 session = api->session();
        self->setSaving(true);
        const ApiResult<QString> saved = co_await guarded(api->savePrismaSvg(searchId));
        if (!self) {
            co_return QVariant();
        }
        // Cleared before the session check, so that the flag also falls when the session has
        // ended.
        self->setSaving(false);
        if (!api || api->session() != session) {
            co_return QVariant();
        }
        co_return savedText(saved);
    }(this, searchId);
}

QCoro::QmlTask PrismaLoader::savePng(QQuickItem *diagram, qint64 searchId)
{
    return [](QPointer<PrismaLoader> self, QPointer<QQuickItem> diagram,
              qint64 searchId) -> QCoro::Task<QVariant> {
        const QPointer<ApiService> api = ApiService::instance();
        const quint64 session = api->session();
        // A size of 400 by 300 is grabbed as 800 by 600. The shared pointer stays in the
        // coroutine, so the grab result lives until its signal arrives. The grab may be refused
        // with a null pointer, which is handled before the saving flag is raised.
        const QSharedPointer<QQuickItemGrabResult> grab
            = diagram ? diagram->grabToImage((diagram->size() * 2).toSize()) : nullptr;
        if (!grab) {
            co_return QStringLiteral("The diagram could not be saved");
        }
        self->setSaving(true);
        // A window that is never drawn again (minimised, say) never delivers the picture.
        const auto ready = co_await qCoro(grab.data(), &QQuickItemGrabResult::ready, std::chrono::seconds(5));
        if (!self) {
            co_return QVariant();
        }
        self->setSaving(false);
        // The awaited value is an empty optional when the five seconds pass without the signal.
        if (!ready) {
            co_return QStringLiteral("The diagram could not be saved");
        }
        if (!api || api->session() != session) {
            co_return QVariant();
        }
        // The picture is encoded in memory first, so a failed encoding ends here and no file is
        // written.
        QByteArray png;
        QBuffer buffer(&png);
        if (!buffer.open(QIODevice::WriteOnly) || !grab->image().save(&buffer, "PNG")) {
            co_return QStringLiteral("The diagram could not be saved");
        }
        co_return savedText(api->saveInDocuments(QStringLiteral("prisma_%1.png").arg(searchId), png));
    }(this, diagram, searchId);
}
