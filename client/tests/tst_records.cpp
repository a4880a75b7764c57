#include "models/plan_model.h"
#include "models/user_model.h"
#include "test_support.h"

#include <QTest>

namespace {
// The full user record of an empty object, as toJson writes it.
const QByteArray kDefaultUser =
    R"({"id":0,"email":"","username":null,"is_admin":false,"is_active":true,"created_at":null,)"
    R"("access_until":null,"has_subscription":false,"free_searches_today":100,)"
    R"("preferred_language":"en","referral_code":null,"referral_credits":0.0,"is_public":false,)"
    R"("institution_id":null})";
} // namespace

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
};

// Each row: the object read, and either the full record it gives (through toJson, which
// also pins the key order) or "FAIL" when the strict read must refuse it.
void TestRecords::userRead_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("empty object takes every default") << QByteArray("{}") << kDefaultUser;
    QTest::newRow("nulls take the defaults too")
        << QByteArray(R"({"id":null,"email":null,"username":null,"is_admin":null,"is_active":null,)"
                      R"("created_at":null,"access_until":null,"has_subscription":null,)"
                      R"("free_searches_today":null,"preferred_language":null,"referral_code":null,)"
                      R"("referral_credits":null,"is_public":null,"institution_id":null})")
        << kDefaultUser;
    QTest::newRow("full record, unknown keys ignored")
        << QByteArray(R"({"institution_id":4,"is_public":true,"referral_credits":2.5,"referral_code":"AB12",)"
                      R"("preferred_language":"de","free_searches_today":7,"has_subscription":true,)"
                      R"("access_until":"2027-01-01T00:00:00Z","created_at":"2026-12-01T10:00:00",)"
                      R"("is_active":false,"is_admin":true,"username":"  Ada ","email":"ADA@x.org","id":42,)"
                      R"("extra":[1,2]})")
        << QByteArray(R"({"id":42,"email":"ADA@x.org","username":"  Ada ","is_admin":true,"is_active":false,)"
                      R"("created_at":"2026-12-01T10:00:00","access_until":"2027-01-01T00:00:00Z",)"
                      R"("has_subscription":true,"free_searches_today":7,"preferred_language":"de",)"
                      R"("referral_code":"AB12","referral_credits":2.5,"is_public":true,"institution_id":4})");
    QByteArray zeroFree = kDefaultUser;
    zeroFree.replace("\"free_searches_today\":100", "\"free_searches_today\":0");
    QTest::newRow("zero free searches stays zero") << QByteArray(R"({"free_searches_today":0})") << zeroFree;
    QByteArray credits = kDefaultUser;
    credits.replace("\"referral_credits\":0.0", "\"referral_credits\":12.0");
    QTest::newRow("integer credits become real") << QByteArray(R"({"referral_credits":12})") << credits;
    QTest::newRow("real credits stay real") << QByteArray(R"({"referral_credits":12.0})") << credits;

    const QByteArray fail("FAIL");
    QTest::newRow("id as text") << QByteArray(R"({"id":"5"})") << fail;
    QTest::newRow("id as whole real number") << QByteArray(R"({"id":5.0})") << fail;
    QTest::newRow("id beyond 64 bits") << QByteArray(R"({"id":18446744073709551615})") << fail;
    QTest::newRow("flag as integer") << QByteArray(R"({"is_admin":1})") << fail;
    QTest::newRow("credits as text") << QByteArray(R"({"referral_credits":"12"})") << fail;
    QTest::newRow("email as number") << QByteArray(R"({"email":3})") << fail;
    QTest::newRow("free searches as real") << QByteArray(R"({"free_searches_today":1.5})") << fail;
    QTest::newRow("institution as text") << QByteArray(R"({"institution_id":"4"})") << fail;
    QTest::newRow("not an object") << QByteArray(R"([{"id":1}])") << fail;
}

void TestRecords::userRead()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expected);
    if (expected == "FAIL") {
        QVERIFY_THROWS_EXCEPTION(RecordError, UserModel::fromJson(parseJson(input)));
        return;
    }
    QCOMPARE(dumpJson(UserModel::fromJson(parseJson(input)).toJson()), expected);
}

void TestRecords::userDisplayName_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("expected");
    QTest::newRow("username wins") << QByteArray(R"({"username":"ada","email":"x@y.org"})") << "ada";
    QTest::newRow("empty username still wins") << QByteArray(R"({"username":"","email":"x@y.org"})") << "";
    QTest::newRow("e-mail before @") << QByteArray(R"({"email":"grace@navy.mil"})") << "grace";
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
    QTest::addColumn<QString>("duration"); // empty: the read must fail
    QTest::addColumn<QString>("price");

    QTest::newRow("empty object") << QByteArray("{}") << "0 Days" << QStringLiteral("€0.00");
    QTest::newRow("1 day") << QByteArray(R"({"days":1,"price":2.99})") << "1 Day" << QStringLiteral("€2.99");
    QTest::newRow("7 days") << QByteArray(R"({"days":7,"price":9.5})") << "1 Week" << QStringLiteral("€9.50");
    QTest::newRow("30 days") << QByteArray(R"({"days":30,"price":19.99})") << "1 Month" << QStringLiteral("€19.99");
    for (int days : {2, 6, 8, 29, 31, 365}) {
        QTest::addRow("%d days", days) << QByteArray(R"({"days":)" + QByteArray::number(days) + "}")
                                       << QString::number(days) + QStringLiteral(" Days")
                                       << QStringLiteral("€0.00");
    }
    QTest::newRow("integer price") << QByteArray(R"({"price":5})") << "0 Days" << QStringLiteral("€5.00");
    QTest::newRow("rounded price") << QByteArray(R"({"price":4.999})") << "0 Days" << QStringLiteral("€5.00");
    QTest::newRow("large price has no separator")
        << QByteArray(R"({"price":12345.6})") << "0 Days" << QStringLiteral("€12345.60");
    QTest::newRow("other currency still in euros")
        << QByteArray(R"({"price":3,"currency":"USD"})") << "0 Days" << QStringLiteral("€3.00");

    QTest::newRow("id as number") << QByteArray(R"({"id":1})") << "" << "";
    QTest::newRow("days as text") << QByteArray(R"({"days":"30"})") << "" << "";
    QTest::newRow("days as real") << QByteArray(R"({"days":30.0})") << "" << "";
    QTest::newRow("price as text") << QByteArray(R"({"price":"9.99"})") << "" << "";
    QTest::newRow("currency as number") << QByteArray(R"({"currency":978})") << "" << "";
}

void TestRecords::planRead()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, duration);
    QFETCH(QString, price);
    if (duration.isEmpty()) {
        QVERIFY_THROWS_EXCEPTION(RecordError, PlanModel::fromJson(parseJson(input)));
        return;
    }
    const PlanModel plan = PlanModel::fromJson(parseJson(input));
    QCOMPARE(plan.durationLabel(), duration);
    QCOMPARE(plan.priceFormatted(), price);
}

QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
