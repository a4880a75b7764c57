/*
 * Checks the account calls of ApiService from both ends: the bytes that reach the stub, and the
 * result and stored token that come back. For each test and data row, init builds a new stub, a
 * store under a name of its own and the service on top of them, and cleanup takes them down. A
 * test first scripts its answers, then awaits the call on a nested event loop, and only then
 * compares. Queued answers are used up in the order of the requests, so they must be queued in
 * that order.
 */
#include "services/api_service.h"
#include "services/secure_store.h"
#include "stub_service.h"
#include "test_support.h"

#include <QTest>
#include <QUuid>

using Answer = StubService::Answer;

namespace {
// Spliced into larger answers by joining strings, so it has to stay one complete JSON object.
const QByteArray kUser = R"({"id":3,"email":"ada@lovelace.org","username":"ada"})";
}

// Account endpoints against a scripted service, with the token kept in a real Secret Service.
class TestAccountEndpoints : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void requestBodies_data();
    void requestBodies();
    void signInKeepsToken();
    void refusedSignInKeepsEarlierToken();
    void unreadableSignIn_data();
    void unreadableSignIn();
    void typedAnswers_data();
    void typedAnswers();
    void statsPassThrough();

private:
    // Reads the token from the store itself, so a test can tell what was kept there from what the
    // service merely remembers.
    std::optional<QString> storedToken();

    StubService *m_stub = nullptr;
    SecureStore *m_store = nullptr; // owned by m_api
    ApiService *m_api = nullptr;
    QString m_service;
};

void TestAccountEndpoints::init()
{
    m_stub = new StubService(this);
    QVERIFY(m_stub->start());
    // A random name for each test and data row, so that no row finds a token left behind by
    // another one or by an earlier run.
    m_service = QStringLiteral("quillory-test-") + QUuid::createUuid().toString(QUuid::Id128);
    m_store = new SecureStore(m_service);
    m_api = new ApiService(m_stub->apiUrl(), m_store, this);
}

void TestAccountEndpoints::cleanup()
{
    // The Secret Service outlives the process, so the entry has to be removed by hand. This must
    // come before m_api is deleted, because m_store goes with it. It also runs after tests that
    // stored nothing.
    await(m_store->remove(QStringLiteral("auth_token")));
    delete m_api;
    delete m_stub;
}

std::optional<QString> TestAccountEndpoints::storedToken()
{
    const SecureStore::ReadOutcome outcome = await(m_store->read(QStringLiteral("auth_token")));
    // The warning puts a failed read in the log; the value is handed back either way.
    if (outcome.error) {
        qWarning("store read failed: %s", qPrintable(*outcome.error));
    }
    return outcome.value;
}

void TestAccountEndpoints::requestBodies_data()
{
    // Selects the case in the switch of requestBodies, so the numbers in both places have to
    // agree.
    QTest::addColumn<int>("call");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("body");

    // Bodies are compared byte for byte, so the order of the keys and the lack of spaces between
    // them count too. The blanks and capitals in the values show that the client sends what was
    // typed without trimming or lowering it.
    QTest::newRow("login") << 0 << QByteArray("POST") << QByteArray("/api/v1/auth/login")
                           << QByteArray(R"({"email":" Ada@X.org ","password":" pa ss "})");
    QTest::newRow("register without code") << 1 << QByteArray("POST") << QByteArray("/api/v1/auth/register")
                                           << QByteArray(R"({"email":" Ada@X.org ","password":" pa ss "})");
    // A code that is given but empty is sent as an empty text, while the row above, with no code
    // at all, expects the key to be missing.
    QTest::newRow("register with empty code")
        << 2 << QByteArray("POST") << QByteArray("/api/v1/auth/register")
        << QByteArray(R"({"email":" Ada@X.org ","password":" pa ss ","referral_code":""})");
    QTest::newRow("profile: username only") << 3 << QByteArray("PUT") << QByteArray("/api/v1/user/profile")
                                            << QByteArray(R"({"username":"ada"})");
    QTest::newRow("profile: language only") << 4 << QByteArray("PUT") << QByteArray("/api/v1/user/profile")
                                            << QByteArray(R"({"preferred_language":"de"})");
    QTest::newRow("profile: both") << 5 << QByteArray("PUT") << QByteArray("/api/v1/user/profile")
                                   << QByteArray(R"({"username":"ada","preferred_language":"de"})");
    // With nothing to change the request is still sent, with an empty object as its body.
    QTest::newRow("profile: neither")
        << 6 << QByteArray("PUT") << QByteArray("/api/v1/user/profile") << QByteArray("{}");
    QTest::newRow("change password") << 7 << QByteArray("POST") << QByteArray("/api/v1/user/change-password")
                                     << QByteArray(R"({"current_password":"old ","new_password":" new"})");
}

void TestAccountEndpoints::requestBodies()
{
    QFETCH(int, call);
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, body);
    // A refusal is enough here, since the results are dropped and just the request is looked at.
    // It also means that no sign-in succeeds and leaves a token.
    m_stub->enqueue(Answer::json(400, R"({"error":"no"})"));

    const QString email = QStringLiteral(" Ada@X.org ");
    const QString password = QStringLiteral(" pa ss ");
    switch (call) {
    case 0: await(m_api->login(email, password)); break;
    case 1: await(m_api->registerUser(email, password)); break;
    case 2: await(m_api->registerUser(email, password, QString())); break;
    case 3: await(m_api->updateProfile(QStringLiteral("ada"), std::nullopt)); break;
    case 4: await(m_api->updateProfile(std::nullopt, QStringLiteral("de"))); break;
    case 5: await(m_api->updateProfile(QStringLiteral("ada"), QStringLiteral("de"))); break;
    case 6: await(m_api->updateProfile(std::nullopt, std::nullopt)); break;
    case 7: await(m_api->changePassword(QStringLiteral("old "), QStringLiteral(" new"))); break;
    }
    // Exactly one request: a retry or a follow-up call would fail here. The check also guards the
    // at(0) below.
    QCOMPARE(m_stub->requests.size(), 1);
    QCOMPARE(m_stub->requests.at(0).method, method);
    QCOMPARE(m_stub->requests.at(0).target, path);
    QCOMPARE(m_stub->requests.at(0).body, body);
}

void TestAccountEndpoints::signInKeepsToken()
{
    // The 201 shows that success is not tied to status 200. The profile route is there for the
    // second call, which proves that the new token is really sent.
    m_stub->route("POST", "/api/v1/auth/register",
                  Answer::json(201, R"({"token":"t-1","user":)" + kUser + "}"));
    m_stub->route("GET", "/api/v1/user/profile", Answer::json(200, R"({"user":)" + kUser + "}"));

    const ApiResult<UserModel> result
        = await(m_api->registerUser(QStringLiteral("ada@lovelace.org"), QStringLiteral("secret1")));
    QVERIFY(result.isSuccess());
    QCOMPARE(result.statusCode, 201);
    QCOMPARE(result.data->id, 3);
    QCOMPARE(result.data->displayName(), QStringLiteral("ada"));
    QVERIFY(m_api->isAuthenticated());
    QCOMPARE(storedToken(), QStringLiteral("t-1"));

    const ApiResult<UserModel> profile = await(m_api->getProfile());
    QVERIFY(profile.isSuccess());
    QCOMPARE(profile.data->email, QStringLiteral("ada@lovelace.org"));
    QCOMPARE(m_stub->requests.last().header("Authorization"), QByteArray("Bearer t-1"));
}

void TestAccountEndpoints::refusedSignInKeepsEarlierToken()
{
    // An empty user object is accepted, whereas unreadableSignIn_data shows that an answer without
    // "user" fails.
    m_stub->enqueue(Answer::json(200, R"({"token":"first","user":{}})"));
    QVERIFY(await(m_api->login(QStringLiteral("a@b.c"), QStringLiteral("right1"))).isSuccess());

    m_stub->enqueue(Answer::json(401, R"({"error":"Invalid email or password"})"));
    const ApiResult<UserModel> refused
        = await(m_api->login(QStringLiteral("a@b.c"), QStringLiteral("wrong")));
    QCOMPARE(refused.statusCode, 401);
    QCOMPARE(refused.error, QStringLiteral("Invalid email or password"));
    QVERIFY(m_api->isAuthenticated());
    QCOMPARE(storedToken(), QStringLiteral("first"));
    // The last request is the refused sign-in itself, so it went out with the earlier token, and
    // the 401 did not clear that token.
    QCOMPARE(m_stub->requests.last().header("Authorization"), QByteArray("Bearer first"));
}

// A 2xx sign-in answer that cannot be read in full fails and keeps no token at all.
void TestAccountEndpoints::unreadableSignIn_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("error");
    // Messages are compared whole, so a change of wording in the client has to be repeated here.
    const QString prefix = QStringLiteral("The service's answer could not be read: ");
    QTest::newRow("no token") << QByteArray(R"({"user":{}})") << prefix + "it has no \"token\".";
    QTest::newRow("token not text") << QByteArray(R"({"token":12,"user":{}})")
                                    << prefix + "\"token\" should be text, not an integer.";
    QTest::newRow("empty token") << QByteArray(R"({"token":"","user":{}})") << prefix + "\"token\" is empty.";
    // The token is good in this row and the two after it, yet it must not be kept: the user part
    // has to be read before anything is stored.
    QTest::newRow("no user") << QByteArray(R"({"token":"t"})") << prefix + "it has no \"user\".";
    QTest::newRow("user not object") << QByteArray(R"({"token":"t","user":[]})")
                                     << prefix + "\"user\" should be an object, not an array.";
    QTest::newRow("user record unreadable")
        << QByteArray(R"({"token":"t","user":{"id":"5"}})")
        << prefix + "\"id\" of the user record should be an integer, not text.";
}

void TestAccountEndpoints::unreadableSignIn()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, error);
    m_stub->enqueue(Answer::json(200, body));
    const ApiResult<UserModel> result
        = await(m_api->login(QStringLiteral("a@b.c"), QStringLiteral("pw1234")));
    QVERIFY(!result.isSuccess());
    // The status stays 200 although the call failed, so callers have to ask isSuccess() and not
    // judge by the status.
    QCOMPARE(result.statusCode, 200);
    QCOMPARE(result.error, error);
    QVERIFY(!result.data);
    QVERIFY(!m_api->isAuthenticated());
    QCOMPARE(storedToken(), std::nullopt);
}

void TestAccountEndpoints::typedAnswers_data()
{
    QTest::addColumn<int>("call");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("error"); // empty on success
    QTest::addColumn<QString>("payload");

    const QString prefix = QStringLiteral("The service's answer could not be read: ");
    // The payload is id, duration label and price for each plan, joined by a bar. Days 7 and 30
    // become "1 Week" and "1 Month", a whole-number price of 12 is shown as €12.00, and the second
    // plan has no currency and still gets the euro sign.
    QTest::newRow("plans in order")
        << 0 << 200
        << QByteArray(R"({"plans":[{"id":"1week","name":"Week","days":7,"price":4.99,"currency":"EUR"},)"
                      R"({"id":"1month","name":"Month","days":30,"price":12}]})")
        << ""
        << "1week:1 Week:€4.99|1month:1 Month:€12.00";
    // An empty list is a success that carries data, unlike the next row, where the missing key is
    // an error.
    QTest::newRow("no plans") << 0 << 200 << QByteArray(R"({"plans":[]})") << ""
                              << "";
    QTest::newRow("plans missing") << 0 << 200 << QByteArray("{}") << prefix + "it has no \"plans\"."
                                   << "";
    QTest::newRow("plans not array") << 0 << 200 << QByteArray(R"({"plans":{}})")
                                     << prefix + "\"plans\" should be an array, not an object."
                                     << "";
    // 30.0 is refused although its value is whole: the number has to be written as an integer.
    QTest::newRow("a plan unreadable")
        << 0 << 200 << QByteArray(R"({"plans":[{"days":30.0}]})")
        << prefix + "\"days\" of the plan record should be an integer, not a real number."
        << "";
    QTest::newRow("password changed") << 1 << 200 << QByteArray(R"({"message":"ok"})") << ""
                                      << "";
    QTest::newRow("wrong current password")
        << 1 << 400 << QByteArray(R"({"error":"Current password is incorrect"})")
        << "Current password is incorrect"
        << "";
    QTest::newRow("profile") << 2 << 200 << QByteArray(R"({"user":)" + kUser + "}") << ""
                             << "ada";
    QTest::newRow("profile without user")
        << 2 << 200 << QByteArray(R"({"profile":{}})") << prefix + "it has no \"user\"."
        << "";
    // The body has no "error" to quote, so the client falls back on a general text.
    QTest::newRow("profile refused") << 2 << 401 << QByteArray("{}") << "Request failed"
                                     << "";
}

void TestAccountEndpoints::typedAnswers()
{
    QFETCH(int, call);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, error);
    QFETCH(QString, payload);
    m_stub->enqueue(Answer::json(status, body));

    std::optional<QString> gotError;
    int gotStatus = -1;
    QString gotPayload;
    // Kept apart from the payload, because an empty list of plans and a failed call both leave the
    // payload empty.
    bool hasData = false;
    if (call == 0) {
        const auto r = await(m_api->getPlans());
        gotError = r.error;
        gotStatus = r.statusCode;
        hasData = r.data.has_value();
        QStringList parts;
        for (const PlanModel &plan : r.data.value_or(QList<PlanModel>())) {
            parts << plan.id + ':' + plan.durationLabel() + ':' + plan.priceFormatted();
        }
        gotPayload = parts.join('|');
        QCOMPARE(r.isSuccess(), error.isEmpty());
    } else if (call == 1) {
        const auto r = await(m_api->changePassword(QStringLiteral("a"), QStringLiteral("b")));
        gotError = r.error;
        gotStatus = r.statusCode;
        QVERIFY(!r.data); // no payload either way
        QCOMPARE(r.isSuccess(), error.isEmpty());
    } else {
        const auto r = await(m_api->getProfile());
        gotError = r.error;
        gotStatus = r.statusCode;
        hasData = r.data.has_value();
        gotPayload = r.data ? r.data->displayName() : QString();
        QCOMPARE(r.isSuccess(), error.isEmpty());
    }
    QCOMPARE(gotStatus, status);
    // No error and an empty error look the same in this comparison; the isSuccess() checks above
    // tell success from failure.
    QCOMPARE(gotError.value_or(QString()), error);
    // changePassword carries no data even when it succeeds, so this rule does not fit it.
    if (call != 1) {
        QCOMPARE(hasData, error.isEmpty());
    }
    QCOMPARE(gotPayload, payload);
}

void TestAccountEndpoints::statsPassThrough()
{
    const QByteArray body = R"({"total_searches":7,"completed_searches":3.0,"total_papers_found":"many"})";
    // Two answers for the two calls below: the object goes to the first, the array to the second.
    m_stub->enqueue(Answer::json(200, body));
    m_stub->enqueue(Answer::json(200, "[7, 3]"));
    const ApiResult<UserStats> result = await(m_api->getUserStats());
    QVERIFY(result.isSuccess());
    // Values come through as text in the form they were sent: 3.0 keeps its decimal, a text passes
    // where a number would be expected, and the fourth value, which the answer lacks, becomes "0".
    QCOMPARE(result.data->values, (QStringList{"7", "3.0", "many", "0"}));
    QCOMPARE(m_stub->requests.at(0).target, QByteArray("/api/v1/user/stats"));
    const ApiResult<UserStats> notAnObject = await(m_api->getUserStats());
    QVERIFY(!notAnObject.isSuccess());
    QCOMPARE(*notAnObject.error,
             QStringLiteral("The service's answer could not be read: it is an array, not a JSON object."));
}

// Runs without a GUI application but with an event loop, which await needs. The moc file is
// included after it because the Q_OBJECT class is declared in this source and not in a header.
QTEST_GUILESS_MAIN(TestAccountEndpoints)
#include "tst_account_endpoints.moc"
