/*
 * Holds the session's searches and the papers of the opened one, and turns service calls into
 * changes of that state. Each operation is a coroutine that notes the session, awaits the service,
 * and drops the answer if the provider is gone or disposed or the session has changed. Request
 * counters further sort out answers that arrive late or out of order. While a search is busy, a
 * timer polls its status and lays the answers over the list. The QML functions at the end forward
 * to the same operations.
 */
#include "search_provider.h"

#include "models/qml_value.h"
#include "services/guarded.h"

#include <QJSEngine>
#include <QPointer>
#include <QQmlEngine>
#include <QTimer>

SearchProvider::SearchProvider(ApiService *api, QObject *parent)
    : QmlSearchCalls(parent)
    , m_api(api)
{
    connect(m_api, &ApiService::sessionChanged, this, &SearchProvider::startNewSession);
}

SearchProvider::~SearchProvider()
{
    dispose();
}

SearchProvider *SearchProvider::create(QQmlEngine *, QJSEngine *)
{
    // Made without a parent, since the QML engine takes ownership of a singleton that `create`
    // returns.
    return new SearchProvider(ApiService::instance());
}

// Empties whatever belonged to the last session. The request counters are left running, so a
// number given out before the change is not given out again after it.
void SearchProvider::startNewSession()
{
    // Answers still on their way were asked for by the last session; each operation
    // drops its own when it finds the session changed.
    stopPolling();
    m_searches.setItems({});
    m_papers.setSearchId(-1);
    m_papers.setItems({});
    m_totalResults = 0;
    m_isLoading = false;
    m_isCreating = false;
    m_isLoadingResults = false;
    m_error.reset();
    m_appliedStatus.clear();
    m_changesSinceListAsked.clear();
    // A creation left unsettled in the last session must not lend its key to a request of the
    // next.
    m_unsettledCreation.reset();
    m_knownNewResults.clear();
    notify();
}

// Replays, in order, the creations and deletions made while the list was being fetched, since the
// answer may predate them. With an answer of 5, 3 and the changes "created 7, deleted 5", the list
// becomes 7, 5, 3 and then 7, 3. A created search the answer already holds is not added twice.
void SearchProvider::reapplyLocalChanges()
{
    for (const auto &change : std::as_const(m_changesSinceListAsked)) {
        if (const SearchModel *created = std::get_if<SearchModel>(&change)) {
            if (m_searches.indexOfId(created->id) < 0) {
                m_searches.prepend(*created);
            }
        } else {
            m_searches.removeId(std::get<qint64>(change));
        }
    }
    m_changesSinceListAsked.clear();
}

void SearchProvider::notify()
{
    if (!m_disposed) {
        emit changed();
    }
}

// Leaves out completed searches that are being re-run; anyBusy() counts those too.
QList<SearchModel> SearchProvider::activeSearches() const
{
    QList<SearchModel> active;
    for (const SearchModel &search : m_searches.items()) {
        if (search.isActive()) {
            active.append(search);
        }
    }
    return active;
}

QCoro::Task<> SearchProvider::loadSearches(const QString &status)
{
    QPointer<SearchProvider> self(this);
    const quint64 session = m_api->session();
    const quint64 request = ++m_listRequests;
    // The service has seen every change made so far; this answer will show them.
    m_changesSinceListAsked.clear();
    m_isLoading = true;
    m_error.reset();
    notify();

    const ApiResult<QList<SearchModel>> result = co_await guarded(m_api->getSearches(status));
    // If loads 1 and 2 overlap, the answer to 1 leaves here without touching m_isLoading, which
    // stays set until 2 settles.
    if (!self || m_disposed || m_api->session() != session || request != m_listRequests) {
        co_return; // a later load was asked for: its answer is the one to show
    }
    m_isLoading = false;
    if (result.isSuccess()) {
        m_searches.setItems(result.data.value_or(QList<SearchModel>()));
        reapplyLocalChanges();
        for (const SearchModel &search : m_searches.items()) {
            noteNewResults(search);
        }
        // Status requests sent before this list arrived may carry older news than the list. If 12
        // have been sent, answers up to number 12 are now ignored and 13 is the first to count.
        m_statusFloor = m_statusRequests;
        startPollingIfAnyActive();
    } else {
        // The list shown already holds every change made meanwhile.
        m_changesSinceListAsked.clear();
        m_error = result.error;
    }
    notify();
}

QCoro::Task<std::optional<SearchModel>> SearchProvider::createSearch(NewSearch search)
{
    co_return co_await startSearch(std::move(search));
}

QCoro::Task<std::optional<SearchModel>> SearchProvider::createSnowball(NewSnowball snowball)
{
    co_return co_await startSearch(std::move(snowball));
}

QCoro::Task<std::optional<SearchModel>> SearchProvider::startSearch(SearchRequest request)
{
    QPointer<SearchProvider> self(this);
    const quint64 session = m_api->session();
    // A repeat of the same request after an unsettled attempt carries the same key, which lets the
    // service recognise it instead of starting a second search. A different request gets a new
    // key.
    const QByteArray key = m_unsettledCreation && m_unsettledCreation->request == request
        ? m_unsettledCreation->idempotencyKey
        : ApiService::newIdempotencyKey();
    m_isCreating = true;
    m_error.reset();
    notify();

    // `request` and `key` live in this coroutine's frame, so references to them hold across the
    // wait; `request` is moved from only afterwards.
    const ApiResult<SearchModel> result = co_await guarded(std::visit(
        [this, &key](const auto &asked) {
            if constexpr (std::is_same_v<std::decay_t<decltype(asked)>, NewSearch>) {
                return m_api->createSearch(asked, key);
            } else {
                return m_api->createSnowball(asked, key);
            }
        },
        request));
    if (!self || m_disposed || m_api->session() != session) {
        co_return std::nullopt;
    }
    m_isCreating = false;
    // After these failures the search may exist on the service all the same, so request and key
    // are kept for a retry. Any other outcome settles the matter and drops them.
    const bool unsettled = result.failureKind == Failure::Kind::Timeout
        || result.failureKind == Failure::Kind::Client || result.failureKind == Failure::Kind::Network
        || result.statusCode == 409;
    if (unsettled) {
        m_unsettledCreation = UnsettledCreation{std::move(request), key};
    } else {
        m_unsettledCreation.reset();
    }
    if (result.isSuccess() && result.data) {
        m_searches.prepend(*result.data);
        // The list on its way may have been put together before this creation;
        // reapplyLocalChanges() puts the search back if it is missing there.
        if (m_isLoading) {
            m_changesSinceListAsked.append(*result.data);
        }
        // Starts without checking for a busy search, as the first pass stops the timer itself if
        // there is none.
        restartPolling();
        notify();
        co_return result.data;
    }
    m_error = result.error;
    notify();
    co_return std::nullopt;
}

QCoro::Task<> SearchProvider::loadResults(qint64 searchId, int page)
{
    QPointer<SearchProvider> self(this);
    const quint64 session = m_api->session();
    // A first page opens a search: whatever was still on its way for another one is
    // now out of date.
    if (page == 1) {
        ++m_resultsEpoch;
    }
    // The epoch tells which opening of a search a page belongs to, the request number which page
    // was asked for last. If pages 2 and 3 are under way together, both are appended as they
    // arrive, but only the answer to the later request ends the loading state.
    const quint64 epoch = m_resultsEpoch;
    const quint64 request = ++m_resultsRequests;
    m_isLoadingResults = true;
    notify();

    const ApiResult<QList<PaperModel>> result = co_await guarded(m_api->getSearchResults(searchId, page));
    if (!self || m_disposed || m_api->session() != session || epoch != m_resultsEpoch) {
        co_return;
    }
    if (request == m_resultsRequests) {
        m_isLoadingResults = false;
    }
    if (result.isSuccess()) {
        if (page == 1) {
            m_papers.setSearchId(searchId);
            m_papers.setItems(result.data.value_or(QList<PaperModel>()));
        } else if (result.data) {
            m_papers.append(*result.data);
        }
        const qsizetype row = m_searches.indexOfId(searchId);
        // The total comes from the search's record in the list, not from the page; a search that
        // is not listed shows 0.
        m_totalResults = row < 0 ? SearchModel().totalResults : m_searches.items().at(row).totalResults;
    } else {
        m_error = result.error;
    }
    notify();
}

void SearchProvider::clearPapers()
{
    // Pages still on their way belong to the papers cleared here.
    ++m_resultsEpoch;
    // Must be reset here: the answers still on their way now fail the epoch check and return
    // before they would clear it.
    m_isLoadingResults = false;
    m_papers.setSearchId(-1);
    m_papers.setItems({});
    m_totalResults = 0;
    notify();
}

// The row goes only once the service has confirmed. False can also mean that the session changed
// meanwhile, in which case the service may have deleted the search all the same.
QCoro::Task<bool> SearchProvider::deleteSearch(qint64 searchId)
{
    QPointer<SearchProvider> self(this);
    const quint64 session = m_api->session();
    const ApiResult<NoPayload> result = co_await guarded(m_api->deleteSearch(searchId));
    if (!self || m_disposed || m_api->session() != session) {
        co_return false;
    }
    if (result.isSuccess()) {
        m_searches.removeId(searchId);
        if (m_isLoading) {
            m_changesSinceListAsked.append(searchId);
        }
        notify();
        co_return true;
    }
    m_error = result.error;
    notify();
    co_return false;
}

QCoro::Task<std::optional<QString>> SearchProvider::downloadResults(qint64 searchId)
{
    QPointer<SearchProvider> self(this);
    const quint64 session = m_api->session();
    const ApiResult<QString> result = co_await guarded(m_api->downloadSearchResults(searchId));
    if (!self || m_disposed || m_api->session() != session) {
        co_return std::nullopt;
    }
    if (result.isSuccess()) {
        co_return result.data;
    }
    m_error = result.error;
    notify();
    co_return std::nullopt;
}

bool SearchProvider::anyBusy() const
{
    const QList<SearchModel> &items = m_searches.items();
    return std::any_of(items.cbegin(), items.cend(), [](const SearchModel &s) { return s.isBusy(); });
}

// Announces a rise in unseen papers since the last look. Going from 2 to 5 emits 5, the whole
// unseen count and not the difference. A fall is stored silently, so the next rise is measured
// from the lower number.
void SearchProvider::noteNewResults(const SearchModel &search)
{
    const auto known = m_knownNewResults.constFind(search.id);
    // The first look at a search in a session only learns where it stands.
    if (known != m_knownNewResults.cend() && search.newResults > *known) {
        emit newResultsFound(search.id, search.searchQuery, int(search.newResults));
    }
    m_knownNewResults.insert(search.id, search.newResults);
}

void SearchProvider::startPollingIfAnyActive()
{
    if (anyBusy()) {
        restartPolling();
    }
}

void SearchProvider::restartPolling()
{
    if (m_disposed) {
        return;
    }
    // Dropping the old timer first keeps a single one alive and begins a full interval anew.
    stopPolling();
    m_pollTimer = new QTimer(this);
    m_pollTimer->setInterval(pollInterval);
    // Each tick starts a pass without waiting for the one before.
    connect(m_pollTimer, &QTimer::timeout, this, [this] { pollActiveSearches(); });
    m_pollTimer->start();
}

// Ends the ticks only. A pass already waiting for an answer carries on, and its own checks decide
// whether the answer counts.
void SearchProvider::stopPolling()
{
    delete m_pollTimer;
    m_pollTimer = nullptr;
}

// Final: with the flag set, pending operations return without effect, polling cannot restart and
// `changed` is no longer emitted. Calling it again does no harm.
void SearchProvider::dispose()
{
    stopPolling();
    m_disposed = true;
}

QCoro::Task<> SearchProvider::pollActiveSearches()
{
    QPointer<SearchProvider> self(this);
    const quint64 session = m_api->session();
    bool changedAny = false;

    // The list may be replaced or reordered while a request waits, so it is read afresh
    // at every step and an answer lands on the record with its search id, wherever that
    // record now stands.
    for (qsizetype i = 0; i < m_searches.count(); ++i) {
        // A copy, because the list can be replaced during the wait and a reference into it would
        // dangle.
        const SearchModel asked = m_searches.items().at(i);
        if (!asked.isBusy()) {
            continue;
        }
        const quint64 request = ++m_statusRequests;
        const ApiResult<SearchStatus> answer = co_await guarded(m_api->getSearchStatus(asked.id));
        if (!self || m_disposed || m_api->session() != session) {
            co_return;
        }
        if (!answer.isSuccess() || !answer.data) {
            continue; // the next tick asks again
        }
        const qsizetype row = m_searches.indexOfId(asked.id);
        // Dropped are answers for a search no longer listed, answers asked for before the last
        // list load came in, and answers overtaken by a later one. Passes can overlap: if requests
        // 8 and 11 ask about the same search and 11 lands first, 8 is ignored.
        if (row < 0 || request <= m_statusFloor || m_appliedStatus.value(asked.id) > request) {
            continue;
        }
        m_appliedStatus.insert(asked.id, request);

        const SearchModel &current = m_searches.items().at(row);
        if (answer.data->changes(current)) {
            // `current` refers into the list, so the new record is built as a copy before the row
            // is replaced, and the reference is not used after that.
            const SearchModel updated = answer.data->appliedTo(current);
            m_searches.replaceAt(row, updated);
            noteNewResults(updated);
            changedAny = true;
        }
    }

    if (changedAny) {
        notify();
    }
    // Looks at the list as it is now, so a search created during this pass keeps the timer going.
    if (!anyBusy()) {
        stopPolling();
    }
}

// Zero or a negative number of days removes the alert.
QCoro::Task<bool> SearchProvider::setAlert(qint64 searchId, int everyDays)
{
    if (everyDays > 0) {
        co_return co_await changeSearch(m_api->setSearchAlert(searchId, everyDays));
    }
    co_return co_await changeSearch(m_api->deleteSearchAlert(searchId));
}

QCoro::Task<bool> SearchProvider::refreshSearch(qint64 searchId)
{
    co_return co_await changeSearch(m_api->refreshSearch(searchId));
}

QCoro::Task<bool> SearchProvider::markSeen(qint64 searchId)
{
    co_return co_await changeSearch(m_api->markSearchSeen(searchId));
}

// Common path of the alert, refresh and seen calls, which all answer with the whole search record.
// That record replaces the listed one; if the search is no longer listed, it is not added back.
QCoro::Task<bool> SearchProvider::changeSearch(QCoro::Task<ApiResult<SearchModel>> call)
{
    QPointer<SearchProvider> self(this);
    const quint64 session = m_api->session();
    m_error.reset();
    const ApiResult<SearchModel> result = co_await guarded(std::move(call));
    if (!self || m_disposed || m_api->session() != session) {
        co_return false;
    }
    if (!result.isSuccess() || !result.data) {
        // The fallback text covers an answer without an error of its own, such as a success that
        // brought no record.
        m_error = result.error.value_or(QStringLiteral("The search could not be changed"));
        notify();
        co_return false;
    }
    const SearchModel &search = *result.data;
    const qsizetype row = m_searches.indexOfId(search.id);
    if (row >= 0) {
        m_searches.replaceAt(row, search);
        // Newer than any status asked before it.
        m_appliedStatus.insert(search.id, m_statusRequests);
    }
    // Stored directly instead of through noteNewResults(), so a change the user asked for does not
    // announce new papers.
    m_knownNewResults.insert(search.id, search.newResults);
    // A timer already running is left alone, which keeps its rhythm.
    if (search.isBusy() && !isPolling()) {
        restartPolling();
    }
    notify();
    co_return true;
}

// ---- QML face ----------------------------------------------------------------------------

QCoro::QmlTask QmlSearchCalls::setAlert(qint64 searchId, int everyDays)
{
    return operations().setAlert(searchId, everyDays);
}

QCoro::QmlTask QmlSearchCalls::refreshSearch(qint64 searchId)
{
    return operations().refreshSearch(searchId);
}

QCoro::QmlTask QmlSearchCalls::markSeen(qint64 searchId)
{
    return operations().markSeen(searchId);
}

QCoro::QmlTask QmlSearchCalls::loadSearches(const QString &status)
{
    return operations().loadSearches(status);
}

QCoro::QmlTask QmlSearchCalls::createSearch(const NewSearch &search)
{
    // The lambda must take its values as parameters. They are copied into the coroutine's frame,
    // whereas captures would die with the temporary lambda at the first suspension. The promise
    // yields the new search's id, or null on failure.
    return [](SearchOperations &operations, NewSearch search) -> QCoro::Task<QVariant> {
        const std::optional<SearchModel> created = co_await operations.createSearch(std::move(search));
        co_return created ? QVariant(created->id) : qmlNull();
    }(operations(), search);
}

QCoro::QmlTask QmlSearchCalls::createSnowball(qint64 searchId, const QString &direction,
                                              const QList<qint64> &paperIds)
{
    // Parameters instead of captures here too, for the same lifetime reason.
    return [](SearchOperations &operations, NewSnowball snowball) -> QCoro::Task<QVariant> {
        const std::optional<SearchModel> created = co_await operations.createSnowball(std::move(snowball));
        co_return created ? QVariant(created->id) : qmlNull();
    }(operations(), NewSnowball{searchId, direction, paperIds});
}

QCoro::QmlTask QmlSearchCalls::loadResults(qint64 searchId, int page)
{
    return operations().loadResults(searchId, page);
}

QCoro::QmlTask QmlSearchCalls::deleteSearch(qint64 searchId)
{
    return operations().deleteSearch(searchId);
}

QCoro::QmlTask QmlSearchCalls::downloadResults(qint64 searchId)
{
    return [](SearchOperations &operations, qint64 id) -> QCoro::Task<QVariant> {
        const std::optional<QString> path = co_await operations.downloadResults(id);
        // A failed download yields null in QML, and its text is found in the provider's error.
        co_return qmlValue(path);
    }(operations(), searchId);
}
