/*
 * Screens the papers of one search: fetches them page by page, records decisions and undos, and
 * sends them to the service in the background. decide() and undo() both use apply(), which changes
 * the shown papers at once, and enqueue(), which adds to m_queue. sendSaves() empties that queue
 * one save at a time, and saveAnswered() files the outcome in m_confirmed or m_failed.
 * discardUnsaved() falls back on m_confirmed, so that table must change only with loaded pages and
 * answered saves. load() comes first, because it sets the search that decisions are sent for.
 */
#include "screening_session.h"

#include "services/api_service.h"
#include "services/guarded.h"

#include <algorithm>

ScreeningSession::ScreeningSession(QObject *parent)
    : QObject(parent)
{
    // currentUnsaved depends on both the paper shown and the failed saves, so either signal must
    // make it be read again.
    connect(this, &ScreeningSession::currentChanged, this, &ScreeningSession::unsavedChanged);
    connect(this, &ScreeningSession::savesChanged, this, &ScreeningSession::unsavedChanged);
}

// Only later decisions reach the new list; those made before are not copied into it.
void ScreeningSession::setAlsoShownIn(PaperListModel *papers)
{
    if (papers == m_alsoShownIn) {
        return;
    }
    m_alsoShownIn = papers;
    emit alsoShownInChanged();
}

QVariantMap ScreeningSession::paper() const
{
    return m_papers.rowValues(m_current);
}

// True only for a failed save; one that is waiting or on its way does not count here, though
// unsavedCount() includes it.
bool ScreeningSession::currentUnsaved() const
{
    if (m_current < 0 || m_current >= m_papers.count()) {
        return false;
    }
    const std::optional<qint64> id = m_papers.items().at(m_current).id;
    return id && m_failed.contains(*id);
}

// Counts saves, not papers: two decisions waiting for one paper count as two. The save on its way
// has left m_queue, so it is added separately.
int ScreeningSession::unsavedCount() const
{
    return int(m_queue.size() + m_failed.size()) + (m_inFlight ? 1 : 0);
}

// Raising m_loads makes an earlier loadPages() stop at its next answer. Waiting and failed saves
// are kept, as each carries its own search number.
QCoro::QmlTask ScreeningSession::load(qint64 searchId)
{
    m_searchId = searchId;
    return loadPages(searchId, ++m_loads);
}

QCoro::Task<> ScreeningSession::loadPages(qint64 searchId, quint64 request)
{
    QPointer<ScreeningSession> self(this);
    const QPointer<ApiService> api = ApiService::instance();
    const quint64 session = api->session();
    m_papers.setItems({});
    m_confirmed.clear();
    // An undo entry holds only a paper number, which means nothing in another search, so the
    // history goes with the old papers.
    m_history.clear();
    m_isLoading = true;
    m_error.clear();
    setCurrent(-1);
    emit loadingChanged();
    for (int page = 1;; ++page) {
        const ApiResult<QList<PaperModel>> result
            = co_await guarded(api->getSearchResults(searchId, page, ApiService::largestPage));
        if (!self || request != m_loads) {
            co_return; // gone, or loading another search since
        }
        if (!api || api->session() != session) {
            m_isLoading = false;
            emit loadingChanged();
            co_return; // another user's now
        }
        // A failure leaves the loop but not the method: the pages already in stay usable, and the
        // steps after the loop still run.
        if (!result.isSuccess()) {
            m_error = result.error.value_or(QStringLiteral("The papers could not be loaded"));
            break;
        }
        const QList<PaperModel> &papers = *result.data;
        const int first = m_papers.count();
        m_papers.append(papers);
        for (const PaperModel &p : papers) {
            if (p.id) {
                m_confirmed.insert(*p.id, p.screening);
            }
        }
        readRecentReasons();
        countScreened();
        emit decisionsChanged(); // the count of papers grew
        // Starting from the last old row, the search tries the new page first. A result below
        // `first`, including -1, means the page has no undecided paper, and the choice is left to
        // a later page.
        if (m_current < 0) {
            const int undecided = nextUndecided(first - 1);
            if (undecided >= first) {
                setCurrent(undecided);
            }
        }
        // A short page is the last. When the final page is exactly full, one more request is made
        // and brings an empty page.
        if (papers.size() < ApiService::largestPage) {
            break;
        }
    }
    if (m_current < 0 && m_papers.count() > 0) {
        setCurrent(0); // every paper decided: show the first for review
    }
    m_isLoading = false;
    emit loadingChanged();
}

void ScreeningSession::decide(const QString &decision, const QString &reason)
{
    if (m_current < 0) {
        return;
    }
    const PaperModel &p = m_papers.items().at(m_current);
    if (!p.id) {
        return; // a paper the service cannot be told about
    }
    const QString trimmed = reason.trimmed();
    const Screening made{decision, trimmed.isEmpty() ? std::nullopt : std::optional(trimmed), {}};
    const qint64 id = *p.id;
    // Repeating the same decision and reason sends nothing and adds no undo step, but still moves
    // on to the next paper.
    if (!p.screening || p.screening->decision != made.decision || p.screening->reason != made.reason) {
        // Recorded before apply(), which replaces the screening that `p` refers to.
        m_history.append({id, p.screening});
        apply(id, made);
        enqueue({m_searchId, id, made});
        if (made.reason) {
            // The reason just given comes first, even when it was given before.
            m_recentReasons.removeAll(*made.reason);
            m_recentReasons.prepend(*made.reason);
            m_recentReasons = m_recentReasons.mid(0, recentReasonsKept);
        }
        emit decisionsChanged();
    }
    // The search goes round, so row 7 may lead back to row 2. With everything decided it moves one
    // row on and stays on the last: in a list of 10, min(9 + 1, 9) is 9.
    const int undecided = nextUndecided(m_current);
    setCurrent(undecided >= 0 ? undecided : std::min(m_current + 1, m_papers.count() - 1));
}

// An undo is sent as a save of its own, with no screening if the paper was undecided before. It
// adds nothing to the history, so repeated calls go further back.
void ScreeningSession::undo()
{
    if (m_history.isEmpty()) {
        return;
    }
    const Undo last = m_history.takeLast();
    apply(last.paperId, last.before);
    enqueue({m_searchId, last.paperId, last.before});
    emit decisionsChanged();
    setCurrent(m_papers.rowOfId(last.paperId));
}

// Steps over decided and undecided papers alike and stops at the end, without going round.
void ScreeningSession::next()
{
    if (m_current + 1 < m_papers.count()) {
        setCurrent(m_current + 1);
    }
}

void ScreeningSession::previous()
{
    if (m_current > 0) {
        setCurrent(m_current - 1);
    }
}

void ScreeningSession::retry()
{
    if (m_failed.isEmpty()) {
        return;
    }
    // One save a paper, so their order among themselves does not matter.
    QList<Save> again = m_failed.values();
    // Copied out and emptied first, because enqueue() itself removes entries from m_failed and may
    // start sending at once.
    m_failed.clear();
    m_saveError.clear();
    for (Save &save : again) {
        enqueue(std::move(save));
    }
}

void ScreeningSession::discardUnsaved()
{
    // The one on its way may still land; those waiting and failed are never sent.
    QList<qint64> ids = m_failed.keys();
    for (const Save &save : std::as_const(m_queue)) {
        ids.append(save.paperId);
    }
    m_queue.clear();
    m_failed.clear();
    m_saveError.clear();
    // A paper confirmed as "include" whose change to "exclude" failed shows "include" again; one
    // with no confirmed screening becomes undecided.
    for (const qint64 id : ids) {
        apply(id, m_confirmed.value(id));
    }
    emit savesChanged();
    emit decisionsChanged();
}

void ScreeningSession::apply(qint64 paperId, const std::optional<Screening> &screening)
{
    m_papers.setScreening(paperId, screening);
    // Papers are numbered within their search: another search's list is left alone.
    if (m_alsoShownIn && m_alsoShownIn->searchId() == m_searchId) {
        m_alsoShownIn->setScreening(paperId, screening);
    }
    countScreened();
    // The row stays the same but its contents changed, so setCurrent() would not emit this signal.
    if (m_current >= 0 && m_papers.items().at(m_current).id == paperId) {
        emit currentChanged();
    }
}

void ScreeningSession::enqueue(Save save)
{
    // A newer decision on a paper stands in for its failed one.
    m_failed.remove(save.paperId);
    m_queue.append(std::move(save));
    emit savesChanged();
    // A set m_inFlight means sendSaves() is already running and will take the new save itself.
    // Starting a second loop would put two saves on their way at once and lose their order.
    if (!m_inFlight) {
        sendSaves();
    }
}

QCoro::Task<> ScreeningSession::sendSaves()
{
    QPointer<ScreeningSession> self(this);
    const QPointer<ApiService> api = ApiService::instance();
    const quint64 session = api->session();
    while (!m_queue.isEmpty()) {
        m_inFlight = m_queue.takeFirst();
        const Save sent = *m_inFlight;
        // Kept beyond this screening: a save that lands after it has gone still shows right
        // in the results it leaves behind.
        const QPointer<PaperListModel> shown = m_alsoShownIn;
        // Read before the wait, since the members are out of reach if the session object is
        // destroyed meanwhile.
        const std::optional<Screening> before = m_confirmed.value(sent.paperId);
        const std::optional<QString> decision
            = sent.screening ? std::optional(sent.screening->decision) : std::nullopt;
        const std::optional<QString> reason = sent.screening ? sent.screening->reason : std::nullopt;
        const ApiResult<PaperModel> result
            = co_await guarded(api->setPaperScreening(sent.searchId, sent.paperId, decision, reason));
        if (!self) {
            if (shown && shown->searchId() == sent.searchId && api && api->session() == session) {
                shown->setScreening(sent.paperId, result.isSuccess() ? sent.screening : before);
            }
            co_return;
        }
        // Cleared before any signal below, so that unsavedCount() no longer includes the answered
        // save, and the next enqueue() can start a new loop if this one returns.
        m_inFlight.reset();
        if (!api || api->session() != session) {
            // Decisions made in another session are never sent under this one.
            m_queue.clear();
            m_failed.clear();
            emit savesChanged();
            co_return;
        }
        saveAnswered(sent, result);
        emit savesChanged();
    }
}

void ScreeningSession::saveAnswered(const Save &sent, const ApiResult<PaperModel> &result)
{
    const bool newerWaits = std::any_of(m_queue.cbegin(), m_queue.cend(),
                                        [&](const Save &s) { return s.paperId == sent.paperId; });
    if (!result.isSuccess()) {
        // A newer decision on the paper, still to go, stands in for this one.
        if (!newerWaits) {
            m_failed.insert(sent.paperId, sent);
            m_saveError = result.error.value_or(QStringLiteral("The decision could not be saved"));
        }
        return;
    }
    m_failed.remove(sent.paperId);
    // The same paper number means another paper in the search now loaded, so the answer must not
    // touch its tables.
    if (sent.searchId != m_searchId) {
        return;
    }
    // The service holds what was sent; its answer adds only the time it was decided.
    std::optional<Screening> held = sent.screening;
    // The time is taken over only if the answer names the same decision; otherwise it would belong
    // to a different one.
    if (held && result.data && result.data->screening && result.data->screening->decision == held->decision) {
        held->decidedAt = result.data->screening->decidedAt;
    }
    m_confirmed.insert(sent.paperId, held);
    // After a quick "include" then "exclude", the answer to the first updates m_confirmed but is
    // not shown, or the paper would jump back to "include".
    if (!newerWaits) {
        apply(sent.paperId, held);
    }
}

void ScreeningSession::setCurrent(int row)
{
    if (row == m_current) {
        return;
    }
    m_current = row;
    emit currentChanged();
}

// With 5 papers and row 3 it tries 4, 0, 1, 2 and last 3 itself; row -1 starts at 0. Papers
// without a number are passed over, as decide() cannot record them. An empty list skips the loop,
// so nothing is divided by zero.
int ScreeningSession::nextUndecided(int row) const
{
    const QList<PaperModel> &items = m_papers.items();
    const int count = int(items.size());
    for (int step = 1; step <= count; ++step) {
        const int at = (row + step + count) % count;
        if (!items.at(at).screening && items.at(at).id) {
            return at;
        }
    }
    return -1;
}

// Takes the reasons of every kind of decision, not just exclusions. The pointers refer into
// m_papers, which must not change while they are in use.
void ScreeningSession::readRecentReasons()
{
    QList<const Screening *> given;
    for (const PaperModel &p : m_papers.items()) {
        if (p.screening && p.screening->reason) {
            given.append(&*p.screening);
        }
    }
    // ISO 8601 times in one zone order as their texts do.
    // A reason not saved yet was given here, last of all.
    std::stable_sort(given.begin(), given.end(), [](const Screening *a, const Screening *b) {
        return a->decidedAt.isEmpty() != b->decidedAt.isEmpty() ? a->decidedAt.isEmpty()
                                                                : a->decidedAt > b->decidedAt;
    });
    QStringList reasons;
    for (const Screening *screening : given) {
        // The list is sorted latest first, so a repeated reason keeps the place of its latest use.
        if (!reasons.contains(*screening->reason)) {
            reasons.append(*screening->reason);
            if (reasons.size() == recentReasonsKept) {
                break;
            }
        }
    }
    m_recentReasons = reasons;
}

// Signals only when the number changes. Turning "include" into "exclude" leaves it equal, which is
// why decide() and undo() emit decisionsChanged() themselves.
void ScreeningSession::countScreened()
{
    const QList<PaperModel> &items = m_papers.items();
    const int screened = int(std::count_if(items.cbegin(), items.cend(),
                                           [](const PaperModel &p) { return p.screening.has_value(); }));
    if (screened != m_screened) {
        m_screened = screened;
        emit decisionsChanged();
    }
}
