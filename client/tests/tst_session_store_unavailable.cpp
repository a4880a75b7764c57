/*
 * Takes one session from start-up through sign-in and a profile request to logout while the token
 * store fails, checking both the session state and the log. Nothing here disables the store, so
 * the program has to run where no Secret Service answers. A message handler installed before the
 * test copies log lines into g_messages, which is not cleared in between, so the later count
 * includes the start-up line.
 */
#include "services/api_service.h"
#include "services/secure_store.h"
#include "stub_service.h"
#include "test_support.h"

#include <QTest>

using Answer = StubService::Answer;

namespace {
QStringList g_messages;
QtMessageHandler g_previous = nullptr;

void capture(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // The category goes into the text so that filter() can find store lines by it. Passing
    // category and message in one arg() call keeps a "%1" inside the message from being
    // substituted.
    g_messages << QStringLiteral("%1 %2: %3").arg(int(type)).arg(QLatin1String(context.category), message);
    g_previous(type, context, message);
}
} // namespace

// Without any Secret Service the session still works for the run: start-up completes
// signed out, sign-in holds its token in memory, and each store failure is one log line
// that never holds the token.
class TestSessionStoreUnavailable : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { g_previous = qInstallMessageHandler(capture); }
    void cleanupTestCase() { qInstallMessageHandler(g_previous); }

    void sessionWorksWithoutStore();
};

void TestSessionStoreUnavailable::sessionWorksWithoutStore()
{
    StubService stub;
    QVERIFY(stub.start());
    const QString token = QStringLiteral("s3cr3t-token-value");
    stub.route("POST", "/api/v1/auth/login",
               Answer::json(200, R"({"token":")" + token.toUtf8() + R"(","user":{"email":"a@b.c"}})"));
    stub.route("GET", "/api/v1/user/profile", Answer::json(200, R"({"user":{}})"));

    auto *store = new SecureStore(QStringLiteral("quillory-test-unavailable"));
    store->timeout = std::chrono::seconds(5);
    ApiService api(stub.apiUrl(), store);

    await(api.init());
    QVERIFY(!api.isAuthenticated());
    QVERIFY(stub.requests.isEmpty());
    QStringList storeLines = g_messages.filter(QStringLiteral("quillory.store"));
    QCOMPARE(storeLines.size(), 1);
    QVERIFY2(storeLines.at(0).contains(QLatin1String("starting signed out")), qPrintable(storeLines.at(0)));

    const ApiResult<UserModel> signIn = await(api.login(QStringLiteral("a@b.c"), QStringLiteral("pw1234")));
    QVERIFY(signIn.isSuccess());
    QVERIFY(api.isAuthenticated());
    // The store could not keep the token, so the header on this request shows that it came from
    // memory.
    await(api.getProfile());
    QCOMPARE(stub.requests.last().header("Authorization"), "Bearer " + token.toUtf8());

    await(api.logout());
    QVERIFY(!api.isAuthenticated());

    storeLines = g_messages.filter(QStringLiteral("quillory.store"));
    QCOMPARE(storeLines.size(), 3); // read, write and delete each failed once
    for (const QString &line : storeLines) {
        QVERIFY2(!line.contains(token), qPrintable(line));
        QVERIFY2(!line.contains(QLatin1Char('\n')), qPrintable(line));
    }
}

QTEST_GUILESS_MAIN(TestSessionStoreUnavailable)
#include "tst_session_store_unavailable.moc"
