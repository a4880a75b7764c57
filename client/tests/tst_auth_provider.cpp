/*
 * Drives an AuthProvider through an ApiService pointed at a local StubService, and checks what a
 * screen would see after sign-in, registration, profile, password and logout calls. A test first
 * tells the stub what to answer, by queue or by route, then awaits the call and compares the
 * result, the flags, the error text and the number of changed signals. The later tests add a
 * SearchProvider on the same ApiService, because the end of a session must also empty its list and
 * stop its poll. The stub, service and provider are built anew for each test row, so no account
 * carries over through them.
 */
#include "providers/auth_provider.h"
#include "providers/search_provider.h"
#include "services/api_service.h"
#include "services/secure_store.h"
#include "stub_service.h"
#include "test_support.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using Answer = StubService::Answer;
using namespace std::chrono_literals;

namespace {
QByteArray signedIn(const char *token, const char *email, const char *referralCode)
{
    // The leading QByteArray makes each + an append; two plain char pointers could not be added.
    return QByteArray(R"({"token":")") + token + R"(","user":{"email":")" + email + R"(","referral_code":")"
        + referralCode + R"("}})";
}
} // namespace

// The account state: flags, error text, the user record and how often it notifies.
class TestAuthProvider : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls init before and cleanup after each data row, not just once per test function.
    void init();
    void cleanup();

    // Qt Test pairs slots by name: the _data slot fills the rows and the slot without the suffix
    // runs once for each.
    void signInNotifiesTwice_data();
    void signInNotifiesTwice();
    void failedSignInKeepsEarlierUser();
    void profileAndPassword_data();
    void profileAndPassword();
    void logoutKeepsError();
    void clearErrorAlwaysNotifies();
    void unreadableAnswerClearsLoading();
    void nextUserSeesNothingOfTheLast();
    void refusedTokenEndsTheSession_data();
    void refusedTokenEndsTheSession();

private:
    // Owned by the test object as parent, but cleanup deletes them earlier. Deleting a QObject
    // takes it out of its parent's list, so nothing is freed twice.
    StubService *m_stub = nullptr;
    ApiService *m_api = nullptr;
    AuthProvider *m_auth = nullptr;
};

void TestAuthProvider::init()
{
    // Each object takes the one before it: the service needs the stub's URL and the provider needs
    // the service.
    m_stub = new StubService(this);
    QVERIFY(m_stub->start());
    m_api = new ApiService(m_stub->apiUrl(), nullptr, this);
    m_auth = new AuthProvider(m_api, this);
}

void TestAuthProvider::cleanup()
{
    // Reverse order of creation, so that the provider goes before the service it was given, and
    // the service before the stub.
    delete m_auth;
    delete m_api;
    delete m_stub;
}

void TestAuthProvider::signInNotifiesTwice_data()
{
    // Chooses registerUser over login; both must behave alike, with 201 as good as 200. An empty
    // error column means that no error is expected.
    QTest::addColumn<bool>("registration");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QString>("error");
    QTest::newRow("sign-in accepted")
        << false << 200 << QByteArray(R"({"token":"t","user":{"email":"a@b.c"}})") << true << "";
    QTest::newRow("sign-in refused") << false << 401 << QByteArray(R"({"error":"Invalid email or password"})")
                                     << false << "Invalid email or password";
    QTest::newRow("registration accepted")
        << true << 201 << QByteArray(R"({"token":"t","user":{"email":"a@b.c"}})") << true << "";
    QTest::newRow("registration refused")
        << true << 409 << QByteArray(R"({"error":"Email already registered"})") << false
        << "Email already registered";
}

// Counts the notifications and also samples the busy flag inside each one, since a count of two
// alone would not show that the first reports busy and the second idle.
void TestAuthProvider::signInNotifiesTwice()
{
    QFETCH(bool, registration);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, answer);
    QFETCH(QString, error);
    m_stub->enqueue(Answer::json(status, body));

    QSignalSpy spy(m_auth, &AuthProvider::changed);
    QList<bool> loadingSeen;
    connect(m_auth, &AuthProvider::changed, this, [&] { loadingSeen << m_auth->isLoading(); });
    const QString email = QStringLiteral("a@b.c");
    const QString password = QStringLiteral("secret1");
    const bool got
        = registration ? await(m_auth->registerUser(email, password)) : await(m_auth->login(email, password));
    QCOMPARE(got, answer);
    QCOMPARE(spy.count(), 2);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    QCOMPARE(loadingSeen, (QList<bool>{true, false}));
    QVERIFY(!m_auth->isLoading());
    QCOMPARE(m_auth->hasUser(), answer);
    // An absent error becomes empty text here, which alone could hide an error with no text; the
    // hasError check below tells the two apart.
    QCOMPARE(m_auth->error().value_or(QString()), error);
    QCOMPARE(m_auth->hasError(), !answer);
}

// A refused sign-in leaves the earlier account in place and sets only the error. The 401 body is
// an empty object, so the text falls back to "Request failed".
void TestAuthProvider::failedSignInKeepsEarlierUser()
{
    m_stub->enqueue(Answer::json(200, R"({"token":"t","user":{"email":"first@b.c"}})"));
    QVERIFY(await(m_auth->login(QStringLiteral("first@b.c"), QStringLiteral("secret1"))));
    m_stub->enqueue(Answer::json(401, "{}"));
    QVERIFY(!await(m_auth->login(QStringLiteral("other@b.c"), QStringLiteral("nope"))));
    QCOMPARE(m_auth->user()->email, QStringLiteral("first@b.c"));
    QCOMPARE(m_auth->error(), QStringLiteral("Request failed"));
}

void TestAuthProvider::profileAndPassword_data()
{
    QTest::addColumn<int>("call"); // 0 profile (language only), 1 password
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QString>("error");
    QTest::newRow("profile saved") << 0 << 200
                                   << QByteArray(R"({"user":{"email":"a@b.c","preferred_language":"fr"}})")
                                   << true << "";
    QTest::newRow("profile refused") << 0 << 400 << QByteArray(R"({"error":"Unknown language"})") << false
                                     << "Unknown language";
    QTest::newRow("password changed") << 1 << 200 << QByteArray(R"({"message":"ok"})") << true << "";
    QTest::newRow("password refused")
        << 1 << 400 << QByteArray(R"({"error":"Current password is incorrect"})") << false
        << "Current password is incorrect";
}

// Neither operation touches the busy flag, and each notifies exactly once.
void TestAuthProvider::profileAndPassword()
{
    QFETCH(int, call);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, answer);
    QFETCH(QString, error);

    m_stub->enqueue(Answer::json(200, R"({"token":"t","user":{"email":"a@b.c","preferred_language":"en"}})"));
    QVERIFY(await(m_auth->login(QStringLiteral("a@b.c"), QStringLiteral("secret1"))));
    // Done before the spy exists, because clearError notifies too and would spoil the count of
    // one.
    m_auth->clearError();

    m_stub->enqueue(Answer::json(status, body));
    QSignalSpy spy(m_auth, &AuthProvider::changed);
    const bool got = call == 0
        ? await(m_auth->updateProfile(std::nullopt, QStringLiteral("fr")))
        : await(m_auth->changePassword(QStringLiteral("old1"), QStringLiteral("new1")));
    QCOMPARE(got, answer);
    QCOMPARE(spy.count(), 1);
    QVERIFY(!m_auth->isLoading());
    QCOMPARE(m_auth->error().value_or(QString()), error);
    // Only an accepted profile change brings a record with "fr". A refused one, and both password
    // rows, must leave the "en" from sign-in.
    const QString language = call == 0 && answer ? QStringLiteral("fr") : QStringLiteral("en");
    QCOMPARE(m_auth->user()->preferredLanguage, language);
    if (call == 0) {
        // The name was passed as nullopt, so its key must be left out of the request, not sent as
        // null.
        QCOMPARE(m_stub->requests.last().body, QByteArray(R"({"preferred_language":"fr"})"));
    }
}

// Signing out drops the user and the token but keeps the text of the failed password change, with
// a single notification. An empty user object is enough for the sign-in to succeed.
void TestAuthProvider::logoutKeepsError()
{
    m_stub->enqueue(Answer::json(200, R"({"token":"t","user":{}})"));
    QVERIFY(await(m_auth->login(QStringLiteral("a@b.c"), QStringLiteral("secret1"))));
    m_stub->enqueue(Answer::json(400, R"({"error":"Too short"})"));
    await(m_auth->changePassword(QStringLiteral("a"), QStringLiteral("b")));

    QSignalSpy spy(m_auth, &AuthProvider::changed);
    await(m_auth->logout());
    QCOMPARE(spy.count(), 1);
    QVERIFY(!m_auth->hasUser());
    QCOMPARE(m_auth->error(), QStringLiteral("Too short"));
    QVERIFY(!m_api->isAuthenticated());
}

// Notifies on both calls although there is no error to clear at either.
void TestAuthProvider::clearErrorAlwaysNotifies()
{
    QSignalSpy spy(m_auth, &AuthProvider::changed);
    m_auth->clearError();
    m_auth->clearError();
    QCOMPARE(spy.count(), 2);
    QVERIFY(!m_auth->hasError());
}

// The id is text where the record demands an integer, so a 200 answer still fails the sign-in. The
// token that came with it must not be kept either, and the busy flag must fall.
void TestAuthProvider::unreadableAnswerClearsLoading()
{
    m_stub->enqueue(Answer::json(200, R"({"token":"t","user":{"id":"x"}})"));
    QVERIFY(!await(m_auth->login(QStringLiteral("a@b.c"), QStringLiteral("secret1"))));
    QVERIFY(!m_auth->isLoading());
    QVERIFY(!m_auth->hasUser());
    QVERIFY(m_auth->error()->startsWith(QStringLiteral("The service's answer could not be read")));
    QVERIFY(!m_api->isAuthenticated());
}

// A signs out and B signs in while A's profile change is still unanswered: B must never
// be shown A's record, lists or running poll, also when B's own first list fails.
void TestAuthProvider::nextUserSeesNothingOfTheLast()
{
    // Shares the ApiService with the provider, and as a local it is destroyed before cleanup
    // deletes that service.
    SearchProvider searches(m_api);
    searches.pollInterval = 50ms;
    m_stub->route("POST", "/api/v1/auth/login", Answer::json(200, signedIn("a-token", "a@x.org", "A-CODE")));
    QVERIFY(await(m_auth->login(QStringLiteral("a@x.org"), QStringLiteral("secret1"))));
    // A search still "processing" is what makes loadSearches start the poll.
    m_stub->route(
        "GET", "/api/v1/searches",
        Answer::json(200, R"({"searches":[{"id":1,"search_query":"A's topic","status":"processing"}]})"));
    m_stub->route("GET", "/api/v1/search/1/status", Answer::json(200, R"({"status":"processing"})"));
    await(searches.loadSearches());
    QVERIFY(searches.isPolling());
    // The stub takes the request but leaves it unanswered until release is called.
    m_stub->route("PUT", "/api/v1/user/profile", Answer::held());
    QCoro::Task<bool> rename = m_auth->updateProfile(QStringLiteral("Alice"), std::nullopt);
    // Waits until the request has reached the stub, so it surely left under A's session before the
    // sign-out below.
    QTRY_COMPARE(m_stub->heldCount(), 1);

    await(m_auth->logout());
    QVERIFY(!m_auth->hasUser());
    QVERIFY(searches.searches().isEmpty());
    QVERIFY(!searches.isPolling());

    m_stub->route("POST", "/api/v1/auth/login", Answer::json(200, signedIn("b-token", "b@x.org", "B-CODE")));
    QVERIFY(await(m_auth->login(QStringLiteral("b@x.org"), QStringLiteral("secret2"))));
    // A late success for A, with A's record in it. The pending task must yield false and B's
    // record must stay as it is.
    QVERIFY(m_stub->release(
        Answer::json(200, R"({"user":{"email":"a@x.org","username":"Alice","referral_code":"A-CODE"}})")));
    QVERIFY(!await(std::move(rename)));
    // With a failed first load nothing new overwrites the list, so leftovers of A would show here.
    m_stub->route("GET", "/api/v1/searches", Answer::json(500, R"({"error":"Database error"})"));
    await(searches.loadSearches());

    QCOMPARE(m_auth->user()->email, QStringLiteral("b@x.org"));
    QCOMPARE(m_auth->user()->referralCode, QStringLiteral("B-CODE"));
    QVERIFY(searches.searches().isEmpty());
    QCOMPARE(searches.error(), QStringLiteral("Database error"));
    // A poll or reload sent after the sign-out, without a token, would be caught here; sign-in is
    // the one call exempt.
    for (const StubService::Request &request : std::as_const(m_stub->requests)) {
        if (request.path() != "/api/v1/auth/login") {
            QVERIFY2(request.hasHeader("Authorization"), request.target.constData());
        }
    }
}

void TestAuthProvider::refusedTokenEndsTheSession_data()
{
    QTest::addColumn<QByteArray>("refused"); // the request answered 401
    QTest::newRow("status poll") << QByteArray("GET /api/v1/search/1/status");
    QTest::newRow("profile change") << QByteArray("PUT /api/v1/user/profile");
    QTest::newRow("archive download") << QByteArray("GET /api/v1/search/1/download");
}

// Whatever call the service refuses the token for, the client signs out as a refused
// token at start does, and says why.
void TestAuthProvider::refusedTokenEndsTheSession()
{
    QFETCH(QByteArray, refused);
    // Takes the place of the user's documents folder for the download row and is removed when the
    // test ends.
    QTemporaryDir documents;
    m_api->documentsFolder = documents.path();
    SearchProvider searches(m_api);
    searches.pollInterval = 50ms;
    m_stub->route("POST", "/api/v1/auth/login", Answer::json(200, signedIn("a-token", "a@x.org", "A-CODE")));
    QVERIFY(await(m_auth->login(QStringLiteral("a@x.org"), QStringLiteral("secret1"))));
    m_stub->route("GET", "/api/v1/searches",
                  Answer::json(200, R"({"searches":[{"id":1,"search_query":"q","status":"processing"}]})"));
    // Splits "GET /api/v1/search/1/status" into the method and path that route expects.
    const QList<QByteArray> call = refused.split(' ');
    m_stub->route(call.at(0), call.at(1), Answer::json(401, R"({"error":"Invalid or expired token"})"));
    // Set up before the list is loaded, because the poll that follows may be refused at any time
    // from then on.
    QSignalSpy signedOut(m_auth, &AuthProvider::signedOut);
    await(searches.loadSearches());

    // The status poll row matches neither branch: the poll started by loadSearches runs into the
    // 401 by itself.
    if (refused.contains("/profile")) {
        QVERIFY(!await(m_auth->updateProfile(QStringLiteral("Alice"), std::nullopt)));
    } else if (refused.contains("/download")) {
        QVERIFY(!await(searches.downloadResults(1)));
    }
    // Keeps the event loop running until the signal arrives, which the timer-driven poll row
    // depends on.
    QTRY_COMPARE(signedOut.count(), 1);
    QVERIFY(!m_api->isAuthenticated());
    QVERIFY(!m_auth->hasUser());
    QCOMPARE(m_auth->error(), QStringLiteral("Your session has ended. Please sign in again."));
    QVERIFY(searches.searches().isEmpty());
    QVERIFY(!searches.isPolling());
    SecureStore store(QStringLiteral("quillory"));
    const SecureStore::ReadOutcome stored = await(store.read(QStringLiteral("auth_token")));
    // No error and no value together mean that the store could be read and holds no token; a
    // failed read would otherwise pass for an erased one.
    QCOMPARE(stored.error, std::nullopt);
    QCOMPARE(stored.value, std::nullopt);
}

// Runs with an event loop but no GUI. The moc include after it is needed because the Q_OBJECT
// class is defined in this source file.
QTEST_GUILESS_MAIN(TestAuthProvider)
#include "tst_auth_provider.moc"
