/*
 * Checks how JSON becomes user, plan, search and paper records, and what those records derive from
 * it: names, labels, status flags, counts and years. Nearly every test is a table: a slot ending
 * in _data fills the rows, and the slot of the same name runs once for each row, parsing the input
 * and comparing the result. Users, plans and searches are read strictly and throw RecordError on a
 * value of the wrong kind, while papers take what they get and turn it into text, a number or
 * null. The last test puts records into list models and compares what properties and roles give
 * for missing values. The tests share nothing but constant default records, so their order does
 * not matter.
 */
#include "models/paper_list_model.h"
#include "models/paper_model.h"
#include "models/plan_model.h"
#include "models/search_list_model.h"
#include "models/search_model.h"
#include "models/user_model.h"
#include "test_support.h"

#include <QTest>

#include <limits>

namespace {
// The full user record of an empty object, as toJson writes it.
const QByteArray kDefaultUser
    = R"({"id":0,"email":"","username":null,"is_admin":false,"is_active":true,"created_at":null,)"
      R"("access_until":null,"has_subscription":false,"free_searches_today":100,)"
      R"("preferred_language":"en","referral_code":null,"referral_credits":0.0,"is_public":false,)"
      R"("institution_id":null})";
} // namespace

// Qt Test finds the tables by name: the rows for a slot come from the slot with the same name plus
// _data, so the two must be renamed together. The one slot without a table runs once.
class TestRecords : public QObject
{
    Q_OBJECT
private slots:
    void userRead_data();
    void userRead();
    void userDisplayName_data();
    void userDisplayName();
    void planRead_data();
    void planRead();
    void searchRead_data();
    void searchRead();
    void searchStatus_data();
    void searchStatus();
    void paperRead_data();
    void paperRead();
    void paperDerived_data();
    void paperDerived();
    void missingValuesReadAsNull();
};

// Each row: the object read, and either the full record it gives (through toJson, which
// also pins the key order) or "FAIL" when the strict read must refuse it.
void TestRecords::userRead_data()
{
    // The column type must match both the streamed value and the QFETCH type. A bare literal
    // streamed into a row is stored as a QString, which is why JSON is wrapped in QByteArray
    // throughout while QString columns take plain literals.
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("empty object takes every default") << QByteArray("{}") << kDefaultUser;
    // A null counts the same as an absent key, even where the default is not a zero value:
    // is_active still becomes true and free_searches_today 100.
    QTest::newRow("nulls take the defaults too")
        << QByteArray(R"({"id":null,"email":null,"username":null,"is_admin":null,"is_active":null,)"
                      R"("created_at":null,"access_until":null,"has_subscription":null,)"
                      R"("free_searches_today":null,"preferred_language":null,"referral_code":null,)"
                      R"("referral_credits":null,"is_public":null,"institution_id":null})")
        << kDefaultUser;
    // The input lists its keys in reverse, so a writer that merely echoed the input order would
    // fail here. The padded username and the capitals in the address must come through untouched,
    // and the unknown key "extra" must vanish.
    QTest::newRow("full record, unknown keys ignored")
        << QByteArray(R"({"institution_id":4,"is_public":true,"referral_credits":2.5,"referral_code":"AB12",)"
                      R"("preferred_language":"de","free_searches_today":7,"has_subscription":true,)"
                      R"("access_until":"2027-01-01T00:00:00Z","created_at":"2026-12-01T10:00:00",)"
                      R"("is_active":false,"is_admin":true,"username":"  Ada ","email":"ADA@x.org","id":42,)"
                      R"("extra":[1,2]})")
        << QByteArray(
               R"({"id":42,"email":"ADA@x.org","username":"  Ada ","is_admin":true,"is_active":false,)"
               R"("created_at":"2026-12-01T10:00:00","access_until":"2027-01-01T00:00:00Z",)"
               R"("has_subscription":true,"free_searches_today":7,"preferred_language":"de",)"
               R"("referral_code":"AB12","referral_credits":2.5,"is_public":true,"institution_id":4})");
    // replace() edits in place, so the row works on a copy of the constant. If the spelling in
    // kDefaultUser changes, the replacement silently finds nothing and the row expects the plain
    // defaults. A zero that was sent must not be mistaken for a missing value and turned into 100.
    QByteArray zeroFree = kDefaultUser;
    zeroFree.replace("\"free_searches_today\":100", "\"free_searches_today\":0");
    QTest::newRow("zero free searches stays zero") << QByteArray(R"({"free_searches_today":0})") << zeroFree;
    QByteArray credits = kDefaultUser;
    credits.replace("\"referral_credits\":0.0", "\"referral_credits\":12.0");
    // A field holding a real number accepts a JSON integer and is written with a decimal: 12 comes
    // back as 12.0. The reverse is not allowed, as the rows for real numbers in integer fields
    // below show.
    QTest::newRow("integer credits become real") << QByteArray(R"({"referral_credits":12})") << credits;
    QTest::newRow("real credits stay real") << QByteArray(R"({"referral_credits":12.0})") << credits;

    const QByteArray fail("FAIL");
    QTest::newRow("id as text") << QByteArray(R"({"id":"5"})") << fail;
    // The JSON kind decides, not the value: 5.0 is whole, yet it is still refused for an integer
    // field.
    QTest::newRow("id as whole real number") << QByteArray(R"({"id":5.0})") << fail;
    // This is 2^64 - 1, which a signed 64-bit number cannot hold. It must be refused, because
    // wrapping would turn it into -1.
    QTest::newRow("id beyond 64 bits") << QByteArray(R"({"id":18446744073709551615})") << fail;
    QTest::newRow("flag as integer") << QByteArray(R"({"is_admin":1})") << fail;
    QTest::newRow("credits as text") << QByteArray(R"({"referral_credits":"12"})") << fail;
    QTest::newRow("email as number") << QByteArray(R"({"email":3})") << fail;
    QTest::newRow("free searches as real") << QByteArray(R"({"free_searches_today":1.5})") << fail;
    QTest::newRow("institution as text") << QByteArray(R"({"institution_id":"4"})") << fail;
    // The list holds a valid user, but the reader must not reach into it.
    QTest::newRow("not an object") << QByteArray(R"([{"id":1}])") << fail;
}

void TestRecords::userRead()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expected);
    // Parsing happens inside the checked expression, and only a RecordError satisfies it; another
    // exception type or a normal return fails the row. There is no record to compare afterwards,
    // hence the return.
    if (expected == "FAIL") {
        QVERIFY_THROWS_EXCEPTION(RecordError, UserModel::fromJson(parseJson(input)));
        return;
    }
    // The comparison is on bytes, so key order and number spelling count as much as the values do.
    QCOMPARE(dumpJson(UserModel::fromJson(parseJson(input)).toJson()), expected);
}

void TestRecords::userDisplayName_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("expected");
    QTest::newRow("username wins") << QByteArray(R"({"username":"ada","email":"x@y.org"})") << "ada";
    // Only a missing username falls back to the address. An empty one is present, so the name is
    // "" and not "x".
    QTest::newRow("empty username still wins") << QByteArray(R"({"username":"","email":"x@y.org"})") << "";
    QTest::newRow("e-mail before @") << QByteArray(R"({"email":"grace@navy.mil"})") << "grace";
    // The address is cut at the first @, giving "a"; cutting at the last one would give "a@b".
    QTest::newRow("first of two @") << QByteArray(R"({"email":"a@b@c"})") << "a";
    QTest::newRow("e-mail without @") << QByteArray(R"({"email":"nobody"})") << "nobody";
    QTest::newRow("nothing") << QByteArray("{}") << "";
}

void TestRecords::userDisplayName()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, expected);
    QCOMPARE(UserModel::fromJson(parseJson(input)).displayName(), expected);
}

void TestRecords::planRead_data()
{
    QTest::addColumn<QByteArray>("input");
    // An empty text can stand for failure because a successful read always has a label here: even
    // an empty object gives "0 Days".
    QTest::addColumn<QString>("duration"); // empty: the read must fail
    QTest::addColumn<QString>("price");

    QTest::newRow("empty object") << QByteArray("{}") << "0 Days" << QStringLiteral("€0.00");
    QTest::newRow("1 day") << QByteArray(R"({"days":1,"price":2.99})") << "1 Day" << QStringLiteral("€2.99");
    QTest::newRow("7 days") << QByteArray(R"({"days":7,"price":9.5})") << "1 Week" << QStringLiteral("€9.50");
    QTest::newRow("30 days") << QByteArray(R"({"days":30,"price":19.99})") << "1 Month"
                             << QStringLiteral("€19.99");
    // These are mostly the neighbours of 1, 7 and 30, showing that the named durations need an
    // exact match: 6 and 8 stay in days around "1 Week", as do 29 and 31 around "1 Month". There
    // is no rounding to a larger unit either, so 365 reads "365 Days".
    for (int days : {2, 6, 8, 29, 31, 365}) {
        QTest::addRow("%d days", days)
            << QByteArray(R"({"days":)" + QByteArray::number(days) + "}")
            << QString::number(days) + QStringLiteral(" Days") << QStringLiteral("€0.00");
    }
    QTest::newRow("integer price") << QByteArray(R"({"price":5})") << "0 Days" << QStringLiteral("€5.00");
    // The price is rounded, not cut off: 4.999 gives 5.00, where truncation would give 4.99.
    QTest::newRow("rounded price") << QByteArray(R"({"price":4.999})") << "0 Days" << QStringLiteral("€5.00");
    QTest::newRow("large price has no separator")
        << QByteArray(R"({"price":12345.6})") << "0 Days" << QStringLiteral("€12345.60");
    // The currency field is read but does not affect the label: the euro sign stays and the amount
    // is not converted.
    QTest::newRow("other currency still in euros")
        << QByteArray(R"({"price":3,"currency":"USD"})") << "0 Days" << QStringLiteral("€3.00");

    // A plan's id is not numeric, unlike the id of a user or a search, so a number is refused
    // here.
    QTest::newRow("id as number") << QByteArray(R"({"id":1})") << ""
                                  << "";
    QTest::newRow("days as text") << QByteArray(R"({"days":"30"})") << ""
                                  << "";
    // As with user ids, a whole real number is not an integer: 30.0 is refused although 30 gives
    // "1 Month".
    QTest::newRow("days as real") << QByteArray(R"({"days":30.0})") << ""
                                  << "";
    QTest::newRow("price as text") << QByteArray(R"({"price":"9.99"})") << ""
                                   << "";
    QTest::newRow("currency as number") << QByteArray(R"({"currency":978})") << ""
                                        << "";
}

void TestRecords::planRead()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, duration);
    QFETCH(QString, price);
    // The price column carries no meaning for failing rows and is not looked at.
    if (duration.isEmpty()) {
        QVERIFY_THROWS_EXCEPTION(RecordError, PlanModel::fromJson(parseJson(input)));
        return;
    }
    const PlanModel plan = PlanModel::fromJson(parseJson(input));
    QCOMPARE(plan.durationLabel(), duration);
    QCOMPARE(plan.priceFormatted(), price);
}

namespace {
// Ordinary optional fields are written as null, but source_errors, kind, parent_id, direction,
// seed_count and sources are left out altogether when there is nothing to say. The rows below add
// them after error_message where they are expected.
const QByteArray kDefaultSearch
    = R"({"id":0,"search_query":"","search_context":null,"researcher_names":null,"year_start":null,)"
      R"("year_end":null,"num_results":100,"status":"pending","total_results":0,"total_found":0,)"
      R"("duplicates_removed":0,"author_filter":null,"min_citations":null,"exclude_keywords":null,)"
      R"("created_at":null,"completed_at":null,"error_message":null})";
}

void TestRecords::searchRead_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("expected"); // the record through toJson, or "FAIL"
    QTest::addColumn<QString>("yearRange");

    QTest::newRow("empty object") << QByteArray("{}") << kDefaultSearch << "? - ?";
    // One row covers two rules: a zero that was sent is kept instead of becoming 100, and a null
    // status still reads as pending, which is why only num_results differs from the defaults.
    QByteArray noResults = kDefaultSearch;
    noResults.replace("\"num_results\":100", "\"num_results\":0");
    QTest::newRow("zero results stays zero")
        << QByteArray(R"({"num_results":0,"status":null})") << noResults << "? - ?";
    QTest::newRow("full record in key order")
        << QByteArray(
               R"({"error_message":"none","completed_at":"2026-12-02T10:00:00Z","created_at":"2026-12-01T09:00:00Z",)"
               R"("exclude_keywords":"survey","min_citations":10,"author_filter":"Hinton","duplicates_removed":3,)"
               R"("total_found":45,"total_results":42,"status":"completed","num_results":50,"year_end":2020,)"
               R"("year_start":2015,"researcher_names":"LeCun","search_context":"vision","search_query":"deep learning","id":7})")
        << QByteArray(
               R"({"id":7,"search_query":"deep learning","search_context":"vision","researcher_names":"LeCun",)"
               R"("year_start":2015,"year_end":2020,"num_results":50,"status":"completed","total_results":42,)"
               R"("total_found":45,"duplicates_removed":3,"author_filter":"Hinton","min_citations":10,)"
               R"("exclude_keywords":"survey","created_at":"2026-12-01T09:00:00Z","completed_at":"2026-12-02T10:00:00Z",)"
               R"("error_message":"none"})")
        << "2015 - 2020";
    // Each end of the range is filled in on its own, and a "?" takes the place of the missing
    // year.
    QByteArray startOnly = kDefaultSearch;
    startOnly.replace("\"year_start\":null", "\"year_start\":2015");
    QTest::newRow("start year only") << QByteArray(R"({"year_start":2015})") << startOnly << "2015 - ?";
    QByteArray endOnly = kDefaultSearch;
    endOnly.replace("\"year_end\":null", "\"year_end\":2020");
    QTest::newRow("end year only") << QByteArray(R"({"year_end":2020})") << endOnly << "? - 2020";

    QByteArray partial = kDefaultSearch;
    // The pattern includes the closing brace, so the new key lands at the very end of the record.
    // The raw string needs its own delimiter because the text contains a bracket followed by a
    // quote, in "(HTTP 429)", which would end a plain R"(...)" early.
    partial.replace(
        "\"error_message\":null}",
        R"json("error_message":null,"source_errors":{"PubMed":"rate limit reached (HTTP 429)","CORE":"timed out"}})json");
    // PubMed comes before CORE on purpose: a container that sorts its keys would put CORE first
    // and fail both this comparison and the one on failedSources().
    QTest::newRow("failed sources in the service's order") << QByteArray(
        R"json({"source_errors":{"PubMed":"rate limit reached (HTTP 429)","CORE":"timed out"}})json")
                                                           << partial << "? - ?";
    // An empty object means the same as no key, so it is dropped when the record is written.
    QTest::newRow("no failed source") << QByteArray(R"({"source_errors":{}})") << kDefaultSearch << "? - ?";
    QByteArray snowball = kDefaultSearch;
    snowball.replace(
        "\"error_message\":null}",
        R"("error_message":null,"kind":"snowball","parent_id":7,"direction":"both","seed_count":3})");
    QTest::newRow("snowball") << QByteArray(
        R"({"kind":"snowball","parent_id":7,"direction":"both","seed_count":3})")
                              << snowball << "? - ?";
    // Writing back is not a plain copy: the kind "query" is accepted but left out, as is the null
    // parent, so such a search looks the same as one that never mentioned a kind.
    QTest::newRow("query search keeps its kind unsaid")
        << QByteArray(R"({"kind":"query","parent_id":null})") << kDefaultSearch << "? - ?";
    QByteArray progress = kDefaultSearch;
    progress.replace("\"error_message\":null}",
                     R"("error_message":null,"sources":[{"name":"OpenAlex","state":"done","found":12}]})");
    QTest::newRow("sources' progress")
        << QByteArray(R"({"sources":[{"name":"OpenAlex","state":"done","found":12}]})") << progress
        << "? - ?";
    QTest::newRow("sources as object")
        << QByteArray(R"({"sources":{"OpenAlex":"done"}})") << QByteArray("FAIL") << "";
    // Strictness reaches into the list: one entry with a wrong kind of value makes the whole
    // search unreadable.
    QTest::newRow("found as text") << QByteArray(R"({"sources":[{"name":"OpenAlex","found":"12"}]})")
                                   << QByteArray("FAIL") << "";
    QTest::newRow("parent as text") << QByteArray(R"({"kind":"snowball","parent_id":"7"})")
                                    << QByteArray("FAIL") << "";
    QTest::newRow("source errors as text")
        << QByteArray(R"({"source_errors":"PubMed"})") << QByteArray("FAIL") << "";
    // The reason must already be text. The number 429 is not converted, unlike the values of a
    // paper.
    QTest::newRow("source reason as number")
        << QByteArray(R"({"source_errors":{"PubMed":429}})") << QByteArray("FAIL") << "";
    QTest::newRow("total as text") << QByteArray(R"({"total_results":"12"})") << QByteArray("FAIL") << "";
    QTest::newRow("count as whole real") << QByteArray(R"({"num_results":5.0})") << QByteArray("FAIL") << "";
    QTest::newRow("query as number") << QByteArray(R"({"search_query":5})") << QByteArray("FAIL") << "";
    QTest::newRow("status as boolean") << QByteArray(R"({"status":true})") << QByteArray("FAIL") << "";
}

void TestRecords::searchRead()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expected);
    QFETCH(QString, yearRange);
    if (expected == "FAIL") {
        QVERIFY_THROWS_EXCEPTION(RecordError, SearchModel::fromJson(parseJson(input)));
        return;
    }
    const SearchModel search = SearchModel::fromJson(parseJson(input));
    QCOMPARE(dumpJson(search.toJson()), expected);
    QCOMPARE(search.yearRange(), yearRange);
    // The expected texts are written for the single row that has failed sources. A further row
    // with different source errors would need columns of its own, or it would fail here.
    if (!search.sourceErrors.isEmpty()) {
        QCOMPARE(search.failedSources(), (QStringList{"PubMed", "CORE"}));
        QCOMPARE(search.sourceErrorsText(),
                 QStringLiteral("PubMed: rate limit reached (HTTP 429); CORE: timed out"));
    }
}

void TestRecords::searchStatus_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<bool>("pending");
    QTest::addColumn<bool>("processing");
    QTest::addColumn<bool>("completed");
    // Active means pending or processing, that is, a search still under way. Completed and failed
    // searches are both inactive, and failed leaves all four flags false.
    QTest::addColumn<bool>("active");
    QTest::newRow("missing means pending") << QByteArray("{}") << true << false << false << true;
    QTest::newRow("null means pending") << QByteArray(R"({"status":null})") << true << false << false << true;
    QTest::newRow("processing") << QByteArray(R"({"status":"processing"})") << false << true << false << true;
    QTest::newRow("completed") << QByteArray(R"({"status":"completed"})") << false << false << true << false;
    QTest::newRow("failed") << QByteArray(R"({"status":"failed"})") << false << false << false << false;
    // The status is compared exactly, with no change of case and no trimming. An unknown status is
    // not an error on reading; it only leaves every flag false, so such a search does not count as
    // active.
    QTest::newRow("capitalised matches nothing")
        << QByteArray(R"({"status":"Completed"})") << false << false << false << false;
    QTest::newRow("spaces match nothing")
        << QByteArray(R"({"status":" pending"})") << false << false << false << false;
}

void TestRecords::searchStatus()
{
    QFETCH(QByteArray, input);
    QFETCH(bool, pending);
    QFETCH(bool, processing);
    QFETCH(bool, completed);
    QFETCH(bool, active);
    const SearchModel search = SearchModel::fromJson(parseJson(input));
    QCOMPARE(search.isPending(), pending);
    QCOMPARE(search.isProcessing(), processing);
    QCOMPARE(search.isCompleted(), completed);
    QCOMPARE(search.isActive(), active);
}

// There is no "FAIL" marker here, since each row must be readable: a paper's odd values are
// converted or become null instead of throwing.
void TestRecords::paperRead_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("expected"); // the record through toJson

    // Missing texts have three different defaults: a placeholder for title, year and citations, an
    // empty text for authors, source, abstract and url, and null for venue, doi and pdf_path.
    QTest::newRow("empty object")
        << QByteArray("{}")
        << QByteArray(
               R"({"title":"Untitled","authors":"","year":"N/A","citations":"N/A","source":"",)"
               R"("abstract":"","url":"","venue":null,"doi":null,"pdf_path":null,"pdf_available":false,)"
               R"("quality_score":null,"relevance_score":null})");
    // Lists and objects are spelled without quotes, as in "[Ada Lovelace, Alan Turing, null]" and
    // "{name: arXiv, rank: 1}", and a real keeps its decimal, so 12.0 becomes "12.0". Empty texts
    // stay empty: "" does not turn into "Untitled", nor an empty pdf_path into null. The scores go
    // the other way, to real numbers: 3 becomes 3.0 and the text "0.87" becomes 0.87.
    QTest::newRow("every kind becomes text")
        << QByteArray(
               R"({"title":"","authors":["Ada Lovelace","Alan Turing",null],"year":2021,"citations":12.0,)"
               R"("source":{"name":"arXiv","rank":1},"abstract":true,"url":0.1,"venue":-3,)"
               R"("doi":"10.1/x","pdf_path":"","pdf_available":"True","quality_score":3,"relevance_score":"0.87"})")
        << QByteArray(
               R"({"title":"","authors":"[Ada Lovelace, Alan Turing, null]","year":"2021","citations":"12.0",)"
               R"("source":"{name: arXiv, rank: 1}","abstract":"true","url":"0.1","venue":"-3","doi":"10.1/x",)"
               R"("pdf_path":"","pdf_available":true,"quality_score":3.0,"relevance_score":0.87})");
    // Exponents are written with a sign and at least two digits: 1e21 gives "1e+21" and 2.5e-7
    // gives "2.5e-07". A score given as text may have spaces around it, so " 4.5 " is 4.5, while
    // text that is no number becomes null.
    QTest::newRow("real numbers in shortest form")
        << QByteArray(
               R"({"year":1e21,"citations":2.5e-7,"relevance_score":"not a number","quality_score":" 4.5 "})")
        << QByteArray(
               R"({"title":"Untitled","authors":"","year":"1e+21","citations":"2.5e-07","source":"",)"
               R"("abstract":"","url":"","venue":null,"doi":null,"pdf_path":null,"pdf_available":false,)"
               R"("quality_score":4.5,"relevance_score":null})");
    // The paper's number names it to the service: only a whole number within 64 bits is one.
    for (const char *id : {R"("7")", "7.0", "-1e3", "18446744073709551615", "null"}) {
        // An unusable id does not fail the read. The key is simply absent from the written record,
        // not null, so the output looks like that of a paper that never had one.
        QTest::addRow("id %s is no number", id)
            << QByteArray(R"({"title":"T","id":)") + id + "}"
            << QByteArray(
                   R"({"title":"T","authors":"","year":"N/A","citations":"N/A","source":"",)"
                   R"("abstract":"","url":"","venue":null,"doi":null,"pdf_path":null,"pdf_available":false,)"
                   R"("quality_score":null,"relevance_score":null})");
    }
    // 9007199254740993 is 2^53 + 1, the first whole number a double cannot hold. If the id passed
    // through a double anywhere on the way, it would come back ending in 992.
    QTest::newRow("id kept")
        << QByteArray(R"({"id":9007199254740993,"title":"T"})")
        << QByteArray(
               R"({"id":9007199254740993,"title":"T","authors":"","year":"N/A","citations":"N/A","source":"",)"
               R"("abstract":"","url":"","venue":null,"doi":null,"pdf_path":null,"pdf_available":false,)"
               R"("quality_score":null,"relevance_score":null})");
}

void TestRecords::paperRead()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expected);
    QCOMPARE(dumpJson(PaperModel::fromJson(parseJson(input)).toJson()), expected);
}

void TestRecords::paperDerived_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<qint64>("citationCount");
    // The year is optional, and a QVariant lets a row say "no year" without reserving a number for
    // it; even negative years are valid values here.
    QTest::addColumn<QVariant>("yearInt"); // invalid when absent
    QTest::addColumn<bool>("pdfAvailable");
    QTest::addColumn<bool>("hasPdf");

    const QVariant none;
    QTest::newRow("defaults") << QByteArray("{}") << qint64(0) << none << false << false;
    QTest::newRow("numbers") << QByteArray(R"({"citations":57,"year":2021})") << qint64(57)
                             << QVariant(qint64(2021)) << false << false;
    // Digits are picked out of the citation text and the rest is skipped, so the comma in "1,234"
    // does no harm.
    QTest::newRow("texts") << QByteArray(R"({"citations":"1,234","year":"2021"})") << qint64(1234)
                           << QVariant(qint64(2021)) << false << false;
    QTest::newRow("no digits") << QByteArray(R"({"citations":"many"})") << qint64(0) << none << false
                               << false;
    // All digits are joined, wherever they stand: the 3 and the 2 give 32. The raw string has the
    // delimiter x because its text, too, contains a bracket followed by a quote.
    QTest::newRow("mixed digits") << QByteArray(R"x({"citations":"~3 (est. 2)"})x") << qint64(32) << none
                                  << false << false;
    // A count too large for 64 bits stops at the largest value; it neither wraps round nor falls
    // back to 0.
    QTest::newRow("beyond 64 bits saturates") << QByteArray(R"({"citations":"99999999999999999999999"})")
                                              << std::numeric_limits<qint64>::max() << none << false << false;
    // Years follow another rule than citations: the whole text must be one number, with an
    // optional sign. Stray letters or a leading space, as in the rows below, give no year at all
    // instead of a partial one.
    QTest::newRow("signed years") << QByteArray(R"({"year":"-300"})") << qint64(0) << QVariant(qint64(-300))
                                  << false << false;
    QTest::newRow("plus sign") << QByteArray(R"({"year":"+2020"})") << qint64(0) << QVariant(qint64(2020))
                               << false << false;
    QTest::newRow("year with text") << QByteArray(R"({"year":"2021a"})") << qint64(0) << none << false
                                    << false;
    QTest::newRow("year with space") << QByteArray(R"({"year":" 2021"})") << qint64(0) << none << false
                                     << false;
    // A real year keeps its decimal when turned into text, and text with a decimal point is not a
    // whole number, so 2021.0 gives no year.
    QTest::newRow("year as real") << QByteArray(R"({"year":2021.0})") << qint64(0) << none << false << false;
    QTest::newRow("pdf true") << QByteArray(R"({"pdf_available":true})") << qint64(0) << none << true << true;
    QTest::newRow("pdf True text") << QByteArray(R"({"pdf_available":"True"})") << qint64(0) << none << true
                                   << true;
    // Only the JSON value true and the exact text "True" set the flag. Lowercase "true" and the
    // number 1 do not.
    QTest::newRow("pdf true text") << QByteArray(R"({"pdf_available":"true"})") << qint64(0) << none << false
                                   << false;
    QTest::newRow("pdf one") << QByteArray(R"({"pdf_available":1})") << qint64(0) << none << false << false;
    // The flag and the path are independent: a path makes hasPdf() true while pdfAvailable stays
    // false as sent. An empty path, in the next row, does not count.
    QTest::newRow("pdf path counts") << QByteArray(R"({"pdf_available":false,"pdf_path":"https://x/p.pdf"})")
                                     << qint64(0) << none << false << true;
    QTest::newRow("empty pdf path") << QByteArray(R"({"pdf_path":""})") << qint64(0) << none << false
                                    << false;
}

void TestRecords::paperDerived()
{
    QFETCH(QByteArray, input);
    QFETCH(qint64, citationCount);
    QFETCH(QVariant, yearInt);
    QFETCH(bool, pdfAvailable);
    QFETCH(bool, hasPdf);
    const PaperModel paper = PaperModel::fromJson(parseJson(input));
    QCOMPARE(paper.citationCount(), citationCount);
    // Presence is compared first, in both directions, so an unexpected year fails as well. A
    // failed comparison leaves the function, so the optional is dereferenced below only when it
    // holds a value.
    QCOMPARE(paper.yearInt().has_value(), yearInt.isValid());
    if (yearInt.isValid()) {
        QCOMPARE(*paper.yearInt(), yearInt.toLongLong());
    }
    QCOMPARE(paper.pdfAvailable, pdfAvailable);
    QCOMPARE(paper.hasPdf(), hasPdf);
}

// QML tells a missing value by null alone, so a record's property and a list's role
// must give the same null for it, and a present value as itself.
void TestRecords::missingValuesReadAsNull()
{
    // Reads a property by name through the meta-object, much as QML does. The record arrives as a
    // const reference, so its type must be decayed before the static member can be named. A
    // misspelt property name gives an invalid QVariant, which fails the type check below and does
    // not pass for a missing value.
    const auto property = [](const auto &record, const char *name) {
        const QMetaObject &meta = std::decay_t<decltype(record)>::staticMetaObject;
        return meta.property(meta.indexOfProperty(name)).readOnGadget(&record);
    };
    // Only the start year is set, so one record supplies both the missing values and a present one
    // to compare with.
    const SearchModel search = SearchModel::fromJson(parseJson(R"({"year_start":2015})"));
    SearchListModel searches;
    searches.setItems({search});
    PaperListModel papers;
    papers.setItems({PaperModel::fromJson(parseJson("{}"))});
    const UserModel user = UserModel::fromJson(parseJson("{}"));

    // Where possible a property is paired with the role for the same field, so the two paths
    // cannot drift apart. The last entry asks for row 1 of a list with one item: a row that does
    // not exist must also read as null.
    const QVariantList missing{
        property(search, "createdAt"),
        searches.index(0).data(SearchListModel::CreatedAtRole),
        property(search, "yearEnd"),
        searches.index(0).data(SearchListModel::YearEndRole),
        papers.index(0).data(PaperListModel::VenueRole),
        papers.index(0).data(PaperListModel::RelevanceScoreRole),
        property(user, "username"),
        searches.get(1),
    };
    // isNull() alone would not do, since an invalid QVariant is null as well, yet QML sees that as
    // undefined. Requiring the nullptr type tells the two apart.
    for (const QVariant &value : missing) {
        QCOMPARE(value.metaType(), QMetaType::fromType<std::nullptr_t>());
        QVERIFY(value.isNull());
    }
    QCOMPARE(property(search, "yearStart"), QVariant(qint64(2015)));
    QCOMPARE(searches.index(0).data(SearchListModel::YearStartRole), QVariant(qint64(2015)));
}

// The test runs with a core application only, so it needs no display. The moc output is included
// after it because the class with Q_OBJECT is defined in a source file, not in a header.
QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
