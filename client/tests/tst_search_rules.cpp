/*
 * Checks the rules behind the search screens against tables of inputs and expected results. Text
 * rules are called directly on SearchTexts and LinkOpener, while lists are built in a
 * PaperListModel, shown through a PaperSortFilterModel and read back row by row as titles or
 * received positions. Pages are also appended and decisions changed while the list is sorted,
 * because placing a paper into a sorted list has to give the same result as sorting from scratch.
 * Link tests put a recorder in place of the desktop's URL handlers.
 */
#include "models/paper_list_model.h"
#include "screens/search/link_opener.h"
#include "screens/search/paper_selection.h"
#include "screens/search/paper_sort_filter_model.h"
#include "screens/search/search_texts.h"

#include <QAbstractItemModelTester>
#include <QDesktopServices>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

namespace {
// Records what the desktop would have opened, so no browser starts.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    // Kept as a list and not as a single URL, so that a link opened twice shows up as well as one
    // not opened.
    QList<QUrl> opened;
public slots:
    // Has to be a slot with one QUrl parameter: QDesktopServices finds it by the name "open" given
    // at registration and calls it through the meta-object system.
    void open(const QUrl &url) { opened.append(url); }
};

// Citations and year stay text, as received, so that tests can pass "1,234", "N/A" or nothing. The
// id and the screening keep their defaults; a test that looks papers up by id has to set it
// itself.
PaperModel paper(const QString &title, const QString &citations, const QString &year, const QString &source)
{
    PaperModel p;
    p.title = title;
    p.citations = citations;
    p.year = year;
    p.source = source;
    return p;
}

// The shown papers by their place in the received order, which tells ties apart.
QList<int> shownPositions(const PaperSortFilterModel &model)
{
    QList<int> positions;
    for (int row = 0; row < model.rowCount(); ++row) {
        // Positions count from 1, so position 1 is items().at(0).
        positions << model.index(row, 0).data(PaperListModel::PositionRole).toInt();
    }
    return positions;
}

// Reads through the sorted and filtered model, so both the order and the left-out papers count.
// Equal titles can't be told apart this way; tests with repeated titles need shownPositions().
QStringList shownTitles(const PaperSortFilterModel &model)
{
    QStringList titles;
    for (int row = 0; row < model.rowCount(); ++row) {
        titles << model.index(row, 0).data(PaperListModel::TitleRole).toString();
    }
    return titles;
}
} // namespace

// The search screens' rules: query checks, "Min Citations", the request the form
// sends, relative dates, sorting and filtering of papers, and opening links.
class TestSearchRules : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test pairs each "_data" slot with the slot of the same name without the suffix and runs
    // that one once per row, so the two have to be renamed together.
    void queryError_data();
    void queryError();
    void minCitations_data();
    void minCitations();
    void searchRequestTrimsAndLeavesOut();
    void formatDate_data();
    void formatDate();
    void sortAndFilter_data();
    void sortAndFilter();
    void sortFollowsAppendedPagesAndBackToRelevance();
    void pagesSortedInMatchSortingAfresh_data();
    void pagesSortedInMatchSortingAfresh();
    void openUrl_data();
    void openUrl();
    void partialResultsNote_data();
    void partialResultsNote();
    void seedLinksText_data();
    void seedLinksText();
    void selectionKeepsTheShownOrder();
    void decisionFilterFollowsDecisionsInPlace();
};

// An empty error means the query is accepted. Length is counted after trimming: "  ab  " has six
// characters but only two that count, so it is refused, while "  abc " passes with three.
void TestSearchRules::queryError_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("error");
    QTest::newRow("empty") << ""
                           << "Search query is required";
    QTest::newRow("blanks") << " \t\n "
                            << "Search query is required";
    QTest::newRow("two") << "ab"
                         << "Query must be at least 3 characters";
    QTest::newRow("two in spaces") << "  ab  "
                                   << "Query must be at least 3 characters";
    QTest::newRow("three in spaces") << "  abc "
                                     << "";
    QTest::newRow("long") << "graph neural networks"
                          << "";
}

void TestSearchRules::queryError()
{
    QFETCH(QString, query);
    QFETCH(QString, error);
    QCOMPARE(SearchTexts::queryError(query), error);
}

void TestSearchRules::minCitations_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariant>("minimum");
    // An invalid QVariant, for which isNull() is true, stands for "no minimum".
    const QVariant none;
    QTest::newRow("number") << "12" << QVariant(qint64(12));
    QTest::newRow("white space around") << " \t12\n" << QVariant(qint64(12));
    QTest::newRow("negative") << "-5" << QVariant(qint64(-5));
    QTest::newRow("plus") << "+7" << QVariant(qint64(7));
    // 2^63 - 1, the last value a qint64 holds. The row with one more expects no minimum, so
    // neither wrapping round nor clamping to the limit would pass.
    QTest::newRow("largest") << "9223372036854775807" << QVariant(qint64(9223372036854775807LL));
    // Taken from numeric_limits because C++ reads -9223372036854775808 as a minus applied to
    // 9223372036854775808, which doesn't fit a signed 64-bit literal.
    QTest::newRow("smallest") << "-9223372036854775808" << QVariant(std::numeric_limits<qint64>::min());
    QTest::newRow("beyond 64 bits") << "9223372036854775808" << none;
    QTest::newRow("below 64 bits") << "-9223372036854775809" << none;
    QTest::newRow("empty") << "" << none;
    QTest::newRow("blank") << "   " << none;
    QTest::newRow("sign alone") << "-" << none;
    QTest::newRow("trailing letter") << "12a" << none;
    QTest::newRow("fraction") << "1.5" << none;
    QTest::newRow("inner space") << "1 2" << none;
    QTest::newRow("thousands") << "1,000" << none;
    QTest::newRow("two signs") << "--3" << none;
    // Arabic-Indic one and two. Unicode counts them as decimal digits, so a check built on
    // QChar::isDigit() would let them through; only ASCII digits are to be read.
    QTest::newRow("non-ASCII digits") << QString::fromUtf8("\u0661\u0662") << none;
}

void TestSearchRules::minCitations()
{
    QFETCH(QString, text);
    QFETCH(QVariant, minimum);
    const QVariant read = SearchTexts::minCitations(text);
    // Compared before the numbers, because a null QVariant converts to 0 and would otherwise pass
    // for a real minimum of 0.
    QCOMPARE(read.isNull(), minimum.isNull());
    if (!minimum.isNull()) {
        QCOMPARE(read.toLongLong(), minimum.toLongLong());
    }
}

void TestSearchRules::searchRequestTrimsAndLeavesOut()
{
    // Each text has blanks at its ends, and two consist of nothing else. The blank ones must
    // vanish from the request, the others lose only their outer blanks: "a, b" keeps the one
    // inside. The years go in as doubles and must come out as 1990, not 1990.0.
    const NewSearch sent = SearchTexts::searchRequest("  abc ", "   ", " Smith, Johnson, Lee, Wu ", 1990.0,
                                                      2026.0, 500, "\t", QVariant(qint64(-5)), " a, b ");
    QCOMPARE(
        QString::fromStdString(sent.toJson().dump()),
        QStringLiteral(R"({"query":"abc","researcher_names":"Smith, Johnson, Lee, Wu","year_start":1990,)"
                       R"("year_end":2026,"num_results":500,"min_citations":-5,"exclude_keywords":"a, b"})"));
    // With empty texts and a null minimum only the four keys that always have a value remain. The
    // whole dumped text is compared, so a key sent as null or an empty string fails too, as does a
    // change in the order of the keys.
    QCOMPARE(
        QString::fromStdString(
            SearchTexts::searchRequest("abc", "", "", 2018, 2026, 100, "", QVariant(), "").toJson().dump()),
        QStringLiteral(R"({"query":"abc","year_start":2018,"year_end":2026,"num_results":100})"));
}

void TestSearchRules::formatDate_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");

    // The test runs in New York (see the test's registration): local time is UTC-5 then.
    const QDateTime now(QDate(2026, 12, 15), QTime(22, 0), QTimeZone::utc());
    // Builds a text for a moment so many seconds before `now`; a negative count would give one in
    // the future.
    const auto utc = [&now](qint64 secondsAgo) {
        return now.addSecs(-secondsAgo).toString(Qt::ISODate); // ends in "Z"
    };
    // The same moment on the local clock and without a zone designator, so the reader has to take
    // it as local time. For 61 minutes ago the text says 15:59 where the UTC one says 20:59, and
    // both must give "1h ago".
    const auto local = [&now](qint64 secondsAgo) {
        return now.addSecs(-secondsAgo).toLocalTime().toString("yyyy-MM-dd'T'HH:mm:ss");
    };
    QTest::newRow("just now") << utc(0) << "0m ago";
    // Units are cut off, not rounded: 90 s is 1.5 minutes and shows 1, and 59 min 59 s still shows
    // 59.
    QTest::newRow("90 s") << utc(90) << "1m ago";
    QTest::newRow("59 min") << utc(59 * 60 + 59) << "59m ago";
    QTest::newRow("61 min") << utc(61 * 60) << "1h ago";
    QTest::newRow("61 min, local") << local(61 * 60) << "1h ago";
    QTest::newRow("25 h") << utc(25 * 3600) << "1d ago";
    QTest::newRow("25 h, offset") << now.addSecs(-25 * 3600).toOffsetFromUtc(2 * 3600).toString(Qt::ISODate)
                                  << "1d ago";
    // 604799 seconds, the last second shown as an age; one second more and the date takes over,
    // written day/month/year without leading zeros.
    QTest::newRow("just under 7 days") << utc(7 * 86400 - 1) << "6d ago";
    // 8 December 22:00 UTC is 17:00 in New York: the same day either way.
    QTest::newRow("7 days") << utc(7 * 86400) << "8/12/2026";
    QTest::newRow("7 days, local") << local(7 * 86400) << "8/12/2026";
    // 89.75 seconds before `now`. The fraction must not make the text unreadable.
    QTest::newRow("fraction of a second") << "2026-12-15T21:58:30.250Z"
                                          << "1m ago";
    // A UTC text with the day after in UTC but not yet in New York.
    QTest::newRow("UTC date kept") << "2026-03-06T02:00:00Z"
                                   << "6/3/2026";
    // Without a designator the date stays the one written. In UTC this moment is already 04:00 on
    // 6 March, so converting it first would show the wrong day.
    QTest::newRow("local date kept") << "2026-03-05T23:00:00"
                                     << "5/3/2026";
    // 01:00 at two hours ahead of UTC is 23:00 UTC on the day before, hence the 5th and not the
    // 6th as written.
    QTest::newRow("offset dated in UTC") << "2026-03-06T01:00:00+02:00"
                                         << "5/3/2026";
    // Times ahead of `now` are not clamped to zero and stay in minutes, since a negative age is
    // below the limit for hours: 5 * 60 gives -300.
    QTest::newRow("five hours ahead") << now.addSecs(5 * 3600).toString(Qt::ISODate) << "-300m ago";
    // UTC written without a designator is read as New York time, five hours later.
    QTest::newRow("UTC without designator") << now.toString("yyyy-MM-dd'T'HH:mm:ss") << "-300m ago";
    QTest::newRow("date only") << "2024-03-05"
                               << "5/3/2024";
    // Text that is no date comes back unchanged instead of being hidden; so does a well-formed one
    // naming a day that doesn't exist, such as 30 February.
    QTest::newRow("unreadable") << "yesterday"
                                << "yesterday";
    QTest::newRow("impossible day") << "2026-02-30T10:00:00Z"
                                    << "2026-02-30T10:00:00Z";
    QTest::newRow("empty") << ""
                           << "";
}

void TestSearchRules::formatDate()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    // Must be the same moment as `now` in formatDate_data(), from which the rows count back;
    // change both together.
    const QDateTime now(QDate(2026, 12, 15), QTime(22, 0), QTimeZone::utc());
    QCOMPARE(SearchTexts::relativeDate(text, now), shown);
}

void TestSearchRules::sortAndFilter_data()
{
    QTest::addColumn<QString>("sortKey");
    QTest::addColumn<QString>("sourceFilter");
    QTest::addColumn<QStringList>("titles");

    // Received order: A B C D E F G.
    QTest::newRow("relevance keeps the order") << "relevance"
                                               << "all" << QStringList{"b", "Zeta", "a", "N", "E", "F", "G"};
    QTest::newRow("unknown key keeps the order")
        << "newest"
        << "all" << QStringList{"b", "Zeta", "a", "N", "E", "F", "G"};
    // Compared as numbers: 5000, 1234 (from "1,234"), 101, 12. As text "5000" would still lead,
    // but "101" would fall behind "12". The papers a, F and G have no readable count and follow in
    // received order.
    QTest::newRow("most cited, N/A last") << "citations"
                                          << "all" << QStringList{"E", "Zeta", "N", "b", "a", "F", "G"};
    // b and E share 2021 and keep their received order, although the sort is descending.
    QTest::newRow("newest, unreadable years last")
        << "year"
        << "all" << QStringList{"N", "b", "E", "a", "Zeta", "F", "G"};
    // Capitals come before small letters, as Z is 0x5A and a is 0x61; a locale-aware comparison
    // would put a and b first.
    QTest::newRow("title by code units") << "title"
                                         << "all" << QStringList{"E", "F", "G", "N", "Zeta", "a", "b"};
    // The filter looks for its text anywhere in the source, so "Google Scholar", "scholar" and
    // "SCHOLAR, Semantic Scholar" all match.
    QTest::newRow("scholar in any case") << "relevance"
                                         << "Scholar" << QStringList{"b", "Zeta", "a"};
    QTest::newRow("filter and sort") << "citations"
                                     << "Scholar" << QStringList{"Zeta", "b", "a"};
    QTest::newRow("arXiv") << "relevance"
                           << "arXiv" << QStringList{"N"};
    QTest::newRow("nothing") << "relevance"
                             << "PubMed" << QStringList{};
}

void TestSearchRules::sortAndFilter()
{
    QFETCH(QString, sortKey);
    QFETCH(QString, sourceFilter);
    QFETCH(QStringList, titles);

    PaperListModel papers;
    papers.setItems({
        paper("b", "12", "2021", "Google Scholar"),
        paper("Zeta", "1,234", "2019", "scholar"),
        paper("a", "N/A", "2020", "SCHOLAR, Semantic Scholar"),
        paper("N", "101", "2024", "arXiv"),
        paper("E", "5000", "2021", "OpenAlex"),
        paper("F", "", "N/A", ""),
        paper("G", "none", "n.d.", "CORE"),
    });
    PaperSortFilterModel shown;
    // Attached while the model is still empty, so that filling, sorting and filtering are all
    // watched for rows or signals that contradict each other. In QtTest mode a violation fails the
    // test.
    QAbstractItemModelTester tester(&shown, QAbstractItemModelTester::FailureReportingMode::QtTest);
    shown.setPapers(&papers);
    shown.setSortKey(PaperSortFilterModel::sortKeyNamed(sortKey));
    shown.setSourceFilter(sourceFilter);
    QCOMPARE(shownTitles(shown), titles);
    QCOMPARE(shown.count(), titles.size());
    // The search state's own list is never reordered.
    QCOMPARE(papers.items().at(0).title, QStringLiteral("b"));
}

void TestSearchRules::sortFollowsAppendedPagesAndBackToRelevance()
{
    PaperListModel papers;
    papers.setItems({paper("one", "5", "2020", "arXiv"), paper("two", "50", "2021", "arXiv")});
    PaperSortFilterModel shown;
    QAbstractItemModelTester tester(&shown, QAbstractItemModelTester::FailureReportingMode::QtTest);
    shown.setPapers(&papers);
    shown.setSortKey(PaperSortFilterModel::Citations);
    // Arrives while sorted by citations: "three" with 500 has to go to the top and "four" with 1
    // to the end, so adding the page at the bottom would not do.
    papers.append({paper("three", "500", "2022", "arXiv"), paper("four", "1", "2023", "arXiv")});
    QCOMPARE(shownTitles(shown), (QStringList{"three", "two", "one", "four"}));
    shown.setSortKey(PaperSortFilterModel::Year);
    QCOMPARE(shownTitles(shown), (QStringList{"four", "three", "two", "one"}));
    shown.setSortKey(PaperSortFilterModel::Title);
    QCOMPARE(shownTitles(shown), (QStringList{"four", "one", "three", "two"}));
    // Code units, not code points: U+1D400 (a surrogate pair from 0xD835) before U+FF21.
    const QString mathA = QString::fromUtf8("\xF0\x9D\x90\x80");
    const QString fullWidthA = QString::fromUtf8("\xEF\xBC\xA1");
    papers.append({paper(fullWidthA, "", "", ""), paper(mathA, "", "", ""), paper("Zulu", "", "", "")});
    QCOMPARE(shownTitles(shown), (QStringList{"Zulu", "four", "one", "three", "two", mathA, fullWidthA}));
    shown.setSortKey(PaperSortFilterModel::Relevance);
    // Only the first four are compared; the three papers added for the title check come after them
    // in received order.
    QCOMPARE(shownTitles(shown).mid(0, 4), (QStringList{"one", "two", "three", "four"}));
    // A new first page replaces everything the keys were read from.
    shown.setSortKey(PaperSortFilterModel::Citations);
    // Different papers at the same rows as before: a citation count remembered for row 0 or 1
    // would now belong to another paper and give the wrong order.
    papers.setItems({paper("x", "1", "", ""), paper("y", "2", "", "")});
    QCOMPARE(shownTitles(shown), (QStringList{"y", "x"}));
    QCOMPARE(shown.get(0).value("citations").toString(), QStringLiteral("2"));
    // Two papers are left, so row 2 is just past the end; it gives an empty map.
    QVERIFY(shown.get(2).isEmpty());
}

void TestSearchRules::pagesSortedInMatchSortingAfresh_data()
{
    QTest::addColumn<QString>("sortKey");
    QTest::addColumn<Qt::SortOrder>("order");
    QTest::addColumn<QString>("sourceFilter");

    // Both directions for each key, because ties must keep the received order in either one.
    for (const char *key : {"title", "year", "citations"}) {
        for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            QTest::addRow("%s %s", key, order == Qt::AscendingOrder ? "ascending" : "descending")
                << QString::fromLatin1(key) << order << QStringLiteral("all");
        }
    }
    QTest::newRow("citations of one source") << "citations" << Qt::DescendingOrder << "scholar";
}

// Pages arriving while sorted are placed one by one; the result must be exactly what
// sorting all papers at once gives, ties (many here) included.
void TestSearchRules::pagesSortedInMatchSortingAfresh()
{
    QFETCH(QString, sortKey);
    QFETCH(Qt::SortOrder, order);
    QFETCH(QString, sourceFilter);

    // Lists of 7, 7, 7 and 4 entries are walked with different steps. For n = 1 the picks are
    // title 5, citations 3, year 1 and source 7 % 4 = 3. Title, citations and year repeat together
    // every 7 papers, so the 72 papers on 8 pages are full of ties, often across pages.
    const QStringList titles{"beta", "Alpha", "alpha", "Beta", "", QString::fromUtf8("\xF0\x9D\x90\x80"),
                             "gamma"};
    const QStringList citations{"12", "1,234", "N/A", "", "12", "7", "none"};
    const QStringList years{"2021", "2019", "N/A", "2021", "n.d.", "2024", "2019"};
    const QStringList sources{"Google Scholar", "arXiv", "scholar", "PubMed"};
    QList<QList<PaperModel>> pages;
    for (int page = 0; page < 8; ++page) {
        QList<PaperModel> papers;
        for (int n = page * 9; n < page * 9 + 9; ++n) {
            papers << paper(titles.at(n * 5 % titles.size()), citations.at(n * 3 % citations.size()),
                            years.at(n % years.size()), sources.at(n * 7 % sources.size()));
        }
        pages << papers;
    }

    PaperListModel papers;
    PaperSortFilterModel shown;
    QAbstractItemModelTester tester(&shown, QAbstractItemModelTester::FailureReportingMode::QtTest);
    shown.setPapers(&papers);
    shown.setSortKey(PaperSortFilterModel::sortKeyNamed(sortKey));
    // Called after setSortKey(), so that the direction of this row is the last one asked for.
    shown.sort(0, order);
    shown.setSourceFilter(sourceFilter);
    // The key, direction and filter are already set when the first page comes, so that one is
    // sorted on arrival and each later page is placed among papers already in order.
    papers.setItems(pages.first());
    for (qsizetype page = 1; page < pages.size(); ++page) {
        papers.append(pages.at(page));
    }

    PaperListModel allAtOnce;
    // Takes the same papers in the same received order, so equal positions mean the same paper in
    // both models.
    allAtOnce.setItems(papers.items());
    PaperSortFilterModel afresh;
    QAbstractItemModelTester afreshTester(&afresh, QAbstractItemModelTester::FailureReportingMode::QtTest);
    afresh.setPapers(&allAtOnce);
    afresh.setSortKey(PaperSortFilterModel::sortKeyNamed(sortKey));
    afresh.sort(0, order);
    afresh.setSourceFilter(sourceFilter);
    // Positions, not titles: seven titles are shared by 72 papers, and two tied papers in the
    // wrong order would go unnoticed.
    QCOMPARE(shownPositions(shown), shownPositions(afresh));

    // And sorting afresh is a stable sort of the accepted papers by the key.
    const QList<PaperModel> &items = papers.items();
    // Works out the order without the model under test. Position 1 is items.at(0). A year that
    // can't be read counts as 0, so it comes last when descending and first when ascending.
    const auto key = [&](int position) -> QVariant {
        const PaperModel &p = items.at(position - 1);
        if (sortKey == QLatin1String("title")) {
            return p.title;
        }
        return sortKey == QLatin1String("year") ? p.yearInt().value_or(0) : p.citationCount();
    };
    QList<int> expected;
    for (int position = 1; position <= items.size(); ++position) {
        if (sourceFilter == QLatin1String("all")
            || items.at(position - 1).source.contains(sourceFilter, Qt::CaseInsensitive)) {
            expected << position;
        }
    }
    // Descending order swaps the two operands and doesn't reverse the finished list. Equal keys
    // then compare as not less either way, so the stable sort leaves them in received order;
    // reversing would turn every tie around.
    std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
        const QVariant ka = key(a);
        const QVariant kb = key(b);
        const QPartialOrdering c
            = QVariant::compare(order == Qt::AscendingOrder ? ka : kb, order == Qt::AscendingOrder ? kb : ka);
        return c == QPartialOrdering::Less;
    });
    QCOMPARE(shownPositions(afresh), expected);
    QCOMPARE(shown.count(), expected.size());
}

// An empty `opened` means the address must be refused.
void TestSearchRules::openUrl_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("opened");
    QTest::newRow("https") << "https://arxiv.org/abs/2101.00001"
                           << "https://arxiv.org/abs/2101.00001";
    QTest::newRow("http") << "http://example.org/paper?id=3"
                          << "http://example.org/paper?id=3";
    // QUrl writes the scheme in small letters, so a check on the parsed scheme accepts this one.
    QTest::newRow("capital scheme") << "HTTPS://example.org/x"
                                    << "https://example.org/x";
    QTest::newRow("DOI behind the resolver")
        << LinkOpener::doiAddress("10.1038/nature14539") << "https://doi.org/10.1038/nature14539";
    // Unencoded, "#" would start a fragment and "?" a query, and the resolver would get only part
    // of the DOI. They become %23 and %3F, the space %20 and the percent sign %25, while the slash
    // and brackets stay.
    QTest::newRow("DOI with # ? % and space encoded")
        << LinkOpener::doiAddress("10.1002/(SICI)1097-4636#12?x=1 50%")
        << "https://doi.org/10.1002/(SICI)1097-4636%2312%3Fx=1%2050%25";
    QTest::newRow("DOI with non-ASCII")
        << LinkOpener::doiAddress(QStringLiteral("10.1/caf\u00e9")) << "https://doi.org/10.1/caf%C3%A9";
    QTest::newRow("full DOI address kept whole")
        << LinkOpener::doiAddress("https://doi.org/10.1/x") << "https://doi.org/https://doi.org/10.1/x";
    QTest::newRow("file") << "file:///etc/passwd"
                          << "";
    QTest::newRow("mail") << "mailto:ada@example.org"
                          << "";
    QTest::newRow("custom scheme") << "ms-settings:display"
                                   << "";
    // The scheme is allowed but there is no server to go to: three slashes leave the host empty.
    QTest::newRow("no host") << "https:///path"
                             << "";
    QTest::newRow("relative") << "/abs/2101.00001"
                              << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TestSearchRules::openUrl()
{
    QFETCH(QString, address);
    QFETCH(QString, opened);
    UrlRecorder recorder;
    // The schemes to be refused get the recorder too. If one were opened by mistake, it would be
    // counted here instead of starting a program on the machine running the test.
    for (const char *scheme : {"http", "https", "file", "mailto", "ms-settings"}) {
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &recorder, "open");
    }
    // The return value has to agree with what happened: true exactly when something was opened.
    QCOMPARE(LinkOpener::openUrl(address), !opened.isEmpty());
    QCOMPARE(recorder.opened.size(), opened.isEmpty() ? 0 : 1);
    if (!opened.isEmpty()) {
        // The size check above makes constFirst() valid here, as a failed QCOMPARE leaves the
        // function. The fully encoded form is compared because other forms may show %20 and the
        // like decoded.
        QCOMPARE(recorder.opened.constFirst().toString(QUrl::FullyEncoded), opened);
    }
    // Handlers are registered for the whole process, so the schemes are given back; this list has
    // to match the one above.
    for (const char *scheme : {"http", "https", "file", "mailto", "ms-settings"}) {
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
}

// Names are joined by commas with "and" before the last and no comma in front of it. With nothing
// failed there is no note at all.
void TestSearchRules::partialResultsNote_data()
{
    QTest::addColumn<QStringList>("failed");
    QTest::addColumn<QString>("note");
    QTest::newRow("every source answered") << QStringList() << "";
    QTest::newRow("one") << QStringList{"PubMed"} << "Partial results: PubMed failed";
    QTest::newRow("two") << QStringList{"PubMed", "CORE"} << "Partial results: PubMed and CORE failed";
    QTest::newRow("three") << QStringList{"PubMed", "CORE", "Crossref"}
                           << "Partial results: PubMed, CORE and Crossref failed";
}

void TestSearchRules::partialResultsNote()
{
    QFETCH(QStringList, failed);
    QFETCH(QString, note);
    QCOMPARE(SearchTexts::partialResultsNote(failed), note);
}

void TestSearchRules::seedLinksText_data()
{
    QTest::addColumn<QVariant>("relation");
    QTest::addColumn<QVariant>("links");
    QTest::addColumn<QString>("text");
    // The relation is seen from the user's papers: "reference" means they refer to this one, so it
    // is cited by them, and "citation" means it cites them.
    QTest::newRow("seeds cite it") << QVariant("reference") << QVariant(qint64(7))
                                   << "Cited by 7 of your papers";
    QTest::newRow("it cites seeds") << QVariant("citation") << QVariant(qint64(1))
                                    << "Cites 1 of your papers";
    QTest::newRow("both ways") << QVariant("both") << QVariant(qint64(2))
                               << "Cites and is cited by 2 of your papers";
    // A null held in a valid QVariant, not an invalid one: isValid() is true and only isNull()
    // tells that nothing is there.
    QTest::newRow("not from a snowball")
        << QVariant::fromValue(nullptr) << QVariant::fromValue(nullptr) << "";
    // The count alone is not enough; without a known relation no sentence is made up around it.
    QTest::newRow("unknown relation") << QVariant("sibling") << QVariant(qint64(2)) << "";
}

void TestSearchRules::seedLinksText()
{
    QFETCH(QVariant, relation);
    QFETCH(QVariant, links);
    QFETCH(QString, text);
    QCOMPARE(SearchTexts::seedLinksText(relation, links), text);
}

void TestSearchRules::selectionKeepsTheShownOrder()
{
    PaperSelection selection;
    // Starting also picks the given paper, which is why 30 leads the ids below.
    selection.start(30);
    selection.toggle(10);
    selection.toggle(99); // picked, then filtered out of the list
    selection.toggle(20);
    selection.toggle(10); // and unpicked
    QCOMPARE(selection.ids(), (QList<qint64>{30, 99, 20}));
    // Follows the list passed in: 20 comes before 30 although it was picked later, and 10 and 40
    // are left out as not picked. The id 99 is not in that list and goes to the end instead of
    // being lost.
    QCOMPARE(selection.inOrderOf({10, 20, 30, 40}), (QList<qint64>{20, 30, 99}));
    // Adds to the selection and doesn't replace it. 30 is already picked and keeps its place
    // without a second entry, 99 stays, and 40 and 50 are appended in the order given.
    selection.selectAll({40, 30, 50});
    QCOMPARE(selection.ids(), (QList<qint64>{30, 99, 20, 40, 50}));
    QVERIFY(selection.active());
    // Leaving also empties the selection, so the next one doesn't begin with old picks.
    selection.leave();
    QVERIFY(!selection.active());
    QCOMPARE(selection.count(), 0);
}

// Needs no display, as only a QCoreApplication is created. The moc output is included after it
// because the Q_OBJECT classes are declared in a .cpp file and it needs their full declarations.
QTEST_GUILESS_MAIN(TestSearchRules)
#include "tst_search_rules.moc"

void TestSearchRules::decisionFilterFollowsDecisionsInPlace()
{
    PaperListModel papers;
    QList<PaperModel> items;
    // By citations the papers run p2 (40), p4 (30), p3 (20), p1 (10), which differs from the
    // received order, so a returning paper put at the wrong place is noticed.
    for (const auto &[id, citations] : {std::pair{1, "10"}, {2, "40"}, {3, "20"}, {4, "30"}}) {
        PaperModel p
            = paper(QStringLiteral("p%1").arg(id), QString::fromLatin1(citations), "2020", "OpenAlex");
        // Decisions are addressed by this id and not by row.
        p.id = id;
        items << p;
    }
    // The second paper, p2, is already excluded when the list is filled, so it is missing from the
    // undecided ones from the start.
    items[1].screening = Screening{QStringLiteral("exclude"), QStringLiteral("Wrong design"), {}};
    papers.setItems(items);
    PaperSortFilterModel shown;
    QAbstractItemModelTester tester(&shown, QAbstractItemModelTester::FailureReportingMode::QtTest);
    shown.setPapers(&papers);
    shown.setSortKey(PaperSortFilterModel::Citations);
    shown.setDecisionFilter(QStringLiteral("undecided"));
    QCOMPARE(shownTitles(shown), (QStringList{"p4", "p3", "p1"}));

    // Decided and undone while shown: the paper leaves and comes back where it belongs,
    // without the list starting afresh.
    QSignalSpy resets(&shown, &QAbstractItemModel::modelReset);
    QVERIFY(papers.setScreening(3, Screening{QStringLiteral("include"), std::nullopt, {}}));
    QCOMPARE(shownTitles(shown), (QStringList{"p4", "p1"}));
    QVERIFY(papers.setScreening(3, std::nullopt));
    QCOMPARE(shownTitles(shown), (QStringList{"p4", "p3", "p1"}));
    // An id that no paper has is reported as false, and the list stays as it is.
    QVERIFY(!papers.setScreening(99, std::nullopt));
    // Counted before the filter is changed below, so it covers only what the decisions caused. A
    // reset would make a view drop its scroll position and current row.
    QCOMPARE(resets.count(), 0);

    shown.setDecisionFilter(QStringLiteral("exclude"));
    QCOMPARE(shownTitles(shown), QStringList{"p2"});
    QCOMPARE(shown.get(0).value("decisionReason").toString(), QStringLiteral("Wrong design"));
    // This time a decision brings a paper into the filtered list: p1 with 10 citations has to land
    // below p2 with 40.
    QVERIFY(papers.setScreening(1, Screening{QStringLiteral("exclude"), std::nullopt, {}}));
    QCOMPARE(shownTitles(shown), (QStringList{"p2", "p1"}));
    // An exclusion without a reason gives a null value.
    QVERIFY(shown.get(1).value("decisionReason").isNull());
    shown.setDecisionFilter(QStringLiteral("all"));
    // With the filter off all four are back in citation order, whatever was decided about them.
    QCOMPARE(shownTitles(shown), (QStringList{"p2", "p4", "p3", "p1"}));
    QCOMPARE(shown.get(0).value("decision").toString(), QStringLiteral("exclude"));
}
