/*
 * Checks the JSON layer of ApiService that the typed calls build on, mostly by sending a request
 * to a scripted stub and comparing the result or the recorded request. Status 0 marks the failures
 * that gave no readable answer, such as a lost connection, a time-out or a body that is not JSON;
 * an answer that parses keeps its HTTP status even when its shape is wrong. Answers are queued
 * before the requests that use them and are consumed in that order. The client has no token store
 * here, so tests that need a token set it directly.
 */
#include "services/api_service.h"
#include "stub_service.h"
#include "test_support.h"

#include <QStringEncoder>
#include <QTcpServer>
#include <QTest>
#include <QUuid>

using Answer = StubService::Answer;

// The JSON transport: outcomes, headers, body encoding and decoding, failures, time-out.
class TestApiTransport : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void outcome_data();
    void outcome();
    void decodesByCharset_data();
    void decodesByCharset();
    void headersWithoutToken();
    void headersWithToken();
    void postAndPutBodies();
    void uriKeepsQuery();
    void refusedConnection();
    void droppedConnection();
    void creationSafeToResend_data();
    void creationSafeToResend();
    void timeOut();
    void failureMessages_data();
    void failureMessages();
    void replyGoneWithItsClient();

private:
    // Writes the client's token field itself, which spares the test a sign-in; std::nullopt means
    // signed out.
    void setToken(const std::optional<QString> &token) { m_api->m_token = token; }

    StubService *m_stub = nullptr;
    ApiService *m_api = nullptr;
};

// Runs before each test row. The null store keeps these tests independent of a Secret Service.
void TestApiTransport::init()
{
    m_stub = new StubService(this);
    QVERIFY(m_stub->start());
    m_api = new ApiService(m_stub->apiUrl(), nullptr, this);
}

void TestApiTransport::cleanup()
{
    delete m_api;
    delete m_stub;
}

// The rows fall into three groups: answers taken as they are, bodies that cannot be decoded or
// parsed (status 0), and JSON of the wrong shape (status kept, with a message naming the problem).
void TestApiTransport::outcome_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("expectedStatus");
    QTest::addColumn<QString>("expectedError"); // "" for success; a trailing * means "starts with"

    const QByteArray json = "application/json";
    QTest::newRow("200 object") << 200 << json << QByteArray(R"({"a":1})") << 200 << "";
    // The status decides between success and failure; an "error" key in a 2xx answer is ordinary
    // data.
    QTest::newRow("2xx with an error key is success")
        << 201 << json << QByteArray(R"({"error":"ignored"})") << 201 << "";
    QTest::newRow("404 with error text")
        << 404 << json << QByteArray(R"({"error":"Search not found"})") << 404 << "Search not found";
    QTest::newRow("500 without error") << 500 << json << QByteArray("{}") << 500 << "Request failed";
    // A null "error" is treated like a missing one, whereas an object in its place, as in the last
    // row, is reported as unreadable.
    QTest::newRow("400 with null error")
        << 400 << json << QByteArray(R"({"error":null})") << 400 << "Request failed";
    // The body is not JSON, so even the 500 is lost and the result has status 0.
    QTest::newRow("500 html page") << 500 << QByteArray("text/html") << QByteArray("<html>oops</html>") << 0
                                   << "An unexpected error occurred: *";
    // An empty body does not parse as JSON either, so a 204 ends as a failure here.
    QTest::newRow("204 empty body") << 204 << json << QByteArray() << 0 << "An unexpected error occurred: *";
    QTest::newRow("200 not json") << 200 << json << QByteArray("OK") << 0
                                  << "An unexpected error occurred: *";
    // The byte 0xFF cannot occur in UTF-8. The answer is refused and not repaired with a
    // replacement character.
    QTest::newRow("invalid UTF-8") << 200 << json << QByteArray("{\"a\":\"\xff\"}") << 0
                                   << "An unexpected error occurred: *";
    // The body alone would parse; the unknown charset name is what makes the answer unreadable.
    QTest::newRow("unknown charset") << 200 << QByteArray("application/json; charset=x-klingon")
                                     << QByteArray("{}") << 0 << "An unexpected error occurred: *";
    // The array is valid JSON, so the status 200 is kept, but the transport accepts just an object
    // at the top level.
    QTest::newRow("200 array")
        << 200 << json << QByteArray("[1,2]") << 200
        << "The service's answer could not be read: it is an array, not a JSON object.";
    QTest::newRow("400 number")
        << 400 << json << QByteArray("42") << 400
        << "The service's answer could not be read: it is an integer, not a JSON object.";
    QTest::newRow("error not text")
        << 422 << json << QByteArray(R"({"error":{"field":"email"}})") << 422
        << "The service's answer could not be read: \"error\" should be text, not an object.";
}

void TestApiTransport::outcome()
{
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(int, expectedStatus);
    QFETCH(QString, expectedError);

    // Answer::json() presets the content type, so the row's own type has to be set afterwards.
    Answer answer = Answer::json(status, body);
    answer.contentType = contentType;
    m_stub->enqueue(answer);

    const ApiResult<Json> result = await(m_api->deleteJson(QStringLiteral("/search/1")));
    QCOMPARE(result.statusCode, expectedStatus);
    if (expectedError.isEmpty()) {
        QVERIFY(result.isSuccess());
        QVERIFY(!result.error);
        // The dump must equal the body byte for byte, which is why the successful rows are written
        // without spaces.
        QCOMPARE(dumpJson(*result.data), body);
        return;
    }
    QVERIFY(!result.isSuccess());
    QVERIFY(!result.data);
    QVERIFY(result.error);
    // Only an answer that could not be read at all is a failure of the transport.
    QCOMPARE(result.failureKind, expectedStatus == 0 ? std::optional(Failure::Kind::Other) : std::nullopt);
    if (expectedError.endsWith(QLatin1Char('*'))) {
        // chopped(1) removes the "*" marker before the comparison.
        QVERIFY2(result.error->startsWith(expectedError.chopped(1)), qPrintable(*result.error));
        // The expected text with its "*" has 31 characters, so the error needs at least 32: the 30
        // of the fixed start and two or more of description.
        QVERIFY(result.error->size() > expectedError.size()); // the parser's description follows
    } else {
        QCOMPARE(*result.error, expectedError);
    }
}

// Each body is encoded to match its content type, so decoding it with another charset would fail
// or give a different text.
void TestApiTransport::decodesByCharset_data()
{
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");

    // The dash in this text does not exist in Latin-1, so the Latin-1 rows further down use a text
    // without it.
    const QString text = QStringLiteral("Gödel – naïve");
    auto utf16 = QStringEncoder(QStringEncoder::Utf16BE);
    QTest::newRow("json defaults to UTF-8")
        << QByteArray("application/json") << QByteArray(R"({"t":")") + text.toUtf8() + "\"}" << text;
    // Covers three spellings at once: a capital in the parameter name, quotes around the value and
    // an upper-case value.
    QTest::newRow("charset names UTF-8, quoted, upper case")
        << QByteArray("application/json; Charset=\"UTF-8\"")
        << QByteArray(R"({"t":")") + text.toUtf8() + "\"}" << text;
    QTest::newRow("charset names UTF-16BE")
        << QByteArray("application/json;charset=utf-16be")
        << QByteArray(utf16.encode(QStringLiteral("{\"t\":\"") + text + QStringLiteral("\"}"))) << text;
    const QString latin = QStringLiteral("Gödel naïve");
    // In Latin-1 "ö" is the single byte 0xF6, which is not valid UTF-8. This row therefore passes
    // only if the charset overrides the JSON default.
    QTest::newRow("charset names Latin-1") << QByteArray("application/json; charset=iso-8859-1")
                                           << QByteArray(R"({"t":")") + latin.toLatin1() + "\"}" << latin;
    // With no charset given, the default depends on the media type: UTF-8 for JSON, Latin-1 for
    // this one.
    QTest::newRow("other type defaults to Latin-1")
        << QByteArray("text/plain") << QByteArray(R"({"t":")") + latin.toLatin1() + "\"}" << latin;
}

void TestApiTransport::decodesByCharset()
{
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);
    Answer answer = Answer::json(200, body);
    answer.contentType = contentType;
    m_stub->enqueue(answer);

    const ApiResult<Json> result = await(m_api->getJson(QStringLiteral("/user/stats")));
    QVERIFY2(result.isSuccess(), qPrintable(result.error.value_or(QString())));
    // The JSON library holds text as UTF-8, and fromStdString() decodes it as such, so the
    // comparison is between Unicode strings.
    const QString got = QString::fromStdString((*result.data)["t"].get<std::string>());
    QCOMPARE(got, expected);
}

// Sends one request with each of the four verbs and compares the log in the same order.
// Content-Type is expected on GET and DELETE too, although they have no body.
void TestApiTransport::headersWithoutToken()
{
    for (int i = 0; i < 4; ++i) {
        m_stub->enqueue(Answer::json(200, "{}"));
    }
    await(m_api->getJson(QStringLiteral("/a")));
    await(m_api->postJson(QStringLiteral("/b"), Json::object()));
    await(m_api->putJson(QStringLiteral("/c"), Json::object()));
    await(m_api->deleteJson(QStringLiteral("/d")));

    QCOMPARE(m_stub->requests.size(), 4);
    const QList<QByteArray> methods{"GET", "POST", "PUT", "DELETE"};
    for (int i = 0; i < 4; ++i) {
        const auto &request = m_stub->requests.at(i);
        QCOMPARE(request.method, methods.at(i));
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(request.header("Accept"), QByteArray("application/json"));
        QVERIFY(!request.hasHeader("Authorization"));
    }
}

// The token is looked up for each request: after it is cleared, the next request on the same
// client has no Authorization header. Its unusual characters must arrive unescaped.
void TestApiTransport::headersWithToken()
{
    const QString token = QStringLiteral("tok.EN_with-odd~chars==");
    setToken(token);
    m_stub->enqueue(Answer::json(200, "{}"));
    await(m_api->getJson(QStringLiteral("/user/profile")));
    setToken(std::nullopt);
    m_stub->enqueue(Answer::json(200, "{}"));
    await(m_api->getJson(QStringLiteral("/user/profile")));

    QCOMPARE(m_stub->requests.size(), 2);
    QCOMPARE(m_stub->requests.at(0).header("Authorization"), "Bearer " + token.toUtf8());
    QVERIFY(!m_stub->requests.at(1).hasHeader("Authorization"));
}

void TestApiTransport::postAndPutBodies()
{
    // The keys are out of alphabetical order on purpose: they must be sent in the order they were
    // added, where a sorting JSON type would send alpha, mid, zeta.
    Json body = Json::object();
    body["zeta"] = "Ünïcode ✓";
    body["alpha"] = 1;
    body["mid"] = 2.5;
    m_stub->enqueue(Answer::json(200, "{}"));
    m_stub->enqueue(Answer::json(200, "{}"));
    await(m_api->postJson(QStringLiteral("/search"), body));
    await(m_api->putJson(QStringLiteral("/user/profile"), Json::object()));

    const QByteArray expected = QStringLiteral(R"({"zeta":"Ünïcode ✓","alpha":1,"mid":2.5})").toUtf8();
    QCOMPARE(m_stub->requests.at(0).body, expected);
    // Content-Length counts bytes, not characters: "Ü" and "ï" take two bytes each and the check
    // mark three, so the 40 characters make 44 bytes.
    QCOMPARE(m_stub->requests.at(0).header("Content-Length"), QByteArray::number(expected.size()));
    // An empty object is sent as "{}" and not as an empty body.
    QCOMPARE(m_stub->requests.at(1).body, QByteArray("{}"));
}

void TestApiTransport::uriKeepsQuery()
{
    // The "?" must still start a query after the path is joined to the base address. Escaped as
    // part of the path, it would arrive as %3F and the service would see no parameters.
    QCOMPARE(
        m_api->urlFor(QStringLiteral("/searches?page=1&per_page=20&sort=newest&status=completed")).toString(),
        m_stub->apiUrl() + QStringLiteral("/searches?page=1&per_page=20&sort=newest&status=completed"));
    m_stub->enqueue(Answer::json(200, "{}"));
    await(m_api->getJson(QStringLiteral("/search/7/results?page=2&per_page=50")));
    // The same rule seen from the receiving side, where the target also includes the base path
    // /api/v1.
    QCOMPARE(m_stub->requests.at(0).target, QByteArray("/api/v1/search/7/results?page=2&per_page=50"));
}

void TestApiTransport::refusedConnection()
{
    // Listening on port 0 lets the system pick a free port. Closing the server again leaves a port
    // number where nothing listens, so the connection is refused at once and no time-out is
    // involved.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();

    // A client of its own, since m_api points at the running stub.
    ApiService api(QStringLiteral("http://127.0.0.1:%1/api/v1").arg(port));
    const ApiResult<Json> result = await(api.getJson(QStringLiteral("/user/profile")));
    QCOMPARE(result.statusCode, 0);
    QCOMPARE(result.error, QStringLiteral("Network error. Please check your connection."));
    QCOMPARE(result.failureKind, Failure::Kind::Client);
    QVERIFY(!result.data);
}

void TestApiTransport::droppedConnection()
{
    // Qt resends once on a fresh connection when one closes unanswered, so every try drops.
    m_stub->route("POST", "/api/v1/auth/login", Answer::drop());
    const ApiResult<Json> result = await(m_api->postJson(QStringLiteral("/auth/login"), Json::object()));
    QCOMPARE(result.statusCode, 0);
    QCOMPARE(result.error, QStringLiteral("Network error. Please check your connection."));
}

void TestApiTransport::creationSafeToResend_data()
{
    // Both calls that create something are run through the same steps; the flag selects which.
    QTest::addColumn<bool>("isSearch");
    QTest::newRow("new search") << true;
    QTest::newRow("registration") << false;
}

// A kept-alive connection that closes before answering makes the network layer send the
// request again: both sends carry one key, and the next action gets another.
void TestApiTransport::creationSafeToResend()
{
    QFETCH(bool, isSearch);
    const QByteArray path = isSearch ? "/api/v1/search" : "/api/v1/auth/register";
    Answer open = Answer::json(200, R"({"plans":[]})");
    open.keepAlive = true;
    // The queue is consumed in this order: the plans, then a drop for the first send, a 422 for
    // its resend, and a 422 for the second action. Adding or moving an answer shifts all those
    // after it.
    m_stub->enqueue(open);
    m_stub->enqueue(Answer::drop());
    m_stub->enqueue(Answer::json(422, R"({"error":"Already there"})"));
    m_stub->enqueue(Answer::json(422, R"({"error":"Already there"})"));

    await(m_api->getPlans()); // leaves a kept-alive connection for the next request
    // Returns just the error, because the two calls have different result types and a lambda's
    // return statements must agree on one.
    const auto create = [&] {
        if (isSearch) {
            return await(m_api->createSearch({QStringLiteral("q"), {}, {}, 2020, 2024, 10, {}, {}, {}}))
                .error;
        }
        return await(m_api->registerUser(QStringLiteral("a@b.org"), QStringLiteral("secret12"), {})).error;
    };
    // The error comes from the third answer, so the caller sees the outcome of the resend and
    // learns nothing of the drop.
    QCOMPARE(create(), QStringLiteral("Already there"));
    QCOMPARE(create(), QStringLiteral("Already there"));

    QList<QByteArray> keys;
    for (const StubService::Request &request : std::as_const(m_stub->requests)) {
        // Leaves out the plans request, so the list holds the sends of the creating call alone.
        if (request.path() == path) {
            keys.append(request.header("Idempotency-Key"));
        }
    }
    QCOMPARE(keys.size(), 3); // the first action was sent twice
    QCOMPARE(keys.at(0), keys.at(1));
    // A new action needs a new key; with the old one, a service that recognises repeats could take
    // it for another copy of the first.
    QVERIFY(keys.at(2) != keys.at(0));
    for (const QByteArray &key : std::as_const(keys)) {
        // fromString() gives a null UUID for text it cannot parse, so this checks that the key is
        // a well-formed UUID.
        QVERIFY2(!QUuid::fromString(QLatin1String(key)).isNull(), key.constData());
    }

    // Nothing else carries a key.
    QVERIFY(!m_stub->requests.at(0).hasHeader("Idempotency-Key"));
}

// Covers two ways to miss the deadline: no answer at all, and a complete answer after 800 ms when
// the limit is 300 ms. Both must give the same result.
void TestApiTransport::timeOut()
{
    m_api->requestTimeout = std::chrono::milliseconds(300);
    m_stub->enqueue(Answer::silent());
    Answer late = Answer::json(200, "{}");
    late.delayMs = 800;
    m_stub->enqueue(late);

    for (int i = 0; i < 2; ++i) {
        const ApiResult<Json> result = await(m_api->getJson(QStringLiteral("/user/stats")));
        QCOMPARE(result.statusCode, 0);
        QCOMPARE(result.error, QStringLiteral("Request timed out. Please try again."));
        QCOMPARE(result.failureKind, Failure::Kind::Timeout);
    }
    // Giving up closes the connection, so the late answer has nowhere to land.
    QTRY_COMPARE_WITH_TIMEOUT(m_stub->disconnects, 2, 10000);
}

void TestApiTransport::failureMessages_data()
{
    using Kind = Failure::Kind;
    // The kind is stored as a plain int so that the table needs no registered enum type; the test
    // casts it back.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("expected");
    QTest::newRow("client failure") << int(Kind::Client) << "Connection refused"
                                    << "Network error. Please check your connection.";
    // The description speaks of a deadline but the kind is Client, and the message follows the
    // kind. Only the "anything else" row shows the description to the user.
    QTest::newRow("the kind wins over the description")
        << int(Kind::Client) << "no complete answer within 30000 ms"
        << "Network error. Please check your connection.";
    QTest::newRow("time-out") << int(Kind::Timeout) << "no complete answer within 30000 ms"
                              << "Request timed out. Please try again.";
    QTest::newRow("socket") << int(Kind::Network) << "Connection reset"
                            << "Cannot connect to server. Please check the server URL.";
    QTest::newRow("anything else") << int(Kind::Other) << "parse error at line 1"
                                   << "An unexpected error occurred: parse error at line 1";
}

void TestApiTransport::failureMessages()
{
    QFETCH(int, kind);
    QFETCH(QString, description);
    QFETCH(QString, expected);
    const Failure failure{Failure::Kind(kind), description};
    QCOMPARE(failure.message(), expected);
    // Turning a failure into a result must keep its message and kind and set status 0, since no
    // HTTP status belongs to it.
    const ApiResult<Json> result = ApiResult<Json>::failure(failure);
    QCOMPARE(result.error, expected);
    QCOMPARE(result.statusCode, 0);
    QCOMPARE(result.failureKind, failure.kind);
}

// The client, and with it the network manager and its replies, may go while a request
// waits; the wait still ends, with a failure, when its deadline comes.
void TestApiTransport::replyGoneWithItsClient()
{
    // Created without a parent, because the test deletes it by hand halfway through.
    auto *api = new ApiService(m_stub->apiUrl());
    api->requestTimeout = std::chrono::milliseconds(200);
    m_stub->enqueue(Answer::silent());
    // The task starts when the call is made and is kept here without being awaited, so the test
    // can act while the request is pending.
    QCoro::Task<ApiResult<Json>> waiting = api->getJson(QStringLiteral("/user/stats"));
    // Runs the event loop until the stub has the request. Deleting the client earlier would test a
    // request that was not yet sent.
    QTRY_COMPARE(m_stub->requests.size(), 1);
    delete api;

    // A task can be moved but not copied. The wait ends through the 200 ms deadline, as the silent
    // answer and the deleted client cannot end it with a reply.
    const ApiResult<Json> result = await(std::move(waiting));
    QVERIFY(!result.isSuccess());
    QCOMPARE(result.statusCode, 0);
}

// Provides main() with an event loop but no GUI; network replies and timers depend on that loop.
QTEST_GUILESS_MAIN(TestApiTransport)
#include "tst_api_transport.moc"
