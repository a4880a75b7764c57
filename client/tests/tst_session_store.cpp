/*
 * Runs ApiService against a local stub HTTP service and checks what becomes of the auth_token
 * entry at start-up, on logout and on sign-in. Tests that need an entry write it with
 * storeToken(), let a fresh ApiService act, and read the result back with storedToken(). The test
 * and the ApiService hold separate SecureStore objects that meet only through the service name in
 * m_service, so both must be given the same one. Requests the stub recorded show what was sent,
 * including whether a token went along.
 */
#include "services/api_service.h"
#include "services/secure_store.h"
#include "stub_service.h"
#include "test_support.h"

#include <QTcpServer>
#include <QTest>
#include <QUuid>

using Answer = StubService::Answer;

// Restoring, keeping and dropping the session token in a real Secret Service.
class TestSessionStore : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void noStoredEntryMakesNoRequest();
    void validTokenIsRestored();
    void rejectedTokenIsDeleted_data();
    void rejectedTokenIsDeleted();
    void logoutDropsHeaderAndEntry();
    void signInReplacesStoredToken();

private:
    void storeToken(const QString &token);
    std::optional<QString> storedToken();

    StubService *m_stub = nullptr;
    SecureStore *m_store = nullptr;
    QString m_service;
};

void TestSessionStore::init()
{
    m_stub = new StubService(this);
    QVERIFY(m_stub->start());
    // A fresh UUID gives each test function run its own service name, so entries from other tests,
    // parallel runs or a real session are not picked up.
    m_service = QStringLiteral("quillory-test-") + QUuid::createUuid().toString(QUuid::Id128);
    m_store = new SecureStore(m_service, this);
}

void TestSessionStore::cleanup()
{
    // The entry lives outside this process, so it is removed while the store still exists;
    // otherwise runs would leave entries behind.
    await(m_store->remove(QStringLiteral("auth_token")));
    delete m_store;
    delete m_stub;
}

void TestSessionStore::storeToken(const QString &token)
{
    QCOMPARE(await(m_store->write(QStringLiteral("auth_token"), token)), std::nullopt);
}

std::optional<QString> TestSessionStore::storedToken()
{
    const SecureStore::ReadOutcome outcome = await(m_store->read(QStringLiteral("auth_token")));
    // Callers get only the value, so this log line is the one trace of a failed read.
    if (outcome.error) {
        qWarning("store read failed: %s", qPrintable(*outcome.error));
    }
    return outcome.value;
}

void TestSessionStore::noStoredEntryMakesNoRequest()
{
    ApiService api(m_stub->apiUrl(), new SecureStore(m_service));
    await(api.init());
    QVERIFY(!api.isAuthenticated());
    QVERIFY(m_stub->requests.isEmpty());
}

void TestSessionStore::validTokenIsRestored()
{
    storeToken(QStringLiteral("kept token"));
    m_stub->route("GET", "/api/v1/user/profile", Answer::json(200, R"({"user":{"id":1}})"));

    ApiService api(m_stub->apiUrl(), new SecureStore(m_service));
    await(api.init());
    QVERIFY(api.isAuthenticated());
    QCOMPARE(m_stub->requests.size(), 1);
    QCOMPARE(m_stub->requests.at(0).header("Authorization"), QByteArray("Bearer kept token"));
    QCOMPARE(storedToken(), QStringLiteral("kept token"));
}

void TestSessionStore::rejectedTokenIsDeleted_data()
{
    QTest::addColumn<int>("answer"); // 0: 401, 1: service down, 2: not JSON, 3: unreadable user
    QTest::newRow("401") << 0;
    QTest::newRow("service not running") << 1;
    QTest::newRow("answer not JSON") << 2;
    QTest::newRow("user unreadable") << 3;
}

// Each row prepares a different failure, yet all must end alike: signed out and with the entry
// gone.
void TestSessionStore::rejectedTokenIsDeleted()
{
    QFETCH(int, answer);
    storeToken(QStringLiteral("stale"));

    QString apiUrl = m_stub->apiUrl();
    switch (answer) {
    case 0:
        m_stub->route("GET", "/api/v1/user/profile", Answer::json(401, R"({"error":"Invalid token"})"));
        break;
    case 1: {
        // Port 0 lets the system pick a free port. The server closes at the end of this block, so
        // a connection to that port is then refused.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        apiUrl = QStringLiteral("http://127.0.0.1:%1/api/v1").arg(closed.serverPort());
        break;
    }
    case 2: {
        Answer html = Answer::json(502, "<html>Bad gateway</html>");
        html.contentType = QByteArrayLiteral("text/html");
        m_stub->route("GET", "/api/v1/user/profile", html);
        break;
    }
    // Valid JSON with status 200, but the id is the string "1" where validTokenIsRestored()
    // answers with the number 1.
    case 3: m_stub->route("GET", "/api/v1/user/profile", Answer::json(200, R"({"user":{"id":"1"}})")); break;
    }

    ApiService api(apiUrl, new SecureStore(m_service));
    await(api.init());
    QVERIFY(!api.isAuthenticated());
    QCOMPARE(storedToken(), std::nullopt);

    // The next start goes straight to signed out without asking the service.
    const qsizetype before = m_stub->requests.size();
    // Uses the stub's address even in the row that pointed elsewhere, so an unwanted request would
    // be recorded and counted.
    ApiService next(m_stub->apiUrl(), new SecureStore(m_service));
    await(next.init());
    QVERIFY(!next.isAuthenticated());
    QCOMPARE(m_stub->requests.size(), before);
}

void TestSessionStore::logoutDropsHeaderAndEntry()
{
    storeToken(QStringLiteral("abc"));
    m_stub->route("GET", "/api/v1/user/profile", Answer::json(200, R"({"user":{}})"));
    ApiService api(m_stub->apiUrl(), new SecureStore(m_service));
    await(api.init());
    QVERIFY(api.isAuthenticated());

    await(api.logout());
    QVERIFY(!api.isAuthenticated());
    QCOMPARE(storedToken(), std::nullopt);
    await(api.getProfile());
    QVERIFY(!m_stub->requests.last().hasHeader("Authorization"));
    // Logging out only forgets the token; the service is not told.
    for (const auto &request : m_stub->requests) {
        QCOMPARE(request.path(), QByteArray("/api/v1/user/profile"));
    }
}

void TestSessionStore::signInReplacesStoredToken()
{
    storeToken(QStringLiteral("old"));
    m_stub->route("POST", "/api/v1/auth/login", Answer::json(200, R"({"token":"new","user":{}})"));
    // init() is not called here, so replacing the entry must work without the old token having
    // been restored first.
    ApiService api(m_stub->apiUrl(), new SecureStore(m_service));
    QVERIFY(await(api.login(QStringLiteral("a@b.c"), QStringLiteral("pw1234"))).isSuccess());
    QCOMPARE(storedToken(), QStringLiteral("new"));
}

QTEST_GUILESS_MAIN(TestSessionStore)
#include "tst_session_store.moc"
