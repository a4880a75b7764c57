/*
 * Carries the app's calls to the service over HTTP and keeps the signed-in session. A typical call
 * builds a path and body, passes through sendJson and awaitReply, and has its JSON object read
 * into a record by typed(), so failures come back as an ApiResult. The token and the session
 * number change together: each sign-in, restore or sign-out raises the number, and code that
 * waited compares it to learn whether its session is still the current one. Since the service can
 * be destroyed during a wait, several coroutines hold a QPointer to it and test that before using
 * members again.
 */
#include "api_service.h"

#include "answer_body.h"
#include "answer_records.h"
#include "config/api_config.h"
#include "logging.h"
#include "secure_store.h"
#include "signal_within.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJSEngine>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QUuid>

#include <QCoroTimer>
#include <QTimer>

#include <algorithm>

using namespace answers;

namespace {

// Reading, writing and removing the stored token share this key; changing it would leave sessions
// already stored unfound.
const QString kTokenKey = QStringLiteral("auth_token");

// Retry-After in seconds or as an HTTP date; nothing when it says neither.
std::optional<std::chrono::seconds> readRetryAfter(const QByteArray &value)
{
    const QByteArray text = value.trimmed();
    if (text.isEmpty()) {
        return std::nullopt;
    }
    bool isNumber = false;
    const qlonglong seconds = text.toLongLong(&isNumber);
    if (isNumber) {
        // Zero is a valid wait; a negative number is treated as if the header were absent.
        return seconds < 0 ? std::nullopt : std::optional(std::chrono::seconds(seconds));
    }
    const QDateTime when = QDateTime::fromString(QString::fromLatin1(text), Qt::RFC2822Date);
    if (!when.isValid()) {
        return std::nullopt;
    }
    // A date already past gives 0 rather than a negative wait. The result depends on the local
    // clock.
    return std::chrono::seconds(std::max<qint64>(0, QDateTime::currentDateTimeUtc().secsTo(when)));
}

// Never less than `time`: a coarse timer may end a few per cent early.
QCoro::Task<> waitAtLeast(std::chrono::milliseconds time)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    // Started before it is awaited, because QCoro does not suspend on a timer that is not running.
    timer.start(time);
    co_await timer;
}

// The test relies on the numeric order of Qt's error codes: ConnectionRefusedError is 1 and
// counts, while ContentNotFoundError, set for a 404, is 203 and lies past ContentAccessDenied at
// 201.
bool isClientFailure(QNetworkReply::NetworkError error)
{
    // Connection and proxy failures. The content, protocol and server error codes that Qt
    // sets for 4xx and 5xx statuses still come with an answer to read.
    return error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
}

} // namespace

// The service owns its store, whether made here or handed in: the parent set below deletes it
// along with the service.
ApiService::ApiService(const QString &apiUrl, SecureStore *store, QObject *parent)
    : QObject(parent)
    , m_apiUrl(apiUrl)
    , m_store(store ? store : new SecureStore(QStringLiteral("quillory"), this))
{
    // This may be empty when the platform offers no such folder; saveInDocuments tests for that
    // when it writes.
    documentsFolder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    m_store->setParent(this);
}

ApiService::~ApiService() = default;

namespace {
// A QPointer turns null when the service is destroyed, so instance() then makes a new one instead
// of returning a dangling pointer.
QPointer<ApiService> g_shared;
}

ApiService *ApiService::instance()
{
    if (!g_shared) {
        // The application object becomes the parent and so deletes the service; it should exist
        // before the first call.
        g_shared = new ApiService(ApiConfig::apiUrl(), nullptr, QCoreApplication::instance());
    }
    return g_shared;
}

ApiService *ApiService::create(QQmlEngine *, QJSEngine *)
{
    ApiService *service = instance();
    // QML would otherwise take ownership of the singleton and delete it with the engine, while C++
    // code still shares it.
    QJSEngine::setObjectOwnership(service, QJSEngine::CppOwnership);
    return service;
}

// Replaces the shared service without taking ownership or deleting the previous one. After a null,
// the next instance() call builds a fresh service.
void ApiService::setInstance(ApiService *service)
{
    g_shared = service;
}

// Each call gives a new random key, so whoever wants two requests treated as one action must keep
// the key and send it twice.
QByteArray ApiService::newIdempotencyKey()
{
    return QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
}

QCoro::QmlTask ApiService::restoreSession()
{
    return init();
}

// ---- transport -------------------------------------------------------------------------

QUrl ApiService::urlFor(const QString &path) const
{
    // The path is appended as plain text, so it brings its own leading slash and a query that is
    // already escaped.
    return QUrl(m_apiUrl + path);
}

QList<QPair<QByteArray, QByteArray>> ApiService::jsonHeaders() const
{
    QList<QPair<QByteArray, QByteArray>> headers{
        {QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")},
        {QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json")},
    };
    if (m_token) {
        headers.append({QByteArrayLiteral("Authorization"), "Bearer " + m_token->toUtf8()});
    }
    return headers;
}

// This and the three wrappers below are plain functions, not coroutines. sendJson takes body and
// key by value, so its frame keeps them during the wait, and it uses the path only before first
// suspending.
QCoro::Task<ApiResult<Json>> ApiService::getJson(const QString &path)
{
    return sendJson(QByteArrayLiteral("GET"), path, std::nullopt);
}

QCoro::Task<ApiResult<Json>> ApiService::postJson(const QString &path, const Json &body,
                                                  const QByteArray &idempotencyKey)
{
    return sendJson(QByteArrayLiteral("POST"), path, body, idempotencyKey);
}

QCoro::Task<ApiResult<Json>> ApiService::putJson(const QString &path, const Json &body)
{
    return sendJson(QByteArrayLiteral("PUT"), path, body);
}

QCoro::Task<ApiResult<Json>> ApiService::deleteJson(const QString &path)
{
    return sendJson(QByteArrayLiteral("DELETE"), path, std::nullopt);
}

// Sends one request and sorts the outcome: a transport failure has status 0 and a kind, a refusal
// by the service keeps its status, and a success is a 2xx status with a JSON object. With signsIn
// set, a 401 speaks of the credentials just sent, so it does not end the current session.
QCoro::Task<ApiResult<Json>> ApiService::sendJson(QByteArray verb, const QString &path,
                                                  std::optional<Json> body, QByteArray idempotencyKey,
                                                  bool signsIn)
{
    QPointer<ApiService> self(this);
    // The session whose token a 401 would refuse.
    const std::optional<quint64> tokenSession = m_token && !signsIn ? std::optional(m_session) : std::nullopt;
    QNetworkRequest request(urlFor(path));
    for (const auto &[name, value] : jsonHeaders()) {
        request.setRawHeader(name, value);
    }
    // The network layer resends a request, POSTs included, when a kept-alive connection
    // closes before the answer; the key travels with every resend of this one action.
    if (!idempotencyKey.isEmpty()) {
        request.setRawHeader(QByteArrayLiteral("Idempotency-Key"), idempotencyKey);
    }

    QNetworkReply *reply = nullptr;
    if (body) {
        // Invalid UTF-8 in a string is replaced when dumping; the library's default would throw
        // instead.
        const QByteArray payload
            = QByteArray::fromStdString(body->dump(-1, ' ', false, Json::error_handler_t::replace));
        reply = m_network.sendCustomRequest(request, verb, payload);
    } else if (verb == "GET") {
        reply = m_network.get(request);
    } else {
        // Every request without a body that is not a GET goes out as DELETE, so another verb
        // without a body would need its own branch.
        reply = m_network.deleteResource(request);
    }
    const std::variant<RawAnswer, Failure> outcome = co_await awaitReply(reply, requestTimeout);
    if (const Failure *failure = std::get_if<Failure>(&outcome)) {
        co_return ApiResult<Json>::failure(*failure);
    }
    const RawAnswer &received = std::get<RawAnswer>(outcome);
    const int statusCode = received.statusCode;
    // The object is tested because it may have gone during the wait. From here on only local
    // values are used, so no later test is needed.
    if (statusCode == 401 && tokenSession && self) {
        co_await expireSession(*tokenSession);
    }
    const AnswerBody answer = AnswerBody::parse(received.body, received.contentType);
    // A body that is not JSON loses its status, even on an error answer: the result has status 0
    // and kind Other. A 409 with such a body is therefore not asked again by startSearch.
    if (!answer.json) {
        co_return ApiResult<Json>::failure(Failure{Failure::Kind::Other, answer.error});
    }
    const Json &object = *answer.json;
    // Arrays and bare values are refused even with a 2xx status, so the readers after this can
    // look up members by name.
    if (!object.is_object()) {
        co_return ApiResult<Json>::failure(
            unreadable(QStringLiteral("it is %1, not a JSON object").arg(jsonKindName(object))), statusCode);
    }
    if (statusCode >= 200 && statusCode <= 299) {
        co_return ApiResult<Json>::success(object, statusCode);
    }

    // The message is the service's own "error" text if there is one. A missing or null member
    // gives the general text, and one of another type is reported as unreadable.
    ApiResult<Json> failed = [&] {
        const auto error = object.find("error");
        if (error == object.end() || error->is_null()) {
            return ApiResult<Json>::failure(QStringLiteral("Request failed"), statusCode);
        }
        if (!error->is_string()) {
            return ApiResult<Json>::failure(
                unreadable(QStringLiteral("\"error\" should be text, not %1").arg(jsonKindName(*error))),
                statusCode);
        }
        return ApiResult<Json>::failure(QString::fromStdString(error->get<std::string>()), statusCode);
    }();
    // Only this path fills in the wait, which startSearch reads after a 409.
    failed.retryAfter = readRetryAfter(received.retryAfter);
    co_return failed;
}

// Waits for a reply and copies out what the callers need. It takes charge of the reply: every way
// out schedules its deletion, so callers must not use the pointer afterwards.
QCoro::Task<std::variant<ApiService::RawAnswer, Failure>>
ApiService::awaitReply(QNetworkReply *raw, std::chrono::milliseconds timeout)
{
    // The manager deletes its replies when it goes, which may happen while this waits.
    const QPointer<QNetworkReply> reply(raw);
    const auto release = qScopeGuard([&reply] {
        if (reply) {
            reply->deleteLater();
        }
    });
    // Copied now because the reply may be gone when a failure is logged. Only the path is kept, so
    // query values stay out of the log.
    const QNetworkAccessManager::Operation operation = raw->operation();
    const QString path = raw->url().path();
    const auto failed = [operation, path](Failure failure) {
        qCInfo(lcApi) << operation << path << "failed:" << failure.description;
        return failure;
    };
    // A reply that has already finished will not emit the signal again, and waiting for it would
    // run into the timeout.
    bool finished = reply->isFinished();
    if (!finished) {
        SignalWithin answer(raw, &QNetworkReply::finished, timeout);
        finished = co_await answer;
    }
    // This must precede the timeout branch, which calls abort() on the reply.
    if (!reply) {
        co_return failed({Failure::Kind::Client, QStringLiteral("the request was cancelled")});
    }
    if (!finished) {
        reply->abort();
        co_return failed(
            {Failure::Kind::Timeout, QStringLiteral("no complete answer within %1 ms").arg(timeout.count())});
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No status means no HTTP answer came. The error is tested as well because a connection can
    // break after the status line, and a body cut short must not pass as an answer; a plain 404
    // does pass.
    if (!status.isValid() || isClientFailure(reply->error())) {
        co_return failed({Failure::Kind::Client, reply->errorString()});
    }
    co_return RawAnswer{status.toInt(), reply->readAll(), reply->rawHeader("Content-Type"),
                        reply->rawHeader("Retry-After")};
}

// ---- session token ---------------------------------------------------------------------

QCoro::Task<> ApiService::init()
{
    // Restores the stored session at start. The token is put to use at once and then checked by
    // reading the profile; without a stored token the user simply stays signed out.
    const SecureStore::ReadOutcome stored = co_await m_store->read(kTokenKey);
    if (stored.error) {
        qCWarning(lcStore) << "Could not read the stored session; starting signed out:" << *stored.error;
        co_return;
    }
    if (!stored.value) {
        co_return;
    }
    QPointer<ApiService> self(this);
    m_token = *stored.value;
    // The number of the restored session. If it is 1 and a sign-in during the profile request
    // makes it 2, the comparison below fails and the new token stays.
    const quint64 restored = ++m_session;
    emit sessionChanged();

    const ApiResult<UserModel> profile = co_await getProfile();
    // A deleted service must be caught here, before m_session is read below. Any failed profile
    // read goes on, a timeout as well as a refusal.
    if (profile.isSuccess() || !self) {
        co_return;
    }
    // A sign-in that happened meanwhile holds a new token that must survive, and a refused
    // token has been dropped already.
    if (m_session == restored) {
        co_await clearToken();
    }
}

// Memory changes first, then listeners are told, then the store is written. A failing store
// therefore does not undo the sign-in, and requests made meanwhile already carry the new token.
QCoro::Task<> ApiService::saveToken(const QString &token)
{
    m_token = token;
    ++m_session;
    emit sessionChanged();
    if (const auto error = co_await m_store->write(kTokenKey, token)) {
        qCWarning(lcStore) << "Could not store the session; it lasts for this run only:" << *error;
    }
}

// The token leaves memory and the number rises before the first wait. expireSession depends on
// that order.
QCoro::Task<> ApiService::clearToken()
{
    m_token.reset();
    ++m_session;
    emit sessionChanged();
    if (const auto error = co_await m_store->remove(kTokenKey)) {
        qCWarning(lcStore) << "Could not delete the stored session:" << *error;
    }
}

QCoro::Task<> ApiService::logout()
{
    // Signing out is local: the token is dropped here and in the store, and no request is sent.
    co_await clearToken();
}

QCoro::Task<> ApiService::expireSession(quint64 session)
{
    // Several requests may be refused for the same token. If they belong to session 3, the first
    // 401 raises the number to 4 and the others return here, so sessionExpired is emitted once.
    if (session != m_session || !m_token) {
        co_return;
    }
    qCInfo(lcApi) << "the service no longer accepts the session's token; signing out";
    // The token is dropped before the store is told, so the session ends here and now.
    QCoro::Task<> deleting = clearToken();
    // Emitted before the store has finished, so the interface need not wait for it; sessionChanged
    // has already gone out by now.
    emit sessionExpired();
    co_await std::move(deleting);
}

// ---- accounts --------------------------------------------------------------------------

QCoro::Task<ApiResult<UserModel>> ApiService::openSession(const QString &path, const Json &body,
                                                          const QByteArray &idempotencyKey)
{
    const ApiResult<Json> answer
        = co_await sendJson(QByteArrayLiteral("POST"), path, body, idempotencyKey, /*signsIn=*/true);
    // Read the whole answer before keeping its token, so that an answer whose user
    // cannot be read leaves the session exactly as it was.
    std::optional<QString> token;
    ApiResult<UserModel> result = typed<UserModel>(answer, [&token](const Json &object) {
        const Json &text = member(object, "token", Json::value_t::string, "text");
        if (text.get_ref<const std::string &>().empty()) {
            throw BadAnswer{QStringLiteral("\"token\" is empty")};
        }
        UserModel user = UserModel::fromJson(objectMember(object, "user"));
        // Set last, after the user record was read: if fromJson throws, the token stays empty and
        // nothing is saved.
        token = QString::fromStdString(text.get<std::string>());
        return user;
    });
    if (result.isSuccess() && token) {
        // Awaited before returning, so the caller gets the user only once the session is in place
        // and the store has been tried.
        co_await saveToken(*token);
    }
    co_return result;
}

QCoro::Task<ApiResult<UserModel>> ApiService::login(const QString &email, const QString &password)
{
    Json body = Json::object();
    body["email"] = jsonText(email);
    body["password"] = jsonText(password);
    co_return co_await openSession(QStringLiteral("/auth/login"), body);
}

QCoro::Task<ApiResult<UserModel>> ApiService::registerUser(const QString &email, const QString &password,
                                                           const std::optional<QString> &referralCode)
{
    Json body = Json::object();
    body["email"] = jsonText(email);
    body["password"] = jsonText(password);
    // Without a code the member is left out altogether, not sent as null.
    if (referralCode) {
        body["referral_code"] = jsonText(*referralCode);
    }
    // One key for each call: resends of this registration share it, while a second call counts as
    // a new action.
    co_return co_await openSession(QStringLiteral("/auth/register"), body, newIdempotencyKey());
}

QCoro::Task<ApiResult<UserModel>> ApiService::getProfile()
{
    const ApiResult<Json> answer = co_await getJson(QStringLiteral("/user/profile"));
    co_return typed<UserModel>(
        answer, [](const Json &object) { return UserModel::fromJson(objectMember(object, "user")); });
}

QCoro::Task<ApiResult<UserModel>> ApiService::updateProfile(const std::optional<QString> &username,
                                                            const std::optional<QString> &preferredLanguage)
{
    Json body = Json::object();
    // Only the fields given are sent, so an absent one is not mentioned to the service at all.
    if (username) {
        body["username"] = jsonText(*username);
    }
    if (preferredLanguage) {
        body["preferred_language"] = jsonText(*preferredLanguage);
    }
    const ApiResult<Json> answer = co_await putJson(QStringLiteral("/user/profile"), body);
    co_return typed<UserModel>(
        answer, [](const Json &object) { return UserModel::fromJson(objectMember(object, "user")); });
}

QCoro::Task<ApiResult<NoPayload>> ApiService::changePassword(const QString &currentPassword,
                                                             const QString &newPassword)
{
    Json body = Json::object();
    body["current_password"] = jsonText(currentPassword);
    body["new_password"] = jsonText(newPassword);
    const ApiResult<Json> answer = co_await postJson(QStringLiteral("/user/change-password"), body);
    // The answer's content is ignored. A success has no data here, so callers must test
    // isSuccess() and not data.
    co_return typed<NoPayload>(answer, [](const Json &) { return std::optional<NoPayload>(); });
}

QCoro::Task<ApiResult<UserStats>> ApiService::getUserStats()
{
    const ApiResult<Json> answer = co_await getJson(QStringLiteral("/user/stats"));
    // The figures are read from the answer's top level, not from a named member as the user record
    // is.
    co_return typed<UserStats>(answer, &UserStats::fromJson);
}

QCoro::Task<ApiResult<QList<PlanModel>>> ApiService::getPlans()
{
    const ApiResult<Json> answer = co_await getJson(QStringLiteral("/plans"));
    // The list is all or nothing: one plan that cannot be read turns the whole answer into a
    // failure.
    co_return typed<QList<PlanModel>>(
        answer, [](const Json &object) { return recordsIn<PlanModel>(object, "plans"); });
}

// ---- searches --------------------------------------------------------------------------

QCoro::Task<ApiResult<SearchModel>> ApiService::createSearch(const NewSearch &search,
                                                             QByteArray idempotencyKey)
{
    // The key comes from the caller, who can pass the same one again when the user retries; an
    // empty one is replaced in startSearch.
    co_return co_await startSearch(QStringLiteral("/search"), search.toJson(), std::move(idempotencyKey));
}

QCoro::Task<ApiResult<SearchModel>> ApiService::createSnowball(const NewSnowball &snowball,
                                                               QByteArray idempotencyKey)
{
    co_return co_await startSearch(QStringLiteral("/search/%1/snowball").arg(snowball.parentId),
                                   snowball.toJson(), std::move(idempotencyKey));
}

// Path, body and key are taken by value because they are used again after the waits, when a
// caller's temporaries could be gone.
QCoro::Task<ApiResult<SearchModel>> ApiService::startSearch(QString path, Json body,
                                                            QByteArray idempotencyKey)
{
    if (idempotencyKey.isEmpty()) {
        idempotencyKey = newIdempotencyKey();
    }
    QPointer<ApiService> self(this);
    // Noted so that the repeat is not sent under another user's token if the session changes
    // meanwhile.
    const quint64 session = m_session;
    ApiResult<Json> answer = co_await postJson(path, body, idempotencyKey);
    // 409: a request with this key is still at work. Asked again after the wait, the
    // service answers with that request's outcome instead of starting another search.
    if (answer.statusCode == 409 && self && m_session == session) {
        const std::chrono::seconds wait = answer.retryAfter.value_or(std::chrono::seconds(1));
        // With no Retry-After the wait is one second. When the service asks for more than the
        // limit, the 409 goes straight back to the caller as a failure.
        if (wait <= longestRetryWait) {
            co_await waitAtLeast(wait);
            // Tested again because the wait itself leaves time for a sign-out or for the service's
            // destruction.
            if (self && m_session == session) {
                // Repeated once only, with the same key; a second 409 is returned as it is.
                answer = co_await postJson(path, body, idempotencyKey);
            }
        }
    }
    co_return typed<SearchModel>(
        answer, [](const Json &object) { return SearchModel::fromJson(objectMember(object, "search")); });
}

QCoro::Task<ApiResult<QList<SearchModel>>> ApiService::getSearches(const QString &status)
{
    // Only the first page is fetched, so searches older than the newest searchesPerPage do not
    // appear.
    QString path = QStringLiteral("/searches?page=1&per_page=%1&sort=newest").arg(searchesPerPage);
    if (!status.isEmpty()) {
        // Callers pass only the four status words, so nothing needs escaping.
        path += QStringLiteral("&status=") + status;
    }
    const ApiResult<Json> answer = co_await getJson(path);
    co_return typed<QList<SearchModel>>(
        answer, [](const Json &object) { return recordsIn<SearchModel>(object, "searches"); });
}

QCoro::Task<ApiResult<SearchStatus>> ApiService::getSearchStatus(qint64 searchId)
{
    const ApiResult<Json> answer = co_await getJson(QStringLiteral("/search/%1/status").arg(searchId));
    co_return typed<SearchStatus>(answer, &SearchStatus::fromJson);
}

QCoro::Task<ApiResult<QList<PaperModel>>> ApiService::getSearchResults(qint64 searchId, int page, int perPage)
{
    // The page size is forced into 1 to largestPage, so 0 asks for one paper; the page number is
    // sent as given.
    const ApiResult<Json> answer = co_await getJson(QStringLiteral("/search/%1/results?page=%2&per_page=%3")
                                                        .arg(searchId)
                                                        .arg(page)
                                                        .arg(std::clamp(perPage, 1, largestPage)));
    co_return typed<QList<PaperModel>>(answer, [](const Json &object) {
        const Json &papers = arrayMember(object, "papers");
        QList<PaperModel> list;
        list.reserve(qsizetype(papers.size()));
        for (const Json &paper : papers) {
            // Checked before fromJson so that the message names what was found. A single bad entry
            // fails the whole page.
            if (!paper.is_object()) {
                throw BadAnswer{QStringLiteral("a paper is %1, not an object").arg(jsonKindName(paper))};
            }
            list.append(PaperModel::fromJson(paper));
        }
        return list;
    });
}

QCoro::Task<ApiResult<PaperModel>> ApiService::setPaperScreening(qint64 searchId, qint64 paperId,
                                                                 const std::optional<QString> &decision,
                                                                 const std::optional<QString> &reason)
{
    // Both members are always present, with null for a missing value, unlike updateProfile, which
    // leaves absent fields out. A list of pairs that each start with a string becomes a JSON
    // object.
    const Json body{{"decision", decision ? jsonText(*decision) : Json(nullptr)},
                    {"reason", reason ? jsonText(*reason) : Json(nullptr)}};
    const ApiResult<Json> answer
        = co_await putJson(QStringLiteral("/search/%1/papers/%2/screening").arg(searchId).arg(paperId), body);
    co_return typed<PaperModel>(
        answer, [](const Json &object) { return PaperModel::fromJson(objectMember(object, "paper")); });
}

QCoro::Task<ApiResult<PrismaModel>> ApiService::getPrisma(qint64 searchId)
{
    const ApiResult<Json> answer = co_await getJson(QStringLiteral("/search/%1/prisma").arg(searchId));
    co_return typed<PrismaModel>(answer, &PrismaModel::fromJson);
}

namespace {
// Shared by the four calls below that answer with the changed search under "search".
ApiResult<SearchModel> searchAnswer(const ApiResult<Json> &answer)
{
    return typed<SearchModel>(
        answer, [](const Json &object) { return SearchModel::fromJson(objectMember(object, "search")); });
}
} // namespace

QCoro::Task<ApiResult<SearchModel>> ApiService::setSearchAlert(qint64 searchId, int everyDays)
{
    Json body = Json::object();
    body["every_days"] = everyDays;
    const ApiResult<Json> answer = co_await putJson(QStringLiteral("/search/%1/alert").arg(searchId), body);
    co_return searchAnswer(answer);
}

QCoro::Task<ApiResult<SearchModel>> ApiService::deleteSearchAlert(qint64 searchId)
{
    const ApiResult<Json> answer = co_await deleteJson(QStringLiteral("/search/%1/alert").arg(searchId));
    co_return searchAnswer(answer);
}

QCoro::Task<ApiResult<SearchModel>> ApiService::refreshSearch(qint64 searchId)
{
    // The empty object serves as the body, since sendJson would send a request without one as a
    // DELETE.
    const ApiResult<Json> answer
        = co_await postJson(QStringLiteral("/search/%1/refresh").arg(searchId), Json::object());
    co_return searchAnswer(answer);
}

QCoro::Task<ApiResult<SearchModel>> ApiService::markSearchSeen(qint64 searchId)
{
    const ApiResult<Json> answer
        = co_await postJson(QStringLiteral("/search/%1/seen").arg(searchId), Json::object());
    co_return searchAnswer(answer);
}

QCoro::Task<ApiResult<NoPayload>> ApiService::deleteSearch(qint64 searchId)
{
    const ApiResult<Json> answer = co_await deleteJson(QStringLiteral("/search/%1").arg(searchId));
    // As with changePassword, success is told by the status alone and brings no data.
    co_return typed<NoPayload>(answer, [](const Json &) { return std::optional<NoPayload>(); });
}

QCoro::Task<ApiResult<OverviewModel>> ApiService::getSearchOverview(qint64 searchId)
{
    const ApiResult<Json> answer = co_await getJson(QStringLiteral("/search/%1/overview").arg(searchId));
    co_return typed<OverviewModel>(answer, &OverviewModel::fromJson);
}

QCoro::Task<ApiResult<QList<SourceModel>>> ApiService::getSources()
{
    const ApiResult<Json> answer = co_await getJson(QStringLiteral("/sources"));
    // A list without entries is a success with an empty list, while a missing "sources" member is
    // a failure.
    co_return typed<QList<SourceModel>>(
        answer, [](const Json &object) { return recordsIn<SourceModel>(object, "sources"); });
}
