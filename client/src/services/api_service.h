#pragma once

#include "api_result.h"
#include "models/json.h"
#include "models/new_search.h"
#include "models/overview_model.h"
#include "models/paper_format.h"
#include "models/paper_model.h"
#include "models/plan_model.h"
#include "models/prisma_model.h"
#include "models/search_model.h"
#include "models/search_status.h"
#include "models/source_model.h"
#include "models/user_model.h"
#include "models/user_stats.h"

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <QCoroQmlTask>
#include <QCoroTask>

#include <chrono>
#include <optional>
#include <variant>

class QNetworkReply;
class QQmlEngine;
class QJSEngine;
class SecureStore;

// The one gateway to the paper search service: the JSON transport, the session token
// and its secure copy, and every endpoint. Every outcome, ordinary failures included,
// comes back as an ApiResult; nothing here throws to its callers.
class ApiService : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool isAuthenticated READ isAuthenticated NOTIFY sessionChanged)
public:
    // `store` defaults to the platform's secure store; the service takes ownership.
    explicit ApiService(const QString &apiUrl, SecureStore *store = nullptr, QObject *parent = nullptr);
    ~ApiService() override;

    // The shared instance of the program, made on first use for ApiConfig's address.
    static ApiService *instance();
    static ApiService *create(QQmlEngine *, QJSEngine *);
    // Makes `service` the shared instance, for a test harness that talks to a stub.
    static void setInstance(ApiService *service);

    // Restores and validates the stored session, for the splash screen.
    Q_INVOKABLE QCoro::QmlTask restoreSession();

    bool isAuthenticated() const { return m_token.has_value(); }
    // Names the current session: it changes whenever a token is held, replaced or dropped.
    // An answer to a request asked for under another number belongs to an earlier session
    // (maybe another user's) and must change nothing.
    quint64 session() const { return m_session; }

    // Session token store. None of these reports failure, and each always completes.
    QCoro::Task<> init();
    QCoro::Task<> clearToken();
    QCoro::Task<> logout();

    // Accounts.
    QCoro::Task<ApiResult<UserModel>> login(const QString &email, const QString &password);
    QCoro::Task<ApiResult<UserModel>> registerUser(const QString &email, const QString &password,
                                                   const std::optional<QString> &referralCode = {});
    QCoro::Task<ApiResult<UserModel>> getProfile();
    QCoro::Task<ApiResult<UserModel>> updateProfile(const std::optional<QString> &username,
                                                    const std::optional<QString> &preferredLanguage);
    QCoro::Task<ApiResult<NoPayload>> changePassword(const QString &currentPassword,
                                                     const QString &newPassword);
    QCoro::Task<ApiResult<UserStats>> getUserStats();
    QCoro::Task<ApiResult<QList<PlanModel>>> getPlans();

    // Searches.
    static constexpr int searchesPerPage = 20;
    static constexpr int papersPerPage = 50;
    // `idempotencyKey` names the user's action: the same key again asks the service for the
    // outcome of the first try rather than a second search. An empty key makes a new one.
    // A 409 (the first try is still at work) is asked again once, after the wait its
    // Retry-After asks for.
    QCoro::Task<ApiResult<SearchModel>> createSearch(const NewSearch &search, QByteArray idempotencyKey = {});
    // A search of the papers that the chosen papers of a completed search cite or are
    // cited by; keyed and asked again on a 409 as createSearch is.
    QCoro::Task<ApiResult<SearchModel>> createSnowball(const NewSnowball &snowball,
                                                       QByteArray idempotencyKey = {});
    QCoro::Task<ApiResult<QList<SearchModel>>> getSearches(const QString &status = {});
    QCoro::Task<ApiResult<SearchStatus>> getSearchStatus(qint64 searchId);
    // `perPage` papers a page, at most `largestPage`.
    static constexpr int largestPage = 200;
    QCoro::Task<ApiResult<QList<PaperModel>>> getSearchResults(qint64 searchId, int page,
                                                               int perPage = papersPerPage);
    // Sets the decision on one paper (`decision` "include", "exclude" or "maybe"; none
    // clears it) and answers the paper as the service now holds it.
    QCoro::Task<ApiResult<PaperModel>> setPaperScreening(qint64 searchId, qint64 paperId,
                                                         const std::optional<QString> &decision,
                                                         const std::optional<QString> &reason);
    QCoro::Task<ApiResult<PrismaModel>> getPrisma(qint64 searchId);
    // Saves the search's PRISMA flow diagram, as the service draws it, as
    // prisma_<id>.svg in `documentsFolder`; the payload is the file's path.
    QCoro::Task<ApiResult<QString>> savePrismaSvg(qint64 searchId);
    QCoro::Task<ApiResult<NoPayload>> deleteSearch(qint64 searchId);
    // Alerts: a completed search re-run every `everyDays` (1, 7 or 30) days, or never
    // again; each answers the search as it now is.
    QCoro::Task<ApiResult<SearchModel>> setSearchAlert(qint64 searchId, int everyDays);
    QCoro::Task<ApiResult<SearchModel>> deleteSearchAlert(qint64 searchId);
    // Asks for a re-run now; the search's `updating` tells when it has ended.
    QCoro::Task<ApiResult<SearchModel>> refreshSearch(qint64 searchId);
    // Marks every paper of the search seen.
    QCoro::Task<ApiResult<SearchModel>> markSearchSeen(qint64 searchId);
    QCoro::Task<ApiResult<OverviewModel>> getSearchOverview(qint64 searchId);
    // The sources the service knows, in its own order; asked without a session too.
    QCoro::Task<ApiResult<QList<SourceModel>>> getSources();

    // The text of the papers `paperIds` of the search (every paper when empty) in
    // `format`, the same text the archive holds for them, asked for in parts of at most
    // `exportIdsPerRequest` papers.
    static constexpr qsizetype exportIdsPerRequest = 500;
    QCoro::Task<ApiResult<QString>> exportPapers(qint64 searchId, PaperFormat format,
                                                 const QList<qint64> &paperIds = {});

    // Saves the search's ZIP archive, exactly as received, as
    // citation_results_<id>.zip in `documentsFolder`; the payload is the file's path.
    QCoro::Task<ApiResult<QString>> downloadSearchResults(qint64 searchId);

    // Where archives and diagrams go: the user's documents folder unless a test points elsewhere.
    QString documentsFolder;
    // Writes `bytes` as `fileName` in `documentsFolder` through a file renamed into place;
    // the payload is the file's path.
    ApiResult<QString> saveInDocuments(const QString &fileName, const QByteArray &bytes) const;

    // Explicit limits of every JSON request and of the archive download.
    std::chrono::milliseconds requestTimeout{std::chrono::seconds(30)};
    std::chrono::milliseconds downloadTimeout{std::chrono::seconds(60)};
    // The longest Retry-After that a new search waits out before asking again; a longer
    // one is reported at once, and the user's next try keeps the key.
    std::chrono::seconds longestRetryWait{30};

    // One key per user action, so that the service can tell a resent request from a new one.
    static QByteArray newIdempotencyKey();

signals:
    // A token was saved, restored or dropped: whatever was shown for the session before
    // belongs to no one now.
    void sessionChanged();
    // The service refused the token of a request made in the current session; the session
    // has been dropped as a sign-out drops it.
    void sessionExpired();

private:
    friend class TestApiTransport;
    friend class TestSearchProvider;

    // An answer that arrived whole, whatever its status.
    struct RawAnswer
    {
        int statusCode = 0;
        QByteArray body;
        QByteArray contentType;
        QByteArray retryAfter;
    };
    // Waits at most `timeout` for `reply`, which it takes over, and reads its status and
    // body; a reply that is cut off, refused or late gives the failure instead.
    QCoro::Task<std::variant<RawAnswer, Failure>> awaitReply(QNetworkReply *reply,
                                                             std::chrono::milliseconds timeout);

    QUrl urlFor(const QString &path) const;
    QList<QPair<QByteArray, QByteArray>> jsonHeaders() const;

    QCoro::Task<ApiResult<Json>> getJson(const QString &path);
    // Posts a request that starts a search and reads the search it answers.
    QCoro::Task<ApiResult<SearchModel>> startSearch(QString path, Json body, QByteArray idempotencyKey);
    // The body of a GET answered 200, as it came; another status is a failure with the
    // service's error text, or `failureText` when it gives none.
    QCoro::Task<ApiResult<QByteArray>> getBytes(const QString &path, std::chrono::milliseconds timeout,
                                                const QString &failureText);
    // `idempotencyKey`, when given, lets the service answer a resent request with its
    // first answer instead of acting twice.
    QCoro::Task<ApiResult<Json>> postJson(const QString &path, const Json &body,
                                          const QByteArray &idempotencyKey = {});
    QCoro::Task<ApiResult<Json>> putJson(const QString &path, const Json &body);
    QCoro::Task<ApiResult<Json>> deleteJson(const QString &path);
    // A 401 answer ends the session whose token the request carried, unless the request
    // `signsIn`: then the 401 refuses its own credentials, not the token.
    QCoro::Task<ApiResult<Json>> sendJson(QByteArray verb, const QString &path, std::optional<Json> body,
                                          QByteArray idempotencyKey = {}, bool signsIn = false);

    QCoro::Task<> saveToken(const QString &token);
    // Ends `session` after the service refused its token, unless it has ended already, and
    // waits until the stored token is deleted.
    QCoro::Task<> expireSession(quint64 session);
    // Sends credentials to `path` and, when the answer is whole, keeps its session token.
    QCoro::Task<ApiResult<UserModel>> openSession(const QString &path, const Json &body,
                                                  const QByteArray &idempotencyKey = {});

    QString m_apiUrl;
    QNetworkAccessManager m_network;
    SecureStore *m_store;
    std::optional<QString> m_token;
    quint64 m_session = 0;
};
