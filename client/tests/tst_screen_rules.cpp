/*
 * Checks, without a GUI application, that validation messages, display texts, status colours, the
 * stored appearance and screen routing give exact results. Most tests come in pairs: a function
 * ending in _data fills a table of inputs and expected outputs, and QtTest runs its partner once
 * per row, where QFETCH reads the columns by name. User and statistics rows hold JSON text that
 * the test body parses, so model reading is checked along with the texts built from it. The two
 * appearance tests share one temporary folder, so each case there needs a settings file name of
 * its own.
 */
#include "config/app_theme.h"
#include "models/search_model.h"
#include "models/user_model.h"
#include "providers/theme_provider.h"
#include "screens/auth/auth_validators.h"
#include "screens/dashboard/dashboard_stats.h"
#include "screens/home/home_texts.h"
#include "screens/router.h"
#include "screens/settings/settings_texts.h"
#include "test_support.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// The rules behind the shell and account screens: validation messages, display texts,
// the status colours, the appearance store and the route table.
class TestScreenRules : public QObject
{
    Q_OBJECT
private slots:
    // QtTest runs private slots in the order they are declared, so a new test has to be listed
    // here, its _data partner under the same name plus that suffix.
    void emailRule_data();
    void emailRule();
    void passwordRules_data();
    void passwordRules();
    void statValueText_data();
    void statValueText();
    void userTexts_data();
    void userTexts();
    void statusColourAndIcon_data();
    void statusColourAndIcon();
    void themeModeIsStoredBeforeListenersHear();
    void storedThemeIsRead_data();
    void storedThemeIsRead();
    void routes();

private:
    // Lives as long as the test object, so files written by one row are still there for the next.
    // No row of storedThemeIsRead may be tagged "order", the file name the other theme test uses.
    QTemporaryDir m_dir;
};

void TestScreenRules::emailRule_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("error");
    QTest::newRow("empty") << ""
                           << "Email is required";
    QTest::newRow("blanks only") << "   "
                                 << "Email is required";
    QTest::newRow("no dot") << "ada@lovelace"
                            << "Enter a valid email";
    QTest::newRow("no at") << "ada.lovelace"
                           << "Enter a valid email";
    // The rule asks for both an "@" and a dot but not for their order, so a dot before the "@" is
    // enough.
    QTest::newRow("dot before at") << "a.b@c"
                                   << "";
    QTest::newRow("blanks around") << "  ada@x.org  "
                                   << "";
}

void TestScreenRules::emailRule()
{
    QFETCH(QString, email);
    QFETCH(QString, error);
    QCOMPARE(AuthValidators::emailError(email), error);
}

// Each row feeds three rules: sign-in asks only for something typed, registration asks for six
// characters, and the confirmation must equal the password exactly. Two empty fields are equal, so
// the first row expects no confirmation message.
void TestScreenRules::passwordRules_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("confirmation");
    QTest::addColumn<QString>("signIn");
    QTest::addColumn<QString>("registration");
    QTest::addColumn<QString>("confirm");
    QTest::newRow("empty") << ""
                           << ""
                           << "Password is required"
                           << "Password is required"
                           << "";
    // Passwords are not trimmed as emails are: one blank is enough to sign in, but its length of 1
    // is below 6 for registration.
    QTest::newRow("blanks count") << " "
                                  << " "
                                  << ""
                                  << "At least 6 characters"
                                  << "";
    QTest::newRow("five") << "12345"
                          << "12345"
                          << ""
                          << "At least 6 characters"
                          << "";
    // Together with the row of five this fixes the limit: 5 characters are refused, 6 are
    // accepted, even if all are blanks.
    QTest::newRow("six blanks") << "      "
                                << "      "
                                << ""
                                << ""
                                << "";
    // Seven characters satisfy the length rule, so only the confirmation rule can object here, and
    // it does so over one capital letter.
    QTest::newRow("case differs") << "Secret1"
                                  << "secret1"
                                  << ""
                                  << ""
                                  << "Passwords do not match";
    QTest::newRow("trailing blank") << "secret1"
                                    << "secret1 "
                                    << ""
                                    << ""
                                    << "Passwords do not match";
}

void TestScreenRules::passwordRules()
{
    QFETCH(QString, password);
    QFETCH(QString, confirmation);
    QFETCH(QString, signIn);
    QFETCH(QString, registration);
    QFETCH(QString, confirm);
    QCOMPARE(AuthValidators::passwordError(password), signIn);
    QCOMPARE(AuthValidators::newPasswordError(password), registration);
    QCOMPARE(AuthValidators::confirmationError(password, confirmation), confirm);
}

// The values have a fixed order: total searches, completed searches, papers found, free searches
// remaining. A missing key gives "0" in its place, so the list has four entries in each row.
void TestScreenRules::statValueText_data()
{
    QTest::addColumn<QByteArray>("stats");
    QTest::addColumn<QStringList>("values");
    QTest::newRow("integers") << QByteArray(R"({"total_searches":7})") << QStringList{"7", "0", "0", "0"};
    // Numbers keep the form they were sent in, so 3.0 does not become "3". Text passes through
    // unchanged, and null is treated like a missing key.
    QTest::newRow("kinds as they come") << QByteArray(
        R"({"total_searches":12,"completed_searches":3.0,"total_papers_found":"1.2k","free_searches_remaining":null})")
                                        << QStringList{"12", "3.0", "1.2k", "0"};
    QTest::newRow("no answer") << QByteArray() << QStringList{"0", "0", "0", "0"};
}

void TestScreenRules::statValueText()
{
    QFETCH(QByteArray, stats);
    QFETCH(QStringList, values);
    // Empty bytes are not valid JSON, so they stand for the case without an answer and take the
    // none() path instead of the parser.
    const UserStats read = stats.isEmpty() ? UserStats::none() : UserStats::fromJson(parseJson(stats));
    QCOMPARE(read.values, values);
}

void TestScreenRules::userTexts_data()
{
    QTest::addColumn<QByteArray>("user"); // empty: no user held
    QTest::addColumn<QString>("greeting");
    QTest::addColumn<QString>("accountLine");
    QTest::addColumn<QString>("avatar");
    QTest::addColumn<QString>("referral");
    QTest::addColumn<QString>("credits");

    QTest::newRow("no user") << QByteArray() << "Welcome, Researcher!"
                             << "0 free searches left today"
                             << "?"
                             << "None" << QStringLiteral("€0.00");
    QTest::newRow("free user") << QByteArray(
        R"({"email":"grace@navy.mil","free_searches_today":100,"referral_credits":12.5})")
                               << "Welcome, grace!"
                               << "100 free searches left today"
                               << "G"
                               << "None" << QStringLiteral("€12.50");
    // The date lies well in the past and the row still expects a premium member: having an
    // access_until decides, not how it compares with today.
    QTest::newRow("access date makes premium") << QByteArray(
        R"({"email":"a@b.c","username":"ada","access_until":"2020-01-01","referral_code":"ADA1"})")
                                               << "Welcome, ada!"
                                               << "Premium Member"
                                               << "A"
                                               << "ADA1" << QStringLiteral("€0.00");
    QTest::newRow("subscription makes premium")
        << QByteArray(R"({"email":"a@b.c","has_subscription":true})") << "Welcome, a!"
        << "Premium Member"
        << "A"
        << "None" << QStringLiteral("€0.00");
    // An empty username is not replaced by the email name, unlike a missing one, so the greeting
    // has no name and the avatar falls back to "?". The missing free_searches_today reads as 100,
    // whereas no user at all gives 0.
    QTest::newRow("empty username") << QByteArray(R"({"email":"a@b.c","username":""})") << "Welcome, !"
                                    << "100 free searches left today"
                                    << "?"
                                    << "None" << QStringLiteral("€0.00");
}

void TestScreenRules::userTexts()
{
    QFETCH(QByteArray, user);
    QFETCH(QString, greeting);
    QFETCH(QString, accountLine);
    QFETCH(QString, avatar);
    QFETCH(QString, referral);
    QFETCH(QString, credits);
    // An invalid QVariant means that no user is held. The text functions take the variant itself,
    // so both cases go through the same calls.
    const QVariant value
        = user.isEmpty() ? QVariant() : QVariant::fromValue(UserModel::fromJson(parseJson(user)));
    QCOMPARE(DashboardTexts::greeting(value), greeting);
    QCOMPARE(DashboardTexts::accountLine(value), accountLine);
    // The premium flag has no column of its own; the expected account line decides it. With no
    // user the left side stops at isValid(), and the line about free searches makes the right side
    // false too.
    QCOMPARE(value.isValid() && value.value<UserModel>().isPremium(),
             accountLine == QLatin1String("Premium Member"));
    QCOMPARE(SettingsTexts::avatarLetter(value), avatar);
    QCOMPARE(SettingsTexts::referralCode(value), referral);
    QCOMPARE(SettingsTexts::credits(value), credits);
}

// Letter case is ignored, so "COMPLETED" and "Failed" are recognised. A status outside the four
// known ones gets the grey colour and the help icon.
void TestScreenRules::statusColourAndIcon_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("colour");
    QTest::addColumn<QString>("icon");
    QTest::newRow("pending") << "pending"
                             << "#ffffc107"
                             << "schedule";
    QTest::newRow("processing") << "processing"
                                << "#ff17a2b8"
                                << "sync";
    QTest::newRow("completed in capitals") << "COMPLETED"
                                           << "#ff28a745"
                                           << "check_circle";
    QTest::newRow("failed") << "Failed"
                            << "#ffdc3545"
                            << "error";
    QTest::newRow("unknown") << "queued"
                             << "#ff9e9e9e"
                             << "help_outline";
    QTest::newRow("empty") << ""
                           << "#ff9e9e9e"
                           << "help_outline";
    // The status is not trimmed, so one leading blank makes it unknown.
    QTest::newRow("blank around") << " pending"
                                  << "#ff9e9e9e"
                                  << "help_outline";
}

void TestScreenRules::statusColourAndIcon()
{
    QFETCH(QString, status);
    QFETCH(QString, colour);
    QFETCH(QString, icon);
    // HexArgb puts the alpha value first, so the leading "ff" in each expected colour also checks
    // that it is opaque.
    QCOMPARE(AppTheme::statusColor(status).name(QColor::HexArgb), colour);
    QCOMPARE(AppTheme::statusIcon(status), icon);
    // This check and the two label checks below do not use the row's data; they simply repeat with
    // each row.
    QCOMPARE(DashboardTexts::searchSubtitle(QStringLiteral("completed"), 42, QStringLiteral("2015 - 2020")),
             QStringLiteral("COMPLETED • 42 papers • 2015 - 2020"));
    QCOMPARE(HomeTexts::activeLabel(2), QStringLiteral("2 active"));
    // A count of zero gives an empty text, not "0 active".
    QCOMPARE(HomeTexts::activeLabel(0), QString());
}

void TestScreenRules::themeModeIsStoredBeforeListenersHear()
{
    const QString file = m_dir.filePath(QStringLiteral("order.ini"));
    ThemeProvider theme(new QSettings(file, QSettings::IniFormat));
    theme.init();
    QCOMPARE(theme.themeMode(), ThemeProvider::System);

    QStringList heard;
    // Connected after init(), which emits changed itself and would add an entry to the list.
    // QSettings objects on the same file in one process see each other's values at once, so this
    // fresh one shows whether the value was set before the signal.
    connect(&theme, &ThemeProvider::changed, this, [&] {
        // What a listener finds in the store when it is told.
        heard << QSettings(file, QSettings::IniFormat)
                     .value(QStringLiteral("theme_mode"), QStringLiteral("<none>"))
                     .toString();
    });
    theme.toggleTheme(); // system goes to dark
    theme.toggleTheme();
    QCOMPARE(heard, (QStringList{"dark", "light"}));
    QCOMPARE(theme.themeMode(), ThemeProvider::Light);
    theme.setThemeMode(ThemeProvider::System);
    QCOMPARE(heard.last(), QStringLiteral("<none>"));
}

// Only the exact words "dark" and "light" are understood. A different case, another word or a
// missing entry all give System.
void TestScreenRules::storedThemeIsRead_data()
{
    QTest::addColumn<QString>("stored"); // empty: no entry
    QTest::addColumn<int>("mode");
    QTest::newRow("dark") << "dark" << int(ThemeProvider::Dark);
    QTest::newRow("light") << "light" << int(ThemeProvider::Light);
    QTest::newRow("case differs") << "Dark" << int(ThemeProvider::System);
    QTest::newRow("unknown") << "sepia" << int(ThemeProvider::System);
    QTest::newRow("no entry") << "" << int(ThemeProvider::System);
}

void TestScreenRules::storedThemeIsRead()
{
    QFETCH(QString, stored);
    QFETCH(int, mode);
    const QString file = m_dir.filePath(QStringLiteral("%1.ini").arg(QTest::currentDataTag()));
    if (!stored.isEmpty()) {
        // The temporary object is destroyed at the end of this statement, which writes the value
        // out before the provider opens the file.
        QSettings(file, QSettings::IniFormat).setValue(QStringLiteral("theme_mode"), stored);
    }
    ThemeProvider theme(new QSettings(file, QSettings::IniFormat));
    // Attached before init() so that its signal is counted: exactly one is expected, even when the
    // mode stays System.
    QSignalSpy spy(&theme, &ThemeProvider::changed);
    theme.init();
    QCOMPARE(int(theme.themeMode()), mode);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(theme.isDark(), mode == ThemeProvider::Dark);
}

void TestScreenRules::routes()
{
    Router router;
    QSignalSpy pushed(&router, &Router::pushRequested);
    QSignalSpy replaced(&router, &Router::replaceRequested);
    for (const QString &route : Router::namedRoutes()) {
        // Guards against a route whose screen has no file. The message names the failing route,
        // which the loop would otherwise hide.
        QVERIFY2(!Router::screenFile(Router::screenFor(route)).isEmpty(), qPrintable(route));
    }
    QVERIFY(router.replace(QStringLiteral("/home")));
    // The signal carries the screen's name as its first argument, not the route that was asked
    // for.
    QCOMPARE(replaced.at(0).at(0).toString(), QStringLiteral("HomeScreen"));

    // "/results" needs its search; an unknown name opens nothing.
    QVERIFY(!router.push(QStringLiteral("/results")));
    QVERIFY(!router.push(QStringLiteral("/nowhere")));
    SearchModel search;
    search.id = 40;
    QVERIFY(router.push(QStringLiteral("/results"), QVariant::fromValue(search)));
    // One entry after three calls shows that the two refused pushes emitted nothing.
    QCOMPARE(pushed.size(), 1);
    QCOMPARE(pushed.at(0).at(0).toString(), QStringLiteral("ResultsScreen"));
    // The search was passed bare, but the signal's second argument is a map that holds it under
    // "search".
    const QVariant argument = pushed.at(0).at(1).toMap().value(QStringLiteral("search"));
    QCOMPARE(argument.value<SearchModel>().id, 40);
}

// A core application is enough, because QColor is a plain value class and no window is opened. The
// moc file is included below because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestScreenRules)
#include "tst_screen_rules.moc"
