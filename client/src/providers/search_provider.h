#pragma once

#include "models/paper_list_model.h"
#include "models/search_list_model.h"
#include "services/api_service.h"

#include <QHash>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <QCoroQmlTask>
#include <QCoroTask>

#include <chrono>
#include <optional>
#include <variant>

class QTimer;
class QQmlEngine;
class QJSEngine;

// The typed search operations, as C++ callers await them.
class SearchOperations
{
public:
    virtual QCoro::Task<> loadSearches(const QString &status = {}) = 0;
    virtual QCoro::Task<std::optional<SearchModel>> createSearch(NewSearch search) = 0;
    virtual QCoro::Task<std::optional<SearchModel>> createSnowball(NewSnowball snowball) = 0;
    virtual QCoro::Task<> loadResults(qint64 searchId, int page) = 0;
    virtual QCoro::Task<bool> deleteSearch(qint64 searchId) = 0;
    virtual QCoro::Task<std::optional<QString>> downloadResults(qint64 searchId) = 0;
    virtual QCoro::Task<bool> setAlert(qint64 searchId, int everyDays) = 0;
    virtual QCoro::Task<bool> refreshSearch(qint64 searchId) = 0;
    virtual QCoro::Task<bool> markSeen(qint64 searchId) = 0;

protected:
    ~SearchOperations() = default;
};

// The search operations as QML calls them: the same operations under the same names,
// each promise settling with the operation's answer. SearchProvider's typed operations
// hide these from C++ callers, so one name means one operation everywhere.
class QmlSearchCalls : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Settles when the list is in.
    Q_INVOKABLE QCoro::QmlTask loadSearches(const QString &status = {});
    // Takes the request SearchTexts.searchRequest makes; settles with the new search's
    // id, or null when it was not made.
    Q_INVOKABLE QCoro::QmlTask createSearch(const NewSearch &search);
    // Follows the citations of `paperIds` of a completed search (all its papers when
    // empty) in `direction` ("backward", "forward" or "both"); settles as createSearch.
    Q_INVOKABLE QCoro::QmlTask createSnowball(qint64 searchId, const QString &direction,
                                              const QList<qint64> &paperIds = {});
    Q_INVOKABLE QCoro::QmlTask loadResults(qint64 searchId, int page);
    // Settles with true when the search is gone.
    Q_INVOKABLE QCoro::QmlTask deleteSearch(qint64 searchId);
    // Settles with the saved archive's path, or null.
    Q_INVOKABLE QCoro::QmlTask downloadResults(qint64 searchId);
    // Re-runs a completed search every `everyDays` days (1, 7 or 30), or, with 0, no
    // more; settles with true when the service took it.
    Q_INVOKABLE QCoro::QmlTask setAlert(qint64 searchId, int everyDays);
    // Asks for a re-run now; settles with true when it is queued.
    Q_INVOKABLE QCoro::QmlTask refreshSearch(qint64 searchId);
    // Marks the search's papers seen; settles with true when done.
    Q_INVOKABLE QCoro::QmlTask markSeen(qint64 searchId);

protected:
    // The operations these calls stand for.
    virtual SearchOperations &operations() = 0;
};

// The observable state of everything about searches: the user's list, the papers of
// the open search, and the polling that keeps running searches current until none is
// left. Every change a view must show is announced by one `changed` signal; the lists
// also report their own row changes as models.
//
// Naming: each operation has one name, in C++ and QML alike, and it is the name of the
// ApiService call it makes, except that the service's `get` reads `load` here and a
// `Search` before `Results` is dropped, since this state's results are always a
// search's: loadSearches calls getSearches, createSearch createSearch, createSnowball
// createSnowball, loadResults
// getSearchResults, deleteSearch deleteSearch and downloadResults downloadSearchResults.
class SearchProvider : public QmlSearchCalls, public SearchOperations
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(SearchListModel *searches READ searchesModel CONSTANT)
    Q_PROPERTY(PaperListModel *papers READ papersModel CONSTANT)
    Q_PROPERTY(int totalResults READ totalResults NOTIFY changed)
    Q_PROPERTY(int activeCount READ activeCount NOTIFY changed)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
    Q_PROPERTY(bool isCreating READ isCreating NOTIFY changed)
    Q_PROPERTY(bool isLoadingResults READ isLoadingResults NOTIFY changed)
    Q_PROPERTY(QString error READ errorText NOTIFY changed)
    Q_PROPERTY(bool hasError READ hasError NOTIFY changed)
public:
    explicit SearchProvider(ApiService *api, QObject *parent = nullptr);
    ~SearchProvider() override;

    // QML makes the program's one search state at its first look-up; the engine owns
    // it and disposes of it when the root goes.
    static SearchProvider *create(QQmlEngine *, QJSEngine *);

    SearchListModel *searchesModel() { return &m_searches; }
    PaperListModel *papersModel() { return &m_papers; }
    const QList<SearchModel> &searches() const { return m_searches.items(); }
    const QList<PaperModel> &papers() const { return m_papers.items(); }
    int totalResults() const { return int(m_totalResults); }
    bool isLoading() const { return m_isLoading; }
    bool isCreating() const { return m_isCreating; }
    bool isLoadingResults() const { return m_isLoadingResults; }
    const std::optional<QString> &error() const { return m_error; }
    QString errorText() const { return m_error.value_or(QString()); }
    bool hasError() const { return m_error.has_value(); }

    // The pending and processing searches, in list order, made afresh on every call.
    QList<SearchModel> activeSearches() const;
    int activeCount() const { return int(activeSearches().size()); }
    bool isPolling() const { return m_pollTimer != nullptr; }

    QCoro::Task<> loadSearches(const QString &status = {}) override;
    QCoro::Task<std::optional<SearchModel>> createSearch(NewSearch search) override;
    QCoro::Task<std::optional<SearchModel>> createSnowball(NewSnowball snowball) override;
    QCoro::Task<> loadResults(qint64 searchId, int page) override;
    Q_INVOKABLE void clearPapers();
    QCoro::Task<bool> deleteSearch(qint64 searchId) override;
    QCoro::Task<std::optional<QString>> downloadResults(qint64 searchId) override;
    QCoro::Task<bool> setAlert(qint64 searchId, int everyDays) override;
    QCoro::Task<bool> refreshSearch(qint64 searchId) override;
    QCoro::Task<bool> markSeen(qint64 searchId) override;
    Q_INVOKABLE void stopPolling();
    void dispose();

    // Time between two status passes.
    std::chrono::milliseconds pollInterval{std::chrono::seconds(3)};

signals:
    void changed();
    // A list load or a poll found more unseen papers in a search than the last look in this
    // session did; `unseen` counts them all.
    void newResultsFound(qint64 searchId, const QString &query, int unseen);

protected:
    SearchOperations &operations() override { return *this; }

private:
    // A new session (sign-out, sign-in, a refused token) shows nothing of the last one.
    void startNewSession();
    // Puts the creations and deletions made since the newest list load was asked for back
    // on its answer, which the service may have made before them.
    void reapplyLocalChanges();
    // Either kind of new search: the form's or a snowball.
    using SearchRequest = std::variant<NewSearch, NewSnowball>;
    // Sends a new search and lists it; a start whose outcome is unknown keeps its key, so
    // the same request again is the same search to the service.
    QCoro::Task<std::optional<SearchModel>> startSearch(SearchRequest request);
    void notify();
    // Running searches and re-running ones are polled until they end.
    bool anyBusy() const;
    void noteNewResults(const SearchModel &search);
    // Sends a change of one search and lists the search as the service answers it.
    QCoro::Task<bool> changeSearch(QCoro::Task<ApiResult<SearchModel>> call);
    void startPollingIfAnyActive();
    void restartPolling();
    QCoro::Task<> pollActiveSearches();

    ApiService *m_api;
    SearchListModel m_searches;
    PaperListModel m_papers;
    qint64 m_totalResults = 0;
    bool m_isLoading = false;
    bool m_isCreating = false;
    bool m_isLoadingResults = false;
    std::optional<QString> m_error;
    QTimer *m_pollTimer = nullptr;
    bool m_disposed = false;

    // Passes overlap, so answers about one search can arrive out of order: each status
    // request is numbered, and an answer older than one already applied is dropped.
    quint64 m_statusRequests = 0;
    QHash<qint64, quint64> m_appliedStatus;
    // A list answer is fresher than any status asked before it arrived, so applying one
    // makes every status request numbered up to here stale.
    quint64 m_statusFloor = 0;

    // Only the newest request of each kind may change what is shown: an older list load
    // (another status chip) or a page of a search that is no longer open is dropped.
    quint64 m_listRequests = 0;
    quint64 m_resultsRequests = 0;
    quint64 m_resultsEpoch = 0;

    // The searches created (a record) or deleted (an id) since the newest list load was
    // asked for, in the order they happened; kept only while that load is under way.
    QList<std::variant<SearchModel, qint64>> m_changesSinceListAsked;

    // The last new search the service may have received without the client learning the
    // outcome (a time-out, a lost connection, a 409): pressing Start again with the same
    // form sends the same key, so the service does not start it twice.
    struct UnsettledCreation
    {
        SearchRequest request;
        QByteArray idempotencyKey;
    };
    std::optional<UnsettledCreation> m_unsettledCreation;

    // Each search's unseen papers at the last look in this session.
    QHash<qint64, qint64> m_knownNewResults;
};
