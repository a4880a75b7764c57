/*
 * Drives a SearchProvider and a real ApiService against a local stub HTTP service, and checks the
 * lists, flags, signals and requests that result. A test first scripts the stub, with enqueue for
 * answers used up in order or route for a standing answer on one path, then awaits a provider
 * coroutine or lets the event loop run until polling has done its work. Scripting has to come
 * before the call that sends the request. Several tests delay or hold an answer so that an older
 * one arrives after newer state, and check that the newer state survives.
 */
#include "providers/search_provider.h"
#include "services/api_service.h"
#include "stub_service.h"
#include "test_support.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using Answer = StubService::Answer;
using namespace std::chrono_literals;

namespace {
// Builds one search as the service would send it. The query is "q" plus the id, so id 3 gives
// "q3", which reRunsArePolledAndNewPapersTold compares with. The extra text is pasted in just
// before the closing brace without a check, so it must begin with a comma, as in ,"new_results":2.
QByteArray searchJson(int id, const char *status, int total = 0, const char *extra = "")
{
    return QByteArray(R"({"id":)") + QByteArray::number(id) + R"(,"search_query":"q)" + QByteArray::number(id)
        + R"(","status":")" + status + R"(","total_results":)" + QByteArray::number(total) + extra + "}";
}

// Wraps finished search objects in the body of a list answer. The order given is the order the
// provider is expected to show, and an empty list gives {"searches":[]}.
QByteArray listJson(const QList<QByteArray> &searches)
{
    QByteArray joined;
    for (const QByteArray &s : searches) {
        // An empty buffer means this is the first item, so no comma goes in front. This works
        // because the items themselves are not empty.
        joined += (joined.isEmpty() ? "" : ",") + s;
    }
    return R"({"searches":[)" + joined + "]}";
}

// Makes one page of papers titled with running numbers from first to first + count - 1, so
// papersJson(51, 50) gives "Paper 51" to "Paper 100". The numbers let a test tell which page ended
// up at which position. The body carries no total, so a total the provider reports must come from
// elsewhere.
QByteArray papersJson(int first, int count)
{
    QByteArray papers;
    for (int i = first; i < first + count; ++i) {
        papers += (papers.isEmpty() ? "" : ",") + QByteArray(R"({"title":"Paper )") + QByteArray::number(i)
            + "\"}";
    }
    return R"({"papers":[)" + papers + "]}";
}

// Counts the status questions about whatever search, to tell how far polling has come. Use
// requestsTo where it matters which search was asked about.
int statusRequests(const StubService &stub)
{
    int n = 0;
    for (const auto &r : stub.requests) {
        n += r.path().endsWith("/status") ? 1 : 0;
    }
    return n;
}

// How the service answers the first press of Start.
enum StartOutcome { TimedOut, ConnectionLost, StillInProgressTwice, StillInProgressThenStarted, Refused };

// Every request the stub read has ended on the client's side.
bool answeredAll(const StubService &stub, const QSignalSpy &replies)
{
    // The spy must be attached to the network manager before the first request goes out. A reply
    // finished earlier would be missing from its count, and a wait on this would run into its
    // timeout.
    return replies.count() == stub.requests.size();
}
} // namespace

// The search state: loads, creation, results paging, deletion, download and polling.
class TestSearchProvider : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this pair around each test function, and around each row of a test with data,
    // so lists, errors and scripted answers do not carry over from one row to the next.
    void init();
    void cleanup();

    void loadSearchesNotifiesAndStartsPolling();
    void failedLoadKeepsList();
    void pollingCompletesASearch();
    void pollAnswerRules_data();
    void pollAnswerRules();
    void statusAskedBeforeReloadIsDropped_data();
    void statusAskedBeforeReloadIsDropped();
    void lastListAskedForWins();
    void pageOfAnotherSearchIsDropped();
    void olderAnswerNeverOverwritesNewer();
    void createPutsFirstAndRestartsPolling();
    void resultsPaging();
    void deleteAndDownload();
    void disposeStopsPolling();
    void changesOutliveAnEarlierList();
    void reRunsArePolledAndNewPapersTold();
    void unsettledStartKeepsItsKey_data();
    void unsettledStartKeepsItsKey();

private:
    // Made anew in init and deleted in cleanup. The test object is the parent of the first three
    // but lives through the whole run, so leaving them to it would keep old stubs and timers alive
    // during later tests.
    StubService *m_stub = nullptr;
    ApiService *m_api = nullptr;
    SearchProvider *m_provider = nullptr;
    QTemporaryDir *m_documents = nullptr;
};

void TestSearchProvider::init()
{
    m_stub = new StubService(this);
    QVERIFY(m_stub->start());
    m_api = new ApiService(m_stub->apiUrl(), nullptr, this);
    m_documents = new QTemporaryDir;
    // Downloads land in a directory of this test alone, and deleteAndDownload builds the path it
    // expects from the same folder.
    m_api->documentsFolder = m_documents->path();
    m_provider = new SearchProvider(m_api, this);
    // Short enough for several polling passes to fit into the few seconds a QTRY macro waits, and
    // shorter than the 300 and 500 ms delays, so a tick can come while an answer is still out.
    m_provider->pollInterval = 100ms;
    // The testers listen to both models for the whole test and fail it if rows change without the
    // matching model signals, even where the test itself looks only at the lists. As children of
    // the provider they go away with it.
    new QAbstractItemModelTester(m_provider->searchesModel(),
                                 QAbstractItemModelTester::FailureReportingMode::QtTest, m_provider);
    new QAbstractItemModelTester(m_provider->papersModel(),
                                 QAbstractItemModelTester::FailureReportingMode::QtTest, m_provider);
}

void TestSearchProvider::cleanup()
{
    // Users go before what they use: the provider holds the API client, and the client talks to
    // the stub. Deleting a child also takes it off its parent, so the test object does not delete
    // it again.
    delete m_provider;
    delete m_api;
    delete m_stub;
    // Deleting the temporary directory object also removes the files downloaded into it.
    delete m_documents;
}

// A load announces itself twice, once when it starts and once when the answer is in, and a list
// with an unfinished search in it starts polling.
void TestSearchProvider::loadSearchesNotifiesAndStartsPolling()
{
    m_stub->route("GET", "/api/v1/searches",
                  Answer::json(200, listJson({searchJson(2, "processing"), searchJson(1, "completed", 5)})));
    QSignalSpy spy(m_provider, &SearchProvider::changed);
    QList<bool> loadingSeen;
    // The spy only counts signals. This records what a listener would read at the moment of each
    // one, which shows that the flag is already set when the first goes out and already cleared at
    // the second.
    connect(m_provider, &SearchProvider::changed, this, [&] { loadingSeen << m_provider->isLoading(); });

    await(m_provider->loadSearches(QStringLiteral("processing")));
    QCOMPARE(spy.count(), 2);
    QCOMPARE(loadingSeen, (QList<bool>{true, false}));
    // The caller gave only the status filter. Page, page size and sort order are filled in by
    // default, and the comparison also fixes their order in the query.
    QCOMPARE(m_stub->requests.at(0).target,
             QByteArray("/api/v1/searches?page=1&per_page=20&sort=newest&status=processing"));
    QCOMPARE(m_provider->searches().size(), 2);
    QCOMPARE(m_provider->searchesModel()->count(), 2);
    QCOMPARE(m_provider->activeCount(), 1);
    QVERIFY(m_provider->isPolling());
    // The lambda above refers to loadingSeen, a local that is gone once this function returns, so
    // no further tick should emit changed.
    m_provider->stopPolling();
}

// A load that fails must not empty the list the user is looking at. It keeps the one search, takes
// the error text from the service's answer and still clears the loading flag.
void TestSearchProvider::failedLoadKeepsList()
{
    m_stub->enqueue(Answer::json(200, listJson({searchJson(1, "completed")})));
    await(m_provider->loadSearches());
    QVERIFY(!m_provider->isPolling()); // nothing active

    m_stub->enqueue(Answer::json(503, R"({"error":"Service unavailable"})"));
    await(m_provider->loadSearches());
    QCOMPARE(m_provider->searches().size(), 1);
    QCOMPARE(m_provider->error(), QStringLiteral("Service unavailable"));
    QVERIFY(!m_provider->isLoading());
}

void TestSearchProvider::pollingCompletesASearch()
{
    m_stub->enqueue(
        Answer::json(200, listJson({searchJson(4, "processing", 12), searchJson(3, "completed", 8)})));
    await(m_provider->loadSearches());
    QVERIFY(m_provider->isPolling());

    m_stub->route(
        "GET", "/api/v1/search/4/status",
        Answer::json(200,
                     R"({"status":"completed","total_results":42,"completed_at":"2026-12-15T10:00:00Z",)"
                     R"("source_errors":{"PubMed":"timed out"}})"));
    // Attached only after the list has loaded, so the two signals of the load are not counted and
    // the one expected below belongs to polling.
    QSignalSpy spy(m_provider, &SearchProvider::changed);
    QTRY_VERIFY(!m_provider->isPolling());
    // Status, total, completion time and source errors all change in one answer, yet listeners are
    // told once, and the end of polling brings no signal of its own.
    QCOMPARE(spy.count(), 1);
    const SearchModel &done = m_provider->searches().at(0);
    QCOMPARE(done.status, QStringLiteral("completed"));
    QCOMPARE(done.totalResults, 42);
    QCOMPARE(done.completedAt, QStringLiteral("2026-12-15T10:00:00Z"));
    QCOMPARE(done.sourceErrorsText(), QStringLiteral("PubMed: timed out")); // its results are partial
    QCOMPARE(m_provider->activeCount(), 0);
    // Only the active search was asked about.
    for (const auto &request : m_stub->requests) {
        QVERIFY(!request.target.contains("/search/3/"));
    }
}

// Follows one search through a re-run: the count of unseen papers at first sight is the starting
// point, a higher count is told through newResultsFound, and marking the search seen lowers the
// point that later counts are measured from.
void TestSearchProvider::reRunsArePolledAndNewPapersTold()
{
    // Unseen papers known at the first look of the session are not news.
    m_stub->enqueue(Answer::json(200, listJson({searchJson(3, "completed", 8, R"(,"new_results":2)")})));
    QSignalSpy found(m_provider, &SearchProvider::newResultsFound);
    await(m_provider->loadSearches());
    QVERIFY(!m_provider->isPolling());

    // A check asked for: the search is polled while it re-runs, and what it added is told once.
    m_stub->route("POST", "/api/v1/search/3/refresh",
                  Answer::json(202,
                               R"({"search":)"
                                   + searchJson(3, "completed", 8, R"(,"new_results":2,"updating":true)")
                                   + "}"));
    m_stub->route("GET", "/api/v1/search/3/status",
                  Answer::json(200,
                               R"({"status":"completed","total_results":8,"new_results":2,"updating":true,)"
                               R"("alert":null})"));
    QVERIFY(await(m_provider->refreshSearch(3)));
    QVERIFY(m_provider->isPolling());
    // Waits for a question that is answered with "updating" still true before the route is
    // changed. The three requests are the list, the refresh and the first status. Without this
    // wait the final answer could come first, and the unfinished state would go untested.
    QTRY_VERIFY(m_stub->requests.size() >= 3 && m_stub->requests.last().path() == "/api/v1/search/3/status");
    m_stub->route("GET", "/api/v1/search/3/status",
                  Answer::json(200,
                               R"({"status":"completed","total_results":11,"new_results":5,"updating":false,)"
                               R"("alert":{"every_days":7,"last_run_at":"2027-01-02T10:00:00Z",)"
                               R"("next_run_at":"2027-01-09T10:00:00Z"}})"));
    QTRY_VERIFY(!m_provider->isPolling());
    QCOMPARE(found.size(), 1);
    // The signal carries the whole unseen count, 5, and not the 3 added since the earlier 2.
    QCOMPARE(found.at(0), (QVariantList{qint64(3), QStringLiteral("q3"), 5})); // every unseen one
    const SearchModel &after = m_provider->searches().at(0);
    // Joining the fields in tuples compares them in one go. The extra parentheses are needed
    // because the macro would otherwise split its arguments at the commas.
    QCOMPARE((std::tuple{after.totalResults, after.newResults, after.updating, after.alertEveryDays()}),
             (std::tuple{qint64(11), qint64(5), false, 7}));

    // Seen, and a later list that shows no more: nothing to tell.
    m_stub->route("POST", "/api/v1/search/3/seen",
                  Answer::json(200, R"({"search":)" + searchJson(3, "completed", 11) + "}"));
    // The answer has no "new_results", which is read as 0. That takes the known count from 5 down
    // to 0, so the 1 in the next list is higher again and is told, although it is less than 5.
    QVERIFY(await(m_provider->markSeen(3)));
    QCOMPARE(m_provider->searches().at(0).newResults, 0);
    m_stub->enqueue(Answer::json(200, listJson({searchJson(3, "completed", 11, R"(,"new_results":1)")})));
    await(m_provider->loadSearches());
    QCOMPARE(found.size(), 2); // one more than seen
    QCOMPARE(found.at(1).at(2).toInt(), 1);
}

// Each row is one status answer given to a search that stands at processing, 12 results and
// completed_at "earlier". The other columns say what the search must look like afterwards and
// whether changed was emitted.
void TestSearchProvider::pollAnswerRules_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("notifies");
    QTest::addColumn<QString>("status");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<QString>("completedAt");

    // Status and total decide whether there is news here. As both are equal, the new completed_at
    // is not taken over and "earlier" stays.
    QTest::newRow("same status and total: nothing, whatever completed_at says")
        << QByteArray(R"({"status":"processing","total_results":12,"completed_at":"2027-01-01"})") << false
        << "processing" << qint64(12) << "earlier";
    // The total goes from 12 to 0, which is a change and therefore announced, although the status
    // is the same.
    QTest::newRow("missing total counts as 0")
        << QByteArray(R"({"status":"processing"})") << true << "processing" << qint64(0) << "earlier";
    QTest::newRow("null completed_at keeps the earlier one") << QByteArray(
        R"({"status":"failed","total_results":12,"completed_at":null,"error_message":"No source answered"})")
                                                             << true << "failed" << qint64(12) << "earlier";
    QTest::newRow("status not text: passed over without change")
        << QByteArray(R"({"status":3,"total_results":99})") << false << "processing" << qint64(12)
        << "earlier";
    // One field of the wrong type rejects the whole answer. The status "completed" is well formed
    // here but is not taken over either, so the search stays at processing and 12.
    QTest::newRow("total not integer: passed over without change")
        << QByteArray(R"({"status":"completed","total_results":"99"})") << false << "processing" << qint64(12)
        << "earlier";
    QTest::newRow("only the sources moved: shown") << QByteArray(
        R"({"status":"processing","total_results":12,"sources":[{"name":"arXiv","state":"done"}]})")
                                                   << true << "processing" << qint64(12) << "earlier";
    QTest::newRow("no status: passed over without change")
        << QByteArray(R"({"total_results":99})") << false << "processing" << qint64(12) << "earlier";
    // The empty answer makes pollAnswerRules serve a 500 in place of a status.
    QTest::newRow("error answer is passed over")
        << QByteArray() << false << "processing" << qint64(12) << "earlier";
}

void TestSearchProvider::pollAnswerRules()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, notifies);
    QFETCH(QString, status);
    QFETCH(qint64, total);
    QFETCH(QString, completedAt);

    m_stub->enqueue(
        Answer::json(200, listJson({searchJson(1, "processing", 12, R"(,"completed_at":"earlier")")})));
    await(m_provider->loadSearches());
    m_stub->route("GET", "/api/v1/search/1/status",
                  answer.isEmpty() ? Answer::json(500, R"({"error":"boom"})") : Answer::json(200, answer));

    QSignalSpy spy(m_provider, &SearchProvider::changed);
    // Most rows leave the search processing, so polling goes on and a second question shows up.
    // The "failed" row ends polling after one question, so waiting for two alone would run into
    // the timeout there.
    QTRY_VERIFY(statusRequests(*m_stub) >= 2 || !m_provider->isPolling()); // two passes, or done
    m_provider->stopPolling();
    // The number of passes is not fixed, so only whether there was any signal is compared.
    QCOMPARE(spy.count() > 0, notifies);
    QCOMPARE(m_provider->searches().at(0).status, status);
    QCOMPARE(m_provider->searches().at(0).totalResults, total);
    QCOMPARE(m_provider->searches().at(0).completedAt, completedAt);
    QVERIFY(!m_provider->hasError()); // polling never touches the error text
}

// Counts requests for exactly one path. The reload test needs this to tell the question about
// search 1 from the one about search 2 within a single pass.
static int requestsTo(const StubService &stub, const QByteArray &path)
{
    int n = 0;
    for (const auto &r : stub.requests) {
        n += r.path() == path ? 1 : 0;
    }
    return n;
}

void TestSearchProvider::statusAskedBeforeReloadIsDropped_data()
{
    QTest::addColumn<QByteArray>("reloaded");
    QTest::addColumn<QString>("status"); // of search 1 in the end; empty: not in the list
    QTest::addColumn<qint64>("total");
    QTest::newRow("completed meanwhile stays completed")
        << listJson({searchJson(1, "completed", 42), searchJson(2, "processing")}) << "completed"
        << qint64(42);
    // Search 1 moves from the first row to the third, and search 9 takes the first. An answer
    // applied by the row remembered when it was asked would land on search 9, so it has to be
    // matched another way.
    QTest::newRow("moved to another place") << listJson(
        {searchJson(9, "completed", 1), searchJson(2, "processing"), searchJson(1, "processing", 5)})
                                            << "processing" << qint64(5);
    QTest::newRow("gone from the list")
        << listJson({searchJson(9, "completed", 1), searchJson(2, "processing")}) << "" << qint64(0);
}

// A status answer sent before a reload is older than what the reload shows: a search
// completed meanwhile must not flip back to processing, nor another search take it.
void TestSearchProvider::statusAskedBeforeReloadIsDropped()
{
    QFETCH(QByteArray, reloaded);
    QFETCH(QString, status);
    QFETCH(qint64, total);

    m_stub->route("GET", "/api/v1/searches",
                  Answer::json(200, listJson({searchJson(1, "processing"), searchJson(2, "processing")})));
    await(m_provider->loadSearches());
    // The total 77 appears in no other answer of this test, so finding it on whichever search
    // proves that the stale answer was applied.
    Answer stale = Answer::json(200, R"({"status":"processing","total_results":77})");
    // Long enough for the reload below to finish while this answer is still on its way.
    stale.delayMs = 300;
    m_stub->route("GET", "/api/v1/search/1/status", stale);
    m_stub->route("GET", "/api/v1/search/2/status",
                  Answer::json(200, R"({"status":"processing","total_results":0})"));

    QTRY_COMPARE(requestsTo(*m_stub, "/api/v1/search/1/status"), 1); // the question is out...
    m_provider->pollInterval = 1h; // no further pass: only the waiting one goes on
    m_stub->route("GET", "/api/v1/searches", Answer::json(200, reloaded));
    await(m_provider->loadSearches()); // ...and the list is reloaded before it is answered

    // The pass asks for search 2 only once it has dealt with the answer about search 1.
    QTRY_COMPARE(requestsTo(*m_stub, "/api/v1/search/2/status"), 1);
    m_provider->stopPolling();
    const QList<SearchModel> &list = m_provider->searches();
    // The index is negative when the search has left the list, which the row "gone from the list"
    // expects as an empty status and a total of 0.
    const qsizetype row = m_provider->searchesModel()->indexOfId(1);
    QCOMPARE(row < 0 ? QString() : list.at(row).status, status);
    QCOMPARE(row < 0 ? 0 : list.at(row).totalResults, total);
    for (const SearchModel &search : list) {
        QVERIFY(search.totalResults != 77);
    }
}

// Two loads overlap and the one asked first is answered last. The list, the loading flag and the
// signals must follow the later request alone.
void TestSearchProvider::lastListAskedForWins()
{
    Answer failed = Answer::json(200, listJson({searchJson(5, "failed")}));
    failed.delayMs = 300;
    m_stub->enqueue(failed);
    m_stub->enqueue(Answer::json(200, listJson({searchJson(6, "completed", 3)})));

    // The coroutine runs up to its first wait when called, so the request is sent without an
    // await. Keeping the task allows its end to be awaited further down.
    QCoro::Task<> slow = m_provider->loadSearches(QStringLiteral("failed"));
    QTRY_COMPARE(m_stub->requests.size(), 1); // asked first, so it gets the slow answer
    QList<bool> loadingSeen;
    // Connected after the slow load has announced its start, so the true and false recorded here
    // both belong to the second load.
    connect(m_provider, &SearchProvider::changed, this, [&] { loadingSeen << m_provider->isLoading(); });
    await(m_provider->loadSearches(QStringLiteral("completed")));
    // Only once this task has ended has the late answer been dealt with. Checking earlier would
    // pass even if it overwrote the list afterwards.
    await(std::move(slow));

    QCOMPARE(m_provider->searches().size(), 1);
    QCOMPARE(m_provider->searches().at(0).id, 6);
    QVERIFY(!m_provider->isLoading());
    QCOMPARE(loadingSeen, (QList<bool>{true, false})); // the late answer changed nothing
}

// Papers of a search that was left must not appear under the one opened next, even when both
// requests are out at the same time.
void TestSearchProvider::pageOfAnotherSearchIsDropped()
{
    m_stub->enqueue(
        Answer::json(200, listJson({searchJson(7, "completed", 120), searchJson(8, "completed", 53)})));
    await(m_provider->loadSearches());
    Answer slowFirst = Answer::json(200, papersJson(1, 50));
    slowFirst.delayMs = 300;
    m_stub->route("GET", "/api/v1/search/7/results", slowFirst);
    m_stub->route("GET", "/api/v1/search/8/results", Answer::json(200, papersJson(900, 50)));

    // Search 7 opened, left before its first page came, search 8 opened.
    m_provider->clearPapers();
    QCoro::Task<> abandoned = m_provider->loadResults(7, 1);
    m_provider->clearPapers();
    await(m_provider->loadResults(8, 1));
    // The load for search 7 is still waiting here. Its request must not keep the flag set for
    // search 8, and its end must not disturb it later.
    QVERIFY(!m_provider->isLoadingResults());
    await(std::move(abandoned));

    QCOMPARE(m_provider->papers().size(), 50);
    QCOMPARE(m_provider->papers().at(0).title, QStringLiteral("Paper 900"));
    // The page itself names no total, so 53 is the figure from search 8's entry in the list.
    QCOMPARE(m_provider->totalResults(), 53);
    QVERIFY(!m_provider->isLoadingResults());

    // "Load More" goes on with search 8's own papers.
    m_stub->route("GET", "/api/v1/search/8/results", Answer::json(200, papersJson(950, 3)));
    await(m_provider->loadResults(8, 2));
    QCOMPARE(m_provider->papers().size(), 53);
    QCOMPARE(m_provider->papers().at(50).title, QStringLiteral("Paper 950"));
}

void TestSearchProvider::olderAnswerNeverOverwritesNewer()
{
    // The list is routed so that loading it leaves the queue alone. The two queued answers must go
    // to the first and second status question, in that order.
    m_stub->route("GET", "/api/v1/searches", Answer::json(200, listJson({searchJson(1, "pending")})));
    Answer stale = Answer::json(200, R"({"status":"processing","total_results":5})");
    // With a tick every 100 ms, the second question goes out while the first is still waiting, and
    // its "completed" arrives well before these 500 ms are over.
    stale.delayMs = 500; // asked first, answered last
    m_stub->enqueue(stale);
    m_stub->enqueue(Answer::json(200, R"({"status":"completed","total_results":10})"));

    QSignalSpy replies(&m_api->m_network, &QNetworkAccessManager::finished);
    await(m_provider->loadSearches());
    QTRY_COMPARE(m_provider->searches().at(0).status, QStringLiteral("completed"));
    // The stale answer arrives and is handled, and changes nothing.
    QTRY_VERIFY_WITH_TIMEOUT(answeredAll(*m_stub, replies), 10000);
    // The finished signal may leave work queued behind it. Running that first makes sure the
    // checks see the state after the stale answer was handled.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(m_provider->searches().at(0).status, QStringLiteral("completed"));
    QCOMPARE(m_provider->searches().at(0).totalResults, 10);
    QVERIFY(!m_provider->isPolling());
}

void TestSearchProvider::createPutsFirstAndRestartsPolling()
{
    m_stub->enqueue(Answer::json(200, listJson({searchJson(1, "completed")})));
    await(m_provider->loadSearches());

    m_stub->enqueue(Answer::json(201, R"({"search":)" + searchJson(2, "completed") + "}"));
    QSignalSpy spy(m_provider, &SearchProvider::changed);
    QList<bool> creatingSeen;
    connect(m_provider, &SearchProvider::changed, this, [&] { creatingSeen << m_provider->isCreating(); });
    // A created search is returned to the caller and also placed at the top of the list, without
    // loading the list again.
    const std::optional<SearchModel> created = await(
        m_provider->createSearch(NewSearch{QStringLiteral("abc"), {}, {}, 2020, 2026, 10, {}, {}, {}}));
    QVERIFY(created);
    QCOMPARE(created->id, 2);
    QCOMPARE(creatingSeen, (QList<bool>{true, false}));
    QCOMPARE(m_provider->searches().at(0).id, 2);
    QVERIFY(m_provider->isPolling()); // even though it is already completed...
    QTRY_VERIFY(!m_provider->isPolling()); // ...the next tick finds nothing active

    // A refused creation returns no value, sets the error text from the answer and adds nothing,
    // so the list keeps its two searches.
    m_stub->enqueue(Answer::json(429, R"({"error":"Daily limit of free searches reached"})"));
    QVERIFY(!await(
        m_provider->createSearch(NewSearch{QStringLiteral("abc"), {}, {}, 2020, 2026, 10, {}, {}, {}})));
    QCOMPARE(m_provider->error(), QStringLiteral("Daily limit of free searches reached"));
    QCOMPARE(m_provider->searches().size(), 2);
}

void TestSearchProvider::resultsPaging()
{
    m_stub->enqueue(Answer::json(200, listJson({searchJson(7, "completed", 120)})));
    await(m_provider->loadSearches());

    // Answers are used in the order of the loads below: pages 1 and 2, a failure for page 3, then
    // page 3 again.
    m_stub->enqueue(Answer::json(200, papersJson(1, 50)));
    m_stub->enqueue(Answer::json(200, papersJson(51, 50)));
    m_stub->enqueue(Answer::json(500, R"({"error":"Database error"})"));
    m_stub->enqueue(Answer::json(200, papersJson(101, 20)));

    QSignalSpy spy(m_provider, &SearchProvider::changed);
    await(m_provider->loadResults(7, 1));
    QCOMPARE(spy.count(), 2);
    QCOMPARE(m_provider->papers().size(), 50);
    // The total is 120 with only 50 papers loaded, so it comes from the search's list entry and
    // tells whether there is more to load.
    QCOMPARE(m_provider->totalResults(), 120);
    await(m_provider->loadResults(7, 2));
    QCOMPARE(m_provider->papers().size(), 100);
    QCOMPARE(m_provider->papers().at(50).title, QStringLiteral("Paper 51"));
    await(m_provider->loadResults(7, 3)); // fails
    QCOMPARE(m_provider->papers().size(), 100);
    QCOMPARE(m_provider->error(), QStringLiteral("Database error"));
    // Asking for the same page after a failure appends it once: 100 papers plus 20 make 120, with
    // no gap and nothing doubled.
    await(m_provider->loadResults(7, 3));
    QCOMPARE(m_provider->papers().size(), 120);
    QVERIFY(!m_provider->isLoadingResults());

    // Page 1 of a search that is not in the list replaces the papers and offers no more.
    m_stub->enqueue(Answer::json(200, papersJson(1, 3)));
    await(m_provider->loadResults(99, 1));
    QCOMPARE(m_provider->papers().size(), 3);
    QCOMPARE(m_provider->totalResults(), 0);

    m_provider->clearPapers();
    QCOMPARE(m_provider->papers().size(), 0);
    QCOMPARE(m_provider->totalResults(), 0);
}

void TestSearchProvider::deleteAndDownload()
{
    m_stub->enqueue(
        Answer::json(200, listJson({searchJson(7, "completed", 2), searchJson(6, "completed", 1)})));
    await(m_provider->loadSearches());
    m_stub->enqueue(Answer::json(200, papersJson(1, 2)));
    await(m_provider->loadResults(7, 1));

    // A download that succeeds says nothing and leaves an earlier error in place.
    m_stub->enqueue(Answer::json(404, R"({"error":"Search not found"})"));
    // Search 5 is not in the list, yet the request is sent and the service's refusal becomes the
    // error text. The download that follows needs this error to be in place.
    QVERIFY(!await(m_provider->deleteSearch(5)));
    QCOMPARE(m_provider->error(), QStringLiteral("Search not found"));
    m_stub->enqueue(Answer::json(200, "PK-bytes"));
    QSignalSpy spy(m_provider, &SearchProvider::changed);
    const std::optional<QString> path = await(m_provider->downloadResults(7));
    // The file name is built from the search id, and the returned path lies in the folder set in
    // init.
    QCOMPARE(path, m_documents->path() + QStringLiteral("/citation_results_7.zip"));
    QCOMPARE(spy.count(), 0);
    QCOMPARE(m_provider->error(), QStringLiteral("Search not found"));

    m_stub->enqueue(Answer::json(409, R"({"error":"Search is not completed"})"));
    QVERIFY(!await(m_provider->downloadResults(6)));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(m_provider->error(), QStringLiteral("Search is not completed"));

    // Deleting the open search leaves its papers alone.
    m_stub->enqueue(Answer::json(200, R"({"message":"Search deleted"})"));
    QVERIFY(await(m_provider->deleteSearch(7)));
    QCOMPARE(spy.count(), 2);
    QCOMPARE(m_provider->searches().size(), 1);
    QCOMPARE(m_provider->searches().at(0).id, 6);
    QCOMPARE(m_provider->papers().size(), 2);
    // Search 7 is no longer in the list, but the total still reads 2. It is therefore kept with
    // the loaded papers and not looked up in the list each time.
    QCOMPARE(m_provider->totalResults(), 2);
}

void TestSearchProvider::disposeStopsPolling()
{
    m_stub->route("GET", "/api/v1/searches", Answer::json(200, listJson({searchJson(1, "processing")})));
    Answer slow = Answer::json(200, R"({"status":"processing","total_results":3})");
    slow.delayMs = 300; // still on its way when the screen goes
    m_stub->route("GET", "/api/v1/search/1/status", slow);
    QSignalSpy replies(&m_api->m_network, &QNetworkAccessManager::finished);
    await(m_provider->loadSearches());
    QTRY_VERIFY(statusRequests(*m_stub) >= 1);

    // Attached after the load and just before dispose, so a signal counted here can only come from
    // work that outlived it.
    QSignalSpy spy(m_provider, &SearchProvider::changed);
    m_provider->dispose();
    QVERIFY(!m_provider->isPolling());
    const int asked = statusRequests(*m_stub);
    // The poll that was on its way ends without touching the list, and none follows it.
    QTRY_VERIFY_WITH_TIMEOUT(answeredAll(*m_stub, replies), 10000);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(statusRequests(*m_stub), asked);
    // The late answer has a total of 3 where the list says 0, so applying it would have been a
    // change worth a signal. None shows that it was dropped.
    QCOMPARE(spy.count(), 0);
}

// A list asked for before a search was started and another deleted may be answered after
// both: the new search stays first and is polled, and the deleted one does not come back.
void TestSearchProvider::changesOutliveAnEarlierList()
{
    m_stub->route(
        "GET", "/api/v1/searches",
        Answer::json(200, listJson({searchJson(3, "completed", 4), searchJson(2, "completed", 1)})));
    await(m_provider->loadSearches());
    // A held answer leaves the request open until release is called, which gives an exact order of
    // events where a delay would only make it likely.
    m_stub->route("GET", "/api/v1/searches", Answer::held());
    QCoro::Task<> reload = m_provider->loadSearches();
    // The list request must have reached the stub before the search is created. Otherwise it would
    // not count as asked for earlier.
    QTRY_COMPARE(m_stub->heldCount(), 1);

    m_stub->route("POST", "/api/v1/search",
                  Answer::json(201, R"({"search":)" + searchJson(4, "pending") + "}"));
    QVERIFY(
        await(m_provider->createSearch(NewSearch{QStringLiteral("q4"), {}, {}, 2020, 2026, 10, {}, {}, {}})));
    m_stub->route("DELETE", "/api/v1/search/3", Answer::json(200, R"({"message":"Search deleted"})"));
    QVERIFY(await(m_provider->deleteSearch(3)));
    m_stub->route("GET", "/api/v1/search/4/status",
                  Answer::json(200, R"({"status":"processing","total_results":2})"));
    // This list was true before both changes: it still has search 3 and does not know search 4.
    // The provider has to merge it with what it has done since, which gives 4, then 2.
    QVERIFY(m_stub->release(
        Answer::json(200, listJson({searchJson(3, "completed", 4), searchJson(2, "completed", 1)}))));
    await(std::move(reload));

    QList<qint64> ids;
    for (const SearchModel &search : m_provider->searches()) {
        ids.append(search.id);
    }
    QCOMPARE(ids, (QList<qint64>{4, 2}));
    // Search 4 was created as pending, so reaching "processing" shows that it is polled after the
    // old list came in.
    QTRY_COMPARE(m_provider->searches().at(0).status, QStringLiteral("processing"));
    m_provider->stopPolling();
}

// The key is kept only while the outcome of the first press is unknown and the form is unchanged.
// A start or a refusal settles it, and a changed form is a different request, so the next press
// then gets a new key.
void TestSearchProvider::unsettledStartKeepsItsKey_data()
{
    QTest::addColumn<int>("outcome"); // of the first press: one of the cases below
    QTest::addColumn<bool>("formChanged"); // before the second press
    QTest::addColumn<bool>("sameKey"); // the second press sends the first press's key
    QTest::newRow("timed out") << int(TimedOut) << false << true;
    QTest::newRow("timed out, form changed") << int(TimedOut) << true << false;
    QTest::newRow("connection lost") << int(ConnectionLost) << false << true;
    QTest::newRow("409 asked again, 409 again") << int(StillInProgressTwice) << false << true;
    QTest::newRow("409 asked again, started") << int(StillInProgressThenStarted) << false << false;
    QTest::newRow("refused") << int(Refused) << false << false;
}

// Start pressed again after an outcome the client never learnt sends the same key, so the
// service answers with the first search instead of starting a second.
void TestSearchProvider::unsettledStartKeepsItsKey()
{
    QFETCH(int, outcome);
    QFETCH(bool, formChanged);
    QFETCH(bool, sameKey);
    const QByteArray started = R"({"search":)" + searchJson(9, "pending") + "}";
    // Makes the silent case time out quickly. In the case with "Retry-After" 1, the wait of a
    // second is longer than this, so the limit must not cover the wait between the two tries.
    m_api->requestTimeout = 300ms; // for the first press only
    Answer inProgress
        = Answer::json(409, R"({"error":"A request with this Idempotency-Key is still in progress"})");
    switch (outcome) {
    case TimedOut: m_stub->route("POST", "/api/v1/search", Answer::silent()); break;
    case ConnectionLost: m_stub->route("POST", "/api/v1/search", Answer::drop()); break;
    case StillInProgressTwice:
        inProgress.headers.append({QByteArray("Retry-After"), QByteArray("0")});
        // Routed, not queued, because both tries of this press must get the same 409. The case
        // below needs two different answers in turn and therefore uses the queue.
        m_stub->route("POST", "/api/v1/search", inProgress);
        break;
    case StillInProgressThenStarted:
        inProgress.headers.append({QByteArray("Retry-After"), QByteArray("1")});
        m_stub->enqueue(inProgress);
        m_stub->enqueue(Answer::json(201, started));
        break;
    case Refused:
        m_stub->route("POST", "/api/v1/search", Answer::json(400, R"({"error":"Query is too long"})"));
        break;
    }
    NewSearch form{QStringLiteral("protein folding"), {}, {}, 2020, 2026, 10, {}, {}, {}};
    const bool firstStarted = await(m_provider->createSearch(form)).has_value();
    // Set back before the second press, which should not be cut short by the limit meant for the
    // first.
    m_api->requestTimeout = 30s;
    QCOMPARE(firstStarted, outcome == StillInProgressThenStarted);
    // Taken now because later presses add to the same list of requests. Up to this count, all of
    // them belong to the first press.
    const qsizetype firstTries = m_stub->requests.size();
    QVERIFY(firstTries >= 1);
    const QByteArray firstKey = m_stub->requests.at(0).header("Idempotency-Key");
    for (qsizetype i = 0; i < firstTries; ++i) {
        QCOMPARE(m_stub->requests.at(i).header("Idempotency-Key"), firstKey);
    }
    if (outcome == StillInProgressTwice || outcome == StillInProgressThenStarted) {
        // One more question with the same key, and only after the wait the service asked for.
        QCOMPARE(firstTries, 2);
        const qint64 waited = m_stub->requests.at(1).receivedMs - m_stub->requests.at(0).receivedMs;
        // (Both times are cut to whole milliseconds.)
        QVERIFY2(waited >= (outcome == StillInProgressThenStarted ? 999 : 0),
                 qPrintable(QString::number(waited)));
    }
    if (!firstStarted) {
        QVERIFY(m_provider->hasError());
    }

    if (formChanged) {
        form.query = QStringLiteral("protein design");
    }
    m_stub->route("POST", "/api/v1/search", Answer::json(201, started));
    QVERIFY(await(m_provider->createSearch(form)));
    const QByteArray secondKey = m_stub->requests.last().header("Idempotency-Key");
    // Compares in both directions: a row fails if the key changed though it should be kept, and
    // also if it was kept though a new one is due.
    QCOMPARE(secondKey == firstKey, sameKey);

    // Once the service has answered, the next press is a new search.
    QVERIFY(await(m_provider->createSearch(form)));
    QVERIFY(m_stub->requests.last().header("Idempotency-Key") != secondKey);
    m_provider->stopPolling();
}

// Runs the tests with a QCoreApplication and no GUI. The event loop it provides is needed by the
// network replies, the polling timer and the awaited coroutines.
QTEST_GUILESS_MAIN(TestSearchProvider)
#include "tst_search_provider.moc"
