/*
 * Scripts a made-up search history on the stub, then walks the search screens with clicks, keys
 * and a swipe, taking pictures on the way. scriptSearches must run first: it stores the stub in
 * g_stub, through which the steps swap a route's answer just before the click that is to fetch it.
 * Papers are computed from the search id and the position, so the pictures stay alike from run to
 * run. The steps run in a fixed order, as each starts on the screen where the one before it
 * stopped. A failed check is counted by the driver and the tour goes on.
 */
#include "tour_search.h"

#include "stub_service.h"
#include "tour_data.h"
#include "tour_driver.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <string_view>

#include <array>
#include <cstdio>

using Answer = StubService::Answer;

namespace {
// The tour changes answers between its steps (a second page of results).
StubService *g_stub = nullptr;

// Word stock for made-up titles: paperJson puts one of the subjects into one of the framings.
struct Topic
{
    // Picked by n % 10, so neighbouring papers differ. The texts must hold no marker such as %1,
    // because paperJson runs a second arg() over the abstract once the subject is in it.
    std::array<const char *, 10> subjects;
    // Each needs exactly one %1 for the subject. The index is (n / 3) % 6, so a framing stays for
    // three papers and then changes.
    std::array<const char *, 6> framings;
    const char *venue;
};

const Topic kCrispr{{"Cas9 off-target cleavage", "guide RNA mismatch tolerance",
                     "base editor bystander edits", "prime editing fidelity", "GUIDE-seq profiling",
                     "high-fidelity SpCas9 variants", "chromatin accessibility and Cas9 binding",
                     "large deletions after double-strand breaks", "CIRCLE-seq in primary T cells",
                     "anti-CRISPR proteins"},
                    {"Genome-wide analysis of %1 in human cells", "Quantifying %1 with deep sequencing",
                     "%1: a systematic review", "Reducing %1 through rational protein engineering",
                     "Predicting %1 with machine learning", "Clinical implications of %1"},
                    "Nature Biotechnology"};

const Topic kGeneric{{"federated averaging", "differential privacy budgets", "secure aggregation",
                      "statistical downscaling", "convolutional emulators of regional climate",
                      "precipitation extremes", "client drift", "membership inference", "bias correction",
                      "generative super-resolution"},
                     {"A study of %1", "Revisiting %1 at scale", "%1 in practice: lessons learned",
                      "Towards robust %1", "On the limits of %1", "Benchmarking %1"},
                     "Proceedings of Machine Learning Research"};

// The searches list as it should look once Completed is tapped. The stub does no filtering, so the
// filtered list is written out here. Search 38 is left out, and the tour takes the loss of its
// card as the sign that the filter applied. The totals match those scriptSearches builds its
// result pages from.
const QByteArray kCompletedSearches = R"json({"searches":[
 {"id":40,"search_query":"federated learning privacy guarantees","status":"completed","year_start":2015,
  "year_end":2020,"num_results":100,"total_results":42,"created_at":"2026-12-14T10:12:00Z"},
 {"id":39,"search_query":"CRISPR off-target effects in human cells","status":"completed","year_start":2016,
  "year_end":2026,"num_results":200,"total_results":120,"created_at":"2026-12-10T16:40:00Z"},
 {"id":37,"search_query":"climate model downscaling with deep learning","status":"completed","year_start":2018,
  "year_end":2026,"num_results":100,"total_results":88,"created_at":"2026-11-28T14:20:00Z"}
]})json";

// Indexed by seed % 8; the last two entries are one string that names two sources. For search 39
// the index works out as (n + 1) % 8, so the first paper comes from arXiv and the second from
// PubMed.
const std::array<const char *, 8> kSources{"Semantic Scholar",
                                           "arXiv",
                                           "PubMed",
                                           "OpenAlex",
                                           "CORE",
                                           "Google Scholar",
                                           "OpenAlex, Semantic Scholar",
                                           "OpenAlex, Crossref"};

// The service's sources as it lists them: one that no chip of the results screen names,
// and one that lends only PDF links.
const QByteArray kServiceSources = R"json({"sources":[
 {"id":"openalex","name":"OpenAlex","role":"search","enabled":true,"reason":null},
 {"id":"semanticscholar","name":"Semantic Scholar","role":"search","enabled":true,"reason":null},
 {"id":"pubmed","name":"PubMed","role":"search","enabled":true,"reason":null},
 {"id":"arxiv","name":"arXiv","role":"search","enabled":true,"reason":null},
 {"id":"crossref","name":"Crossref","role":"search","enabled":true,"reason":null},
 {"id":"core","name":"CORE","role":"search","enabled":false,"reason":"no API key"},
 {"id":"unpaywall","name":"Unpaywall","role":"pdf_links","enabled":true,"reason":null}
]})json";
// The count of twelve matters: paperJson steps through the names by 5, which shares no factor with
// 12, so a paper's one to four authors are all different.
const std::array<const char *, 12> kAuthors{
    "J. Doudna", "E. Charpentier", "F. Zhang",      "D. R. Liu", "S. Q. Tsai",  "J. K. Joung",
    "M. Jinek",  "A. V. Anzalone", "H. B. McMahan", "C. Dwork",  "K. Bonawitz", "T. Li"};

// One realistic paper, the same for the same search and position on every run.
QJsonObject paperJson(qint64 searchId, int n)
{
    const Topic &topic = searchId == 39 ? kCrispr : kGeneric;
    // Unsigned arithmetic wraps, so a large n is well defined. Position 0 of search 39 gives 39 *
    // 40503 = 1579617, which leads to the year 2016 + 6 = 2022 and to 197452 % 900 = 352
    // citations.
    const unsigned seed = unsigned(n) * 2654435761u + unsigned(searchId) * 40503u;
    const QString subject = QString::fromLatin1(topic.subjects[n % topic.subjects.size()]);
    // Position 4 takes subject 4 and framing 1: "Quantifying GUIDE-seq profiling with deep
    // sequencing". The pairs repeat after 90 positions, so papers 1 and 91 of a search share a
    // title and differ in their ids.
    QString title = QString::fromLatin1(topic.framings[(n / 3) % topic.framings.size()]).arg(subject);
    // Needed where the framing opens with %1: position 7 of search 39 would otherwise begin with
    // the small letter of "large deletions".
    title[0] = title[0].toUpper();
    QStringList authors;
    // Position 0 of search 39 has seed % 4 = 1, hence two names: index 225659 % 12 = 11, and five
    // further on, which wraps round to 4.
    for (int a = 0; a < 1 + int(seed % 4); ++a) {
        authors << QString::fromLatin1(kAuthors[(seed / 7 + unsigned(a) * 5) % kAuthors.size()]);
    }
    // The remainders place gaps early on the first page: no abstract at position 3, no citation
    // count at 4, no authors at 5, no year at 7. Year and citations then turn from a number into
    // the text "N/A", so a reader of this JSON has to take both types. The id is the position plus
    // one. The relevance falls by 0.005 per position, down to 0.405 for the last of 120.
    QJsonObject paper{
        {"id", n + 1},
        {"title", title},
        {"authors", n % 17 == 5 ? QString() : authors.join(QStringLiteral(", "))},
        {"year", n % 23 == 7 ? QJsonValue("N/A") : QJsonValue(2016 + int(seed % 11))},
        {"citations", n % 19 == 4 ? QJsonValue("N/A") : QJsonValue(int((seed >> 3) % (n < 10 ? 900 : 160)))},
        {"source", QString::fromLatin1(kSources[seed % kSources.size()])},
        {"abstract",
         n % 11 == 3 ? QStringLiteral("N/A")
                     : QStringLiteral("We examine %1 across %2 independent experiments and compare "
                                      "the results with earlier reports. Our measurements show "
                                      "consistent effects, and we release the data and code so "
                                      "that others can reproduce the analysis.")
                           .arg(subject)
                           .arg(3 + seed % 9)},
        {"url",
         QStringLiteral("https://www.semanticscholar.org/paper/%1").arg(seed, 8, 16, QLatin1Char('0'))},
        {"pdf_available", seed % 3 == 0},
        {"relevance_score", 1.0 - n / 200.0},
    };
    // Positions 1, 5, 9 and so on lack both keys altogether, unlike the gaps above, where the key
    // is there with an empty or "N/A" value. The position at the end keeps a DOI unique within its
    // search.
    if (n % 4 != 1) {
        paper.insert("doi",
                     QStringLiteral("10.%1/%2.%3").arg(1000 + seed % 8000).arg(2016 + seed % 11).arg(n));
        paper.insert("venue", QString::fromLatin1(topic.venue));
    }
    // The same condition as for pdf_available, so the flag and the link agree.
    if (seed % 3 == 0) {
        paper.insert("pdf_path", QStringLiteral("https://arxiv.org/pdf/2101.%1").arg(10000 + n));
    }
    return paper;
}
} // namespace

QByteArray tourResultsPage(qint64 searchId, int page, int total)
{
    QJsonArray papers;
    // Pages count from 1: page 2 of 120 covers positions 50 to 99, page 3 just 100 to 119. A page
    // past the end gives an empty list.
    for (int n = (page - 1) * 50; n < qMin(page * 50, total); ++n) {
        papers.append(paperJson(searchId, n));
    }
    return QJsonDocument(QJsonObject{{"papers", papers}, {"page", page}}).toJson(QJsonDocument::Compact);
}

void scriptSearches(StubService &stub)
{
    // Not owned: the stub has to stay alive until the tour has ended.
    g_stub = &stub;
    for (const auto &[id, total] : {std::pair{39, 120}, {40, 42}, {37, 88}}) {
        const QByteArray path = "/api/v1/search/" + QByteArray::number(id);
        // The route carries no query, so page 1 comes back whatever page is asked for. That is why
        // tourResults swaps this answer before it loads page 2.
        stub.route("GET", path + "/results", Answer::json(200, tourResultsPage(id, 1, total)));
        Answer archive;
        archive.contentType = QByteArrayLiteral("application/zip");
        archive.body = QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'); // an empty ZIP archive
        stub.route("GET", path + "/download", archive);
        // One entry however many papers are exported, so the content is no guide to the counts in
        // the tour's messages. The JSON builder serves for status and body, and the content type
        // is replaced afterwards.
        Answer bibtex = Answer::json(200, "@article{tour,\n  title = {A paper of the tour}\n}\n");
        bibtex.contentType = QByteArrayLiteral("application/x-bibtex; charset=utf-8");
        stub.route("GET", path + "/export", bibtex);
    }
    for (int id = 37; id <= 42; ++id) {
        stub.route("DELETE", "/api/v1/search/" + QByteArray::number(id),
                   Answer::json(200, R"({"message":"Search deleted"})"));
    }
    // The body is fixed and repeats the query that tourNewSearch types, so the two texts have to
    // be changed together.
    stub.route("POST", "/api/v1/search",
               Answer::json(201,
                            R"({"search":{"id":43,"search_query":"single-cell RNA sequencing of tumour )"
                            R"(microenvironments","status":"pending","year_start":2018,"year_end":2026,)"
                            R"("num_results":100,"total_results":0,"created_at":"2026-12-15T22:01:00Z"}})"));
    // The same answer however often it is asked, so the pictures do not depend on how many polls
    // came before them.
    stub.route("GET", "/api/v1/search/43/status",
               Answer::json(200, R"({"id":43,"status":"processing","total_results":12})"));
    stub.route("GET", "/api/v1/sources", Answer::json(200, kServiceSources));
    // The years and the 2 unknown add up to the 120 papers. The per-source counts add up to 216,
    // since a paper found by two sources counts for both. The listed combinations reach 104, so
    // they are not a full breakdown. The PRISMA answer in tourScreening rests on the same 120 and
    // 216.
    stub.route(
        "GET", "/api/v1/search/39/overview",
        Answer::json(
            200,
            R"({"papers":120,"years":{"2016":6,"2017":8,"2018":9,"2019":11,"2020":13,"2021":15,)"
            R"("2022":17,"2023":14,"2024":12,"2025":9,"2026":4,"unknown":2},"sources":{"per_source":)"
            R"({"OpenAlex":64,"Semantic Scholar":51,"PubMed":38,"arXiv":21,"Crossref":30,"CORE":12},)"
            R"("combinations":[{"sources":["OpenAlex"],"papers":31},)"
            R"({"sources":["OpenAlex","Semantic Scholar"],"papers":18},)"
            R"({"sources":["PubMed"],"papers":17},{"sources":["Semantic Scholar"],"papers":14},)"
            R"({"sources":["arXiv"],"papers":13},{"sources":["Crossref","PubMed"],"papers":11}]},)"
            R"("venues":[{"name":"Nature Biotechnology","papers":14},{"name":"Nucleic Acids Research",)"
            R"("papers":11},{"name":"Genome Research","papers":9},{"name":"Cell","papers":6}],)"
            R"("authors":[{"name":"S. Q. Tsai","papers":12},{"name":"J. K. Joung","papers":10},)"
            R"({"name":"D. R. Liu","papers":8}],"citations":{"min":0,"q1":12,"median":48.5,"q3":160,)"
            R"("max":2950,"missing":7},"open_access":43})"));
    stub.route("POST", "/api/v1/search/39/snowball",
               Answer::json(201,
                            R"({"search":{"id":44,"search_query":"References and citations of 120 papers of )"
                            R"(\u201cCRISPR off-target effects in human cells\u201d","status":"processing",)"
                            R"("kind":"snowball","parent_id":39,"direction":"both","seed_count":120,)"
                            R"("num_results":500,"total_results":0,"created_at":"2026-12-15T22:02:00Z"}})"));
    stub.route("GET", "/api/v1/search/44/status",
               Answer::json(200, R"({"id":44,"status":"processing","total_results":0})"));
}

namespace {

// The steps of the search tour share the driver and the prefix of the pictures' names.
struct SearchTourSteps
{
    // A reference, so the steps must not outlive the driver.
    TourDriver &tour;
    QString prefix;

    void check(bool ok, const char *what) const { tour.check(ok, what); }
    void shot(const char *name) const { tour.shoot(prefix + QLatin1String(name)); }
};

// The new-search form, empty, refused, then filled with the advanced filters open.
void tourNewSearch(const SearchTourSteps &steps)
{
    TourDriver &tour = steps.tour;
    const auto check = [&steps](bool ok, const char *what) { steps.check(ok, what); };
    const auto shot = [&steps](const char *name) { steps.shot(name); };

    tour.clickName(QStringLiteral("newSearchButton"));
    check(tour.waitForItem(QStringLiteral("startSearchButton")), "the new-search form did not open");
    shot("06a-new-search");
    // Pressed with the query still empty to bring up the refusal. The form has to stay open after
    // it, as the typing below goes into the same form.
    tour.clickName(QStringLiteral("startSearchButton"));
    check(tour.waitForText(QStringLiteral("Search query is required")), "no query message");
    tour.type(QStringLiteral("queryField"),
              QStringLiteral("single-cell RNA sequencing of tumour microenvironments"));
    tour.type(QStringLiteral("contextField"), QStringLiteral("oncology, immunotherapy"));
    tour.clickName(QStringLiteral("advancedToggle"));
    check(tour.waitForItem(QStringLiteral("minCitationsField")), "the advanced filters did not open");
    tour.type(QStringLiteral("authorFilterField"), QStringLiteral("Regev"));
    tour.type(QStringLiteral("minCitationsField"), QStringLiteral("25"));
    shot("06b-new-search-filled");
    tour.clickName(QStringLiteral("startSearchButton"));
    check(tour.waitForItem(QStringLiteral("welcomeCard")), "the form did not close after starting");
    shot("06c-search-started");
}

// The searches tab, all and filtered, and a swipe to delete answered with Cancel.
void tourSearchesList(const SearchTourSteps &steps)
{
    TourDriver &tour = steps.tour;
    const auto check = [&steps](bool ok, const char *what) { steps.check(ok, what); };
    const auto shot = [&steps](const char *name) { steps.shot(name); };

    // A running search whose sources answer one by one.
    g_stub->route("GET", "/api/v1/search/42/status",
                  Answer::json(200,
                               R"({"id":42,"status":"processing","total_results":37,"sources":[)"
                               R"({"name":"OpenAlex","state":"done","found":24},)"
                               R"({"name":"Semantic Scholar","state":"done","found":13},)"
                               R"({"name":"PubMed","state":"failed","found":0},)"
                               R"({"name":"arXiv","state":"asking","found":0},)"
                               R"({"name":"Crossref","state":"waiting","found":0}]})"));
    tour.clickText(QStringLiteral("Searches"));
    check(tour.waitForItem(QStringLiteral("search_39")), "the searches tab shows no cards");
    check(tour.waitForItem(QStringLiteral("sourcesProgress")), "a running search shows no sources");
    tour.settle(400);
    shot("06d-searches");
    g_stub->route("GET", "/api/v1/searches", Answer::json(200, kCompletedSearches));
    tour.clickText(QStringLiteral("Completed"));
    // Waits for a card to vanish, because the card of search 39 is in the list both before and
    // after the tap and would prove nothing.
    check(tour.waitFor([&] { return !tour.find(QStringLiteral("search_38")); }),
          "the completed filter did not apply");
    tour.settle(400);
    shot("06e-searches-completed");
    g_stub->route("GET", "/api/v1/searches", Answer::json(200, R"({"searches":[]})"));
    tour.clickText(QStringLiteral("Pending"));
    check(tour.waitForItem(QStringLiteral("emptySearches")), "no empty view");
    shot("06f-searches-empty");
    scriptResearcher(*g_stub); // the whole list again
    tour.clickText(QStringLiteral("Pending")); // a tap on the selected chip goes back to all
    check(tour.waitForItem(QStringLiteral("search_39")), "back to all searches failed");

    // Swipe to delete, answered with Cancel.
    if (QQuickItem *card = tour.find(QStringLiteral("search_38"))) {
        // Dragged from right to left the way a user swipes it.
        const QPoint from = card->mapToScene(QPointF(card->width() - 40, card->height() / 2)).toPoint();
        QTest::mousePress(tour.window(), Qt::LeftButton, {}, from);
        // Twelve moves of 16 ms each make this a drag and not a jump. On a card 400 wide the way
        // is 280 pixels: the first move ends 23 to the left, the last at the full 280, where the
        // button is then released. Multiplying before dividing keeps the rounding error below one
        // pixel.
        for (int step = 1; step <= 12; ++step) {
            QTest::mouseMove(tour.window(), from - QPoint(int(card->width() * 0.7) * step / 12, 0), 16);
        }
        QTest::mouseRelease(tour.window(), Qt::LeftButton, {}, from - QPoint(int(card->width() * 0.7), 0));
        check(tour.waitForItem(QStringLiteral("confirmDelete")), "the delete confirmation did not open");
        shot("06g-delete-confirmation");
        tour.clickName(QStringLiteral("cancelDelete"));
        tour.settle(400);
    } else {
        // Counts the missing card as a failure; otherwise the whole swipe would be skipped
        // unnoticed.
        check(false, "no card for search 38");
    }
}

// Selection mode: a long press on a card, two more picked, copied as BibTeX.
void tourSelection(const SearchTourSteps &steps)
{
    TourDriver &tour = steps.tour;
    const auto check = [&steps](bool ok, const char *what) { steps.check(ok, what); };
    const auto shot = [&steps](const char *name) { steps.shot(name); };

    if (QQuickItem *card = tour.find(QStringLiteral("paper_0"))) {
        const QPoint at = card->mapToScene(QPointF(card->width() / 2, card->height() / 2)).toPoint();
        QTest::mousePress(tour.window(), Qt::LeftButton, {}, at);
        tour.settle(1200); // held past the long-press time
        QTest::mouseRelease(tour.window(), Qt::LeftButton, {}, at);
    }
    check(tour.waitForItem(QStringLiteral("selectionCount")), "a long press did not start selection mode");
    // The long press has already chosen paper_0, so these two bring the selection to the 3 that
    // the message names.
    tour.clickName(QStringLiteral("paper_2"));
    tour.clickName(QStringLiteral("paper_3"));
    tour.clickName(QStringLiteral("copySelectedBibtex"));
    check(tour.waitForText(QStringLiteral("3 papers copied as BibTeX")), "no message after copying");
    shot("06k2-selection-copied");
    tour.clickName(QStringLiteral("leaveSelection"));
    check(tour.waitFor([&tour] { return !tour.find(QStringLiteral("selectionCount")); }),
          "selection mode was not left");
}

// The overview, then a source chosen in it.
void tourOverview(const SearchTourSteps &steps)
{
    TourDriver &tour = steps.tour;
    const auto check = [&steps](bool ok, const char *what) { steps.check(ok, what); };
    const auto shot = [&steps](const char *name) { steps.shot(name); };

    tour.clickName(QStringLiteral("overviewButton"));
    check(tour.waitForItem(QStringLiteral("openAccessLine")), "the overview did not open");
    tour.settle(400);
    shot("06n1-overview");
    if (QQuickItem *charts = tour.find(QStringLiteral("overviewCharts"))) {
        // Jumps to the bottom: content 1400 high in a view of 600 gives a contentY of 800. The
        // properties are reached by name because the item is held as a plain QQuickItem.
        charts->setProperty("contentY", charts->property("contentHeight").toReal() - charts->height());
        tour.settle(400);
        shot("06n1b-overview-lower");
    }
    tour.clickName(QStringLiteral("bar_PubMed"));
    check(tour.waitFor([&tour] { return !tour.find(QStringLiteral("openAccessLine")); }),
          "choosing a source did not close the overview");
    tour.settle(400);
    shot("06n2-overview-chose-pubmed");
    tour.clickText(QStringLiteral("All Sources"));
}

// Screening the search by keyboard, a reason asked for an exclusion, and its PRISMA flow.
void tourScreening(const SearchTourSteps &steps)
{
    TourDriver &tour = steps.tour;
    const auto check = [&steps](bool ok, const char *what) { steps.check(ok, what); };
    const auto shot = [&steps](const char *name) { steps.shot(name); };
    // Ids 1 to 4 belong to positions 0 to 3, hence id - 1. The answer repeats the paper as the
    // results list has it, with no field for the decision, whichever decision was sent.
    for (int id = 1; id <= 4; ++id) {
        g_stub->route(
            "PUT", "/api/v1/search/39/papers/" + QByteArray::number(id) + "/screening",
            Answer::json(200, R"({"paper":)" + QJsonDocument(paperJson(39, id - 1)).toJson() + "}"));
    }
    // The sums hold: 216 identified less 84 duplicates and 12 others leave the 120 papers of the
    // search, 3 screened and 117 undecided. The one included, one maybe and one excluded mirror
    // the three keys pressed below, so both have to change together.
    g_stub->route(
        "GET", "/api/v1/search/39/prisma",
        Answer::json(200,
                     R"({"identified":{"per_source":{"OpenAlex":64,"Semantic Scholar":51,"PubMed":38,)"
                     R"("arXiv":21,"Crossref":30,"CORE":12},"total":216},"duplicates_removed":84,)"
                     R"("removed_other":12,"screened":3,"included":1,"excluded":1,)"
                     R"("exclusion_reasons":{"Not about human cells":1},"maybe":1,"undecided":117})"));

    tour.clickName(QStringLiteral("screenButton"));
    check(tour.waitForItem(QStringLiteral("screeningTitle")), "screening did not open");
    tour.settle(400);
    shot("06n3-screening");
    // Shortcuts answer in the active window only, as on a desktop.
    tour.window()->requestActivate();
    // Activation is a request to the window system that takes effect later, so keys sent without
    // this wait could miss their shortcuts.
    check(tour.waitFor([&tour] { return tour.window()->isActive(); }), "the window was not activated");
    // Three keys for three papers. E comes last because it opens the reason field, and a key after
    // it would be typed as text.
    QTest::keyClick(tour.window(), Qt::Key_I);
    QTest::keyClick(tour.window(), Qt::Key_M);
    QTest::keyClick(tour.window(), Qt::Key_E);
    check(tour.waitForItem(QStringLiteral("reasonField")), "excluding asked no reason");
    // Keys go to the item with focus and nothing clicks into the field first, so this relies on
    // the field taking focus when it appears. The text is the reason that the PRISMA answer lists.
    for (const char c : std::string_view("Not about human cells")) {
        QTest::keyClick(tour.window(), c);
    }
    tour.settle(300);
    shot("06n4-screening-reason");
    QTest::keyClick(tour.window(), Qt::Key_Return);
    check(tour.waitFor([&tour] { return !tour.find(QStringLiteral("reasonField")); }),
          "the reason stayed asked");
    QTest::keyClick(tour.window(), Qt::Key_Left);
    tour.settle(400);
    shot("06n5-screening-excluded");
    tour.clickName(QStringLiteral("prismaButton"));
    check(tour.waitForItem(QStringLiteral("prismaKept_3")), "the PRISMA view did not open");
    tour.settle(400);
    shot("06n6-prisma");
    tour.clickName(QStringLiteral("closePrisma"));
    check(tour.waitFor([&tour] { return !tour.find(QStringLiteral("prismaDiagram")); }),
          "the PRISMA view stayed");
    tour.settle(400);
    // A fixed point in the window, not a named item: if the bar is laid out differently the click
    // misses, and the next check fails.
    QTest::mouseClick(tour.window(), Qt::LeftButton, {}, QPoint(28, 28)); // the app bar's back button
    check(tour.waitForItem(QStringLiteral("paperList")), "back to the results failed");
    tour.settle(400);
    shot("06n7-results-with-decisions");
}

// The results of a completed search with many papers: sorting, filtering, a paper's
// details, the next page and the download.
void tourResults(const SearchTourSteps &steps)
{
    TourDriver &tour = steps.tour;
    const auto check = [&steps](bool ok, const char *what) { steps.check(ok, what); };
    const auto shot = [&steps](const char *name) { steps.shot(name); };

    tour.clickName(QStringLiteral("search_39"));
    check(tour.waitForItem(QStringLiteral("paperList")), "the results did not open");
    shot("06h-results");
    tour.clickName(QStringLiteral("sortButton"));
    check(tour.waitForItem(QStringLiteral("sort_citations")), "the sort menu did not open");
    shot("06i-sort-menu");
    tour.clickName(QStringLiteral("sort_citations"));
    tour.settle(400);
    tour.clickText(QStringLiteral("arXiv"));
    tour.settle(400);
    shot("06j-results-most-cited-arxiv");
    tour.clickText(QStringLiteral("PubMed"));
    tour.clickText(QStringLiteral("All Sources"));
    tour.clickName(QStringLiteral("sortButton"));
    check(tour.waitForItem(QStringLiteral("sort_relevance")), "the sort menu did not open again");
    tour.clickName(QStringLiteral("sort_relevance"));
    tour.settle(400);
    tour.clickName(QStringLiteral("paperTitle"));
    check(tour.waitForItem(QStringLiteral("sheetTitle")), "the paper details did not open");
    shot("06k-paper-detail");
    tour.clickName(QStringLiteral("copyBibtexButton"));
    check(tour.waitForText(QStringLiteral("1 paper copied as BibTeX")), "no message after copying a paper");
    shot("06k1-paper-copied");
    // The details have to be gone before tourSelection, which presses on a point of the window and
    // would hit whatever lies on top.
    QTest::keyClick(tour.window(), Qt::Key_Escape);
    tour.settle(400);

    tourSelection(steps);

    // positionViewAtEnd is a method of the QML list, so it is called by name through the meta
    // object. The wait gives the view time to build the items at its end. With no list on the
    // screen nothing happens, and the checks that follow have to report it.
    const auto toEnd = [&tour] {
        if (QQuickItem *list = tour.find(QStringLiteral("paperList"))) {
            QMetaObject::invokeMethod(list, "positionViewAtEnd");
            tour.settle(400);
        }
    };
    g_stub->route("GET", "/api/v1/search/39/results", Answer::json(200, tourResultsPage(39, 2, 120)));
    toEnd();
    shot("06l-results-load-more");
    tour.clickName(QStringLiteral("loadMoreButton"));
    // 50 papers were there and 50 more arrive, so 100 of the 120 are loaded. The list is looked up
    // afresh on each try, and a missing list counts as not there yet.
    check(tour.waitFor([&tour] {
        QQuickItem *list = tour.find(QStringLiteral("paperList"));
        return list && list->property("count").toInt() == 100;
    }),
          "the second page did not arrive");
    toEnd();
    shot("06m-results-page-two");
    tour.clickName(QStringLiteral("downloadButton"));
    check(tour.waitForItem(QStringLiteral("snackText")), "no download message");
    shot("06n-downloaded");
    // Page 1 again, so that a later reading of the results does not begin with positions 50 to 99.
    g_stub->route("GET", "/api/v1/search/39/results", Answer::json(200, tourResultsPage(39, 1, 120)));

    tourOverview(steps);
    tourScreening(steps);

    // A snowball of the whole search, then its card in the list.
    tour.clickName(QStringLiteral("snowballButton"));
    check(tour.waitForItem(QStringLiteral("snowballQuestion")), "the snowball dialog did not open");
    shot("06o-snowball-dialog");
    tour.clickName(QStringLiteral("startSnowball"));
    check(tour.waitForText(QStringLiteral("Search started! You can track progress in your searches.")),
          "no message after starting a snowball");
    check(tour.waitFor([&tour] { return !tour.find(QStringLiteral("snowballQuestion")); }),
          "the snowball dialog did not close");
    tour.settle(600); // the dialog's veil fades out after it

    QTest::mouseClick(tour.window(), Qt::LeftButton, {}, QPoint(28, 28)); // the app bar's back button
    check(tour.waitForItem(QStringLiteral("searchList")), "back to the searches failed");
    check(tour.waitForItem(QStringLiteral("search_44")), "the snowball is not listed");
    tour.settle(400);
    shot("06p-searches-with-snowball");
}

} // namespace

// The order matters: the first step ends on the home shell, the second leaves the full list of
// searches open, and the third starts from a card in that list. Without an earlier call of
// scriptSearches, g_stub is still null when the second step uses it.
void runSearchTour(TourDriver &tour, const QString &prefix)
{
    const SearchTourSteps steps{tour, prefix};
    tourNewSearch(steps);
    tourSearchesList(steps);
    tourResults(steps);
}
