/*
 * Drives search creation, listing, deletion, archive download, paper export and the Zotero import
 * against a scripted stub service, checking both the requests sent and the results returned. A
 * test first queues answers, then awaits a call, then reads the requests the stub recorded, in the
 * order they arrived. init() and cleanup() run around each test function and each data row, so
 * request 0 is the first one of that run. A result keeps the HTTP status when the service's answer
 * could be used or was a refusal; status 0 marks a failure on the client's side, such as a timeout
 * or a file that cannot be written.
 */
#include "services/api_service.h"
#include "services/zotero_connector.h"
#include "stub_service.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using Answer = StubService::Answer;

// Search endpoints and the archive download against a scripted service.
class TestSearchEndpoints : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void createSearchBodies_data();
    void createSearchBodies();
    void createSnowballBody();
    void listAndPagePaths();
    void typedAnswers_data();
    void typedAnswers();

    void downloadSavesBytes();
    void downloadHeaders();
    void downloadFailures_data();
    void downloadFailures();
    void downloadWriteFailureLeavesNoPartialFile();
    void downloadTimeOut();

    void exportAsksInParts();
    void zoteroConnectorCalls();

private:
    // Pointers rather than values, because init() builds all three anew for each run and cleanup()
    // deletes them.
    StubService *m_stub = nullptr;
    ApiService *m_api = nullptr;
    QTemporaryDir *m_documents = nullptr;
};

void TestSearchEndpoints::init()
{
    m_stub = new StubService(this);
    // The stub has to be started before the client is built, since the client takes its address in
    // the constructor.
    QVERIFY(m_stub->start());
    m_api = new ApiService(m_stub->apiUrl(), nullptr, this);
    m_documents = new QTemporaryDir;
    // This folder does not exist yet, so a download has to create it before saving.
    m_api->documentsFolder = m_documents->path() + QStringLiteral("/Documents");
}

void TestSearchEndpoints::cleanup()
{
    // The client goes first, so it never outlives the service it talks to. Deleting a QObject also
    // takes it off its parent's list, so the test object will not delete these two again. Deleting
    // the QTemporaryDir removes the folder from disk.
    delete m_api;
    delete m_stub;
    delete m_documents;
}

// Bodies are compared byte for byte, so the order of the keys matters as well as their values.
void TestSearchEndpoints::createSearchBodies_data()
{
    QTest::addColumn<bool>("full");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("required keys only")
        << false
        << QByteArray(
               R"({"query":"graph neural networks","year_start":2018,"year_end":2026,"num_results":100})");
    // What counts is whether a field was set, not whether it holds something: an empty context and
    // a minimum of 0 citations are both sent.
    QTest::newRow("every key, empty texts still sent")
        << true
        << QByteArray(R"({"query":"graph neural networks","context":"","researcher_names":"Kipf, Welling",)"
                      R"("year_start":2018,"year_end":2026,"num_results":100,"author_filter":"Kipf",)"
                      R"("min_citations":0,"exclude_keywords":"survey"})");
}

void TestSearchEndpoints::createSearchBodies()
{
    QFETCH(bool, full);
    QFETCH(QByteArray, body);
    // The {} entries leave the optional fields unset, which keeps their keys out of the body.
    // Setting one to QString() below is a different state and sends "".
    NewSearch search{QStringLiteral("graph neural networks"), {}, {}, 2018, 2026, 100, {}, {}, {}};
    if (full) {
        search.context = QString();
        search.researcherNames = QStringLiteral("Kipf, Welling");
        search.authorFilter = QStringLiteral("Kipf");
        search.minCitations = 0;
        search.excludeKeywords = QStringLiteral("survey");
    }
    // The service wraps the new record in "search"; the client unwraps it, so the id is read
    // directly from the result.
    m_stub->enqueue(Answer::json(201, R"({"search":{"id":9,"search_query":"graph neural networks"}})"));
    const ApiResult<SearchModel> result = await(m_api->createSearch(search));
    QVERIFY(result.isSuccess());
    QCOMPARE(result.data->id, 9);
    QCOMPARE(m_stub->requests.at(0).method, QByteArray("POST"));
    QCOMPARE(m_stub->requests.at(0).target, QByteArray("/api/v1/search"));
    QCOMPARE(m_stub->requests.at(0).body, body);
}

void TestSearchEndpoints::createSnowballBody()
{
    m_stub->enqueue(Answer::json(
        201,
        R"({"search":{"id":44,"kind":"snowball","parent_id":40,"direction":"backward","seed_count":2}})"));
    // The paper ids are deliberately not ascending, which shows that they are sent in the order
    // given.
    const ApiResult<SearchModel> result
        = await(m_api->createSnowball(NewSnowball{40, QStringLiteral("backward"), {20, 10}}));
    QVERIFY(result.isSuccess());
    QVERIFY(result.data->isSnowball());
    QCOMPARE(result.data->parentId, 40);
    const StubService::Request &sent = m_stub->requests.at(0);
    QCOMPARE(sent.method, QByteArray("POST"));
    QCOMPARE(sent.target, QByteArray("/api/v1/search/40/snowball"));
    QCOMPARE(sent.body, QByteArray(R"({"direction":"backward","paper_ids":[20,10]})"));
    // A creation has to carry this header. Its value is not compared, only that it is there.
    QVERIFY(!sent.header("Idempotency-Key").isEmpty());

    // The whole search: no ids named.
    m_stub->enqueue(Answer::json(201, R"({"search":{"id":45,"kind":"snowball"}})"));
    QVERIFY(await(m_api->createSnowball(NewSnowball{40, QStringLiteral("both"), {}})).isSuccess());
    // An empty id list leaves out "paper_ids" altogether instead of sending an empty array.
    QCOMPARE(m_stub->requests.at(1).body, QByteArray(R"({"direction":"both"})"));
}

void TestSearchEndpoints::listAndPagePaths()
{
    // One answer for each of the five calls below. The body holds both arrays so that it can serve
    // the list and the results; what the calls return is ignored, as only the request lines are
    // checked.
    for (int i = 0; i < 5; ++i) {
        m_stub->enqueue(Answer::json(200, R"({"searches":[],"papers":[]})"));
    }
    await(m_api->getSearches());
    await(m_api->getSearches(QStringLiteral("completed")));
    await(m_api->getSearchStatus(12));
    await(m_api->getSearchResults(7, 2));
    await(m_api->deleteSearch(3));

    // The list defaults to page 1, 20 per page, newest first, and adds the status filter only when
    // one is given. Results are asked for 50 per page.
    const QList<QByteArray> expected{
        "GET /api/v1/searches?page=1&per_page=20&sort=newest",
        "GET /api/v1/searches?page=1&per_page=20&sort=newest&status=completed",
        "GET /api/v1/search/12/status",
        "GET /api/v1/search/7/results?page=2&per_page=50",
        "DELETE /api/v1/search/3",
    };
    // Comparing the sizes first keeps the index in the loop below within the recorded requests.
    QCOMPARE(m_stub->requests.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(m_stub->requests.at(i).method + ' ' + m_stub->requests.at(i).target, expected.at(i));
    }
}

// Each row scripts one answer and names the call that receives it. An error ending in "*" gives
// only the start of the expected text and also means status 0.
void TestSearchEndpoints::typedAnswers_data()
{
    QTest::addColumn<int>("call"); // 0 list, 1 results, 2 create, 3 delete
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("error"); // empty on success
    QTest::addColumn<int>("count");

    const QString prefix = QStringLiteral("The service's answer could not be read: ");
    QTest::newRow("list in order") << 0 << 200 << QByteArray(R"({"searches":[{"id":2},{"id":1}]})") << ""
                                   << 2;
    QTest::newRow("list missing") << 0 << 200 << QByteArray(R"({"items":[]})")
                                  << prefix + "it has no \"searches\"." << 0;
    // One unreadable record refuses the whole list: the valid record with id 2 is not returned, so
    // the count is 0.
    QTest::newRow("list with bad record")
        << 0 << 200 << QByteArray(R"({"searches":[{"id":2},{"id":"1"}]})")
        << prefix + "\"id\" of the search record should be an integer, not text." << 0;
    // Papers are read leniently, so an empty object and a null year are still papers and all three
    // count.
    QTest::newRow("papers") << 1 << 200 << QByteArray(R"({"papers":[{"title":"A"},{},{"year":null}]})") << ""
                            << 3;
    QTest::newRow("papers not array") << 1 << 200 << QByteArray(R"({"papers":"none"})")
                                      << prefix + "\"papers\" should be an array, not text." << 0;
    QTest::newRow("paper not object") << 1 << 200 << QByteArray(R"({"papers":[1]})")
                                      << prefix + "a paper is an integer, not an object." << 0;
    // An id at the top level is not enough, even with status 201, because the record must stand
    // under "search".
    QTest::newRow("create without search")
        << 2 << 201 << QByteArray(R"({"id":4})") << prefix + "it has no \"search\"." << 0;
    // A refusal shows the service's own words, without the prefix used for unreadable answers.
    QTest::newRow("create refused") << 2 << 429 << QByteArray(R"({"error":"Daily limit reached"})")
                                    << "Daily limit reached" << 0;
    QTest::newRow("deleted") << 3 << 200 << QByteArray(R"({"message":"Search deleted"})") << "" << 0;
    // The delete call expects a body to read. An empty 204 is therefore reported as an unexpected
    // error with status 0 rather than 204.
    QTest::newRow("delete 204") << 3 << 204 << QByteArray() << "An unexpected error occurred: *" << 0;
}

void TestSearchEndpoints::typedAnswers()
{
    QFETCH(int, call);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, error);
    QFETCH(int, count);
    m_stub->enqueue(Answer::json(status, body));

    // The calls return different result types, so each branch copies the comparable parts into
    // these variables. Create and delete leave gotCount at 0, which is why their rows expect 0.
    std::optional<QString> gotError;
    int gotStatus = -1;
    int gotCount = 0;
    if (call == 0) {
        const auto r = await(m_api->getSearches());
        gotError = r.error;
        gotStatus = r.statusCode;
        gotCount = r.data ? int(r.data->size()) : 0;
    } else if (call == 1) {
        const auto r = await(m_api->getSearchResults(1, 1));
        gotError = r.error;
        gotStatus = r.statusCode;
        gotCount = r.data ? int(r.data->size()) : 0;
    } else if (call == 2) {
        const auto r = await(
            m_api->createSearch(NewSearch{QStringLiteral("abc"), {}, {}, 2020, 2021, 10, {}, {}, {}}));
        gotError = r.error;
        gotStatus = r.statusCode;
    } else {
        const auto r = await(m_api->deleteSearch(1));
        gotError = r.error;
        gotStatus = r.statusCode;
        // A deletion never carries data, not even when it succeeds.
        QVERIFY(!r.data);
    }
    QCOMPARE(gotCount, count);
    // chopped(1) drops the "*" before the start is compared. The early return is needed because
    // the exact comparisons below would fail on the shortened text and on the row's own status.
    if (error.endsWith(QLatin1Char('*'))) {
        QCOMPARE(gotStatus, 0);
        QVERIFY(gotError && gotError->startsWith(error.chopped(1)));
        return;
    }
    QCOMPARE(gotStatus, status);
    // A success has no error, which value_or turns into the empty text used by the rows.
    QCOMPARE(gotError.value_or(QString()), error);
}

void TestSearchEndpoints::downloadSavesBytes()
{
    // Explicit lengths matter because the data holds zero bytes, where a plain C string would end.
    // The archive has 4 + 70000 + 14 = 70018 bytes, and its tail starts with bytes that are not
    // valid UTF-8, so any conversion to text on the way would show.
    QByteArray archive("PK\x03\x04", 4);
    archive += QByteArray(70000, '\0') + QByteArray("\xff\xfe binary tail", 14);
    Answer first = Answer::json(200, archive);
    first.contentType = QByteArrayLiteral("application/zip");
    Answer second = Answer::json(200, QByteArray());
    second.contentType = QByteArrayLiteral("application/zip");
    m_stub->enqueue(first);
    m_stub->enqueue(second);

    // The file name is built from the search id, so one search always maps to the same file.
    const QString expectedPath = m_api->documentsFolder + QStringLiteral("/citation_results_42.zip");
    const ApiResult<QString> saved = await(m_api->downloadSearchResults(42));
    QVERIFY(saved.isSuccess());
    QCOMPARE(saved.statusCode, 200);
    QCOMPARE(*saved.data, expectedPath);
    QFile file(expectedPath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), archive);
    file.close();

    // Downloading again replaces the file whole; an empty archive is still an archive.
    QVERIFY(await(m_api->downloadSearchResults(42)).isSuccess());
    // A size of 0 shows that nothing of the first archive's 70018 bytes remains.
    QCOMPARE(QFileInfo(expectedPath).size(), 0);
    // A single name in the folder means that the second download made no numbered copy and left no
    // temporary file listed.
    QCOMPARE(QDir(m_api->documentsFolder).entryList(QDir::Files),
             QStringList{QStringLiteral("citation_results_42.zip")});
}

void TestSearchEndpoints::downloadHeaders()
{
    m_stub->enqueue(Answer::json(401, R"({"error":"Authentication required"})"));
    const ApiResult<QString> anonymous = await(m_api->downloadSearchResults(5));
    QCOMPARE(anonymous.statusCode, 401);
    QCOMPARE(anonymous.error, QStringLiteral("Authentication required"));

    const auto &request = m_stub->requests.at(0);
    QCOMPARE(request.method + ' ' + request.target, QByteArray("GET /api/v1/search/5/download"));
    // Nothing has signed in during this run, so there is no authorization to send. The download is
    // a bare GET and leaves out the JSON headers as well.
    QVERIFY(!request.hasHeader("Authorization"));
    QVERIFY(!request.hasHeader("Content-Type"));
    QVERIFY(!request.hasHeader("Accept"));
}

// Only status 200 saves a file. Otherwise the message is the "error" text of a JSON body, or
// "Download failed" when there is no such text.
void TestSearchEndpoints::downloadFailures_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("error");

    const QByteArray json("application/json");
    QTest::newRow("404 with error text")
        << 404 << json << QByteArray(R"({"error":"Search not found"})") << "Search not found";
    QTest::newRow("409 without error") << 409 << json << QByteArray("{}") << "Download failed";
    // Null here, and an array in the next row, are not text, so both fall back to the general
    // message.
    QTest::newRow("error is null") << 500 << json << QByteArray(R"({"error":null})") << "Download failed";
    QTest::newRow("error not text") << 500 << json << QByteArray(R"({"error":["x"]})") << "Download failed";
    QTest::newRow("HTML 500") << 500 << QByteArray("text/html") << QByteArray("<h1>Internal</h1>")
                              << "Download failed";
    // Even a body that starts like an archive is refused when the status is not exactly 200.
    QTest::newRow("201 is not 200") << 201 << QByteArray("application/zip") << QByteArray("PK\x03\x04")
                                    << "Download failed";
    // The error text is looked for whatever the refused status is, including one in the 200 range.
    QTest::newRow("201 with an error text")
        << 201 << json << QByteArray(R"({"error":"Not ready"})") << "Not ready";
    QTest::newRow("204") << 204 << json << QByteArray() << "Download failed";
}

void TestSearchEndpoints::downloadFailures()
{
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QString, error);
    Answer answer = Answer::json(status, body);
    // Answer::json() is used for its status and body; the row's own content type is set
    // afterwards.
    answer.contentType = contentType;
    m_stub->enqueue(answer);

    const ApiResult<QString> result = await(m_api->downloadSearchResults(8));
    QVERIFY(!result.isSuccess());
    QCOMPARE(result.statusCode, status);
    QCOMPARE(result.error, error);
    QVERIFY(!result.data);
    // A refused answer must not be saved under the archive's name, where it would pass for a
    // finished download.
    QVERIFY(!QFileInfo::exists(m_api->documentsFolder + QStringLiteral("/citation_results_8.zip")));
}

void TestSearchEndpoints::downloadWriteFailureLeavesNoPartialFile()
{
    // The final name is taken by a folder, so the finished temporary file cannot be
    // renamed into place: the download fails, and neither what stands under the final
    // name nor a stray temporary file is left behind.
    const QString path = m_api->documentsFolder + QStringLiteral("/citation_results_3.zip");
    // Creates the documents folder too, with a folder inside it that bears the archive's name.
    QVERIFY(QDir().mkpath(path));
    // The file keeps the folder from being empty and later proves that the failed download did not
    // clear it away.
    QFile marker(path + QStringLiteral("/keep"));
    QVERIFY(marker.open(QIODevice::WriteOnly));
    marker.close();
    m_stub->enqueue(Answer::json(200, "second archive"));
    const ApiResult<QString> blocked = await(m_api->downloadSearchResults(3));
    // The stub answered 200, but the failure happened while saving, so the result reports 0
    // instead of the HTTP status.
    QCOMPARE(blocked.statusCode, 0);
    QVERIFY2(blocked.error && blocked.error->startsWith(QStringLiteral("An unexpected error occurred: ")),
             qPrintable(blocked.error.value_or(QString())));
    QVERIFY(QFileInfo::exists(path + QStringLiteral("/keep")));
    // QDir::Files skips the folder that bears the archive's name, so any entry here would be a
    // leftover of the download.
    QCOMPARE(QDir(m_api->documentsFolder).entryList(QDir::Files), QStringList());

    // A documents folder that cannot be made at all.
    QFile notAFolder(m_documents->path() + QStringLiteral("/file"));
    // An ordinary file now stands where the folder should be. Nothing can be created beneath it,
    // and the check does not depend on access rights.
    QVERIFY(notAFolder.open(QIODevice::WriteOnly));
    notAFolder.close();
    m_api->documentsFolder = notAFolder.fileName();
    m_stub->enqueue(Answer::json(200, "third archive"));
    const ApiResult<QString> noFolder = await(m_api->downloadSearchResults(4));
    QCOMPARE(noFolder.statusCode, 0);
    QVERIFY(noFolder.error && noFolder.error->startsWith(QStringLiteral("An unexpected error occurred: ")));
}

void TestSearchEndpoints::downloadTimeOut()
{
    // Shortened so that the silent answer ends the test after about 300 ms; it has to be set
    // before the call starts.
    m_api->downloadTimeout = std::chrono::milliseconds(300);
    m_stub->enqueue(Answer::silent());
    const ApiResult<QString> result = await(m_api->downloadSearchResults(1));
    QCOMPARE(result.statusCode, 0);
    QCOMPARE(result.error, QStringLiteral("Request timed out. Please try again."));
    // Status 0 is shared with other client-side failures, so the kind is what tells a timeout
    // apart.
    QCOMPARE(result.failureKind, Failure::Kind::Timeout);
    QVERIFY(!QFileInfo::exists(m_api->documentsFolder + QStringLiteral("/citation_results_1.zip")));
}

void TestSearchEndpoints::exportAsksInParts()
{
    // 1..600 in a non-sorted order: parts keep it, and the texts follow each other.
    QList<qint64> ids;
    for (qint64 id = 600; id >= 1; --id) {
        ids << id;
    }
    // This part ends without a newline. The expected text has one between the parts, so the client
    // adds it; the newline at the very end comes from the second answer itself.
    Answer part = Answer::json(200, "ER  - ");
    part.contentType = QByteArrayLiteral("application/x-research-info-systems; charset=utf-8");
    m_stub->enqueue(part);
    // The second part arrives with a different content type from the first, and both are taken as
    // text.
    m_stub->enqueue(Answer::json(200, "TY  - JOUR\n"));
    const ApiResult<QString> text = await(m_api->exportPapers(7, PaperFormat::Ris, ids));
    QVERIFY(text.isSuccess());
    QCOMPARE(*text.data, QStringLiteral("ER  - \nTY  - JOUR\n"));
    QCOMPARE(m_stub->requests.size(), 2);
    // Counts down with both ends included: idList(600, 101) gives 500 ids and idList(100, 1) gives
    // 100. Together they are the 600 asked for, split after 500.
    const auto idList = [](qint64 from, qint64 to) {
        QByteArrayList parts;
        for (qint64 id = from; id >= to; --id) {
            parts << QByteArray::number(id);
        }
        return parts.join(',');
    };
    QCOMPARE(m_stub->requests.at(0).target,
             "/api/v1/search/7/export?format=ris&paper_ids=" + idList(600, 101));
    QCOMPARE(m_stub->requests.at(1).target, "/api/v1/search/7/export?format=ris&paper_ids=" + idList(100, 1));

    // A refused part refuses the whole with the service's text; nothing is asked after it.
    m_stub->requests.clear();
    m_stub->enqueue(Answer::json(400, R"({"error":"Unknown paper ids: 600"})"));
    const ApiResult<QString> refused = await(m_api->exportPapers(7, PaperFormat::BibTeX, ids));
    QVERIFY(!refused.isSuccess());
    QCOMPARE(refused.statusCode, 400);
    // The text is passed on unchanged, although the caller never saw that the export was split.
    QCOMPARE(*refused.error, QStringLiteral("Unknown paper ids: 600"));
    QCOMPARE(m_stub->requests.size(), 1);
    QVERIFY(m_stub->requests.at(0).target.contains("format=bibtex"));
}

void TestSearchEndpoints::zoteroConnectorCalls()
{
    // The connector is used through static functions and is not rebuilt by init(), so it has to be
    // pointed at this run's stub before the first call.
    ZoteroConnector::setAddressForTests(QUrl(m_stub->baseUrl()));
    // Routes tie an answer to a method and path instead of a place in the queue, so the order of
    // the two requests is checked separately, by their position in the record.
    m_stub->route("GET", "/connector/ping", Answer::json(200, "Zotero is running"));
    m_stub->route("POST", "/connector/import", Answer::json(201, "[]"));
    const ZoteroConnector::Outcome outcome
        = await(ZoteroConnector::importRis(QStringLiteral("TY  - JOUR\nTI  - Café\nER  - \n")));
    QCOMPARE(outcome.kind, ZoteroConnector::Outcome::Kind::Imported);
    QCOMPARE(m_stub->requests.size(), 2);
    // The ping needs the version header as much as the import does, so both recorded requests are
    // checked.
    for (const auto &request : m_stub->requests) {
        QCOMPARE(request.header("X-Zotero-Connector-API-Version"), QByteArray("3"));
    }
    const StubService::Request &import = m_stub->requests.at(1);
    // Compared as bytes because "é" takes two in UTF-8; another encoding would change the body.
    QCOMPARE(import.body, QStringLiteral("TY  - JOUR\nTI  - Café\nER  - \n").toUtf8());
    QCOMPARE(import.header("Content-Type"), QByteArray("application/x-research-info-systems"));

    // A ping Zotero does not answer with success means no import is tried.
    m_stub->requests.clear();
    // Changes only the ping. The import route still stands and would answer, so it is the client
    // that has to stop.
    m_stub->route("GET", "/connector/ping", Answer::json(404, "{}"));
    QCOMPARE(await(ZoteroConnector::importRis(QStringLiteral("TY  - JOUR\n"))).kind,
             ZoteroConnector::Outcome::Kind::NotRunning);
    // The one request is the ping itself.
    QCOMPARE(m_stub->requests.size(), 1);
}

// Sockets, timers and files need an event loop but no GUI, so a core application is enough.
QTEST_GUILESS_MAIN(TestSearchEndpoints)
#include "tst_search_endpoints.moc"
