// The screenshot tour: starts the real root view against a stub service that holds a
// realistic account, walks through every screen and saves a picture of each.
//   quillory-tour DIR [--dark] [--live API-ADDRESS]

#include "providers/theme_provider.h"
#include "quillory_app.h"
#include "services/api_service.h"
#include "stub_service.h"
#include "tour_data.h"
#include "tour_driver.h"
#include "tour_search.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QStandardPaths>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>

// Refers to the plugin class of a statically linked QML module by name, so the linker keeps it and
// the engine can find the module's types.
Q_IMPORT_QML_PLUGIN(QuilloryPlugin)

namespace {

// Walks the screens in one fixed order. Each step starts from the screen the step before left
// open, and a failed check is counted without stopping the walk, so one early failure can bring on
// several later ones. The first message on stderr is the one to look at.
void run(TourDriver &tour, StubService &stub, const QString &prefix)
{
    const auto check = [&tour](bool ok, const char *what) { tour.check(ok, what); };
    const auto shot = [&](const char *name) { tour.shoot(prefix + QLatin1String(name)); };

    // The splash is caught by time alone, as there is no item to wait for: 900 ms here and 350 ms
    // inside shoot() put the picture about 1250 ms into the walk.
    tour.settle(900);
    shot("01-splash");

    // This wait also covers the rest of the start-up, so it gets 15 s instead of the default 10.
    check(tour.waitForItem(QStringLiteral("signInButton"), 15000), "the sign-in screen did not appear");
    shot("02-login");
    // Submitted with both fields still empty, which brings up the validation message.
    tour.clickName(QStringLiteral("signInButton"));
    check(tour.waitForText(QStringLiteral("Email is required")), "no validation message");
    shot("03-login-validation");

    tour.clickName(QStringLiteral("signUpLink"));
    check(tour.waitForItem(QStringLiteral("createButton")), "the registration screen did not appear");
    // Three characters, short of the required six, so the form refuses the password.
    tour.type(QStringLiteral("passwordField"), QStringLiteral("abc"));
    tour.clickName(QStringLiteral("createButton"));
    check(tour.waitForText(QStringLiteral("At least 6 characters")), "no password rule message");
    shot("04-register");
    tour.clickText(QStringLiteral("Sign In"));
    check(tour.waitForItem(QStringLiteral("signInButton")), "back to sign-in failed");

    // The stub picks its answer by method and path alone, so the login route accepts whatever is
    // typed here.
    tour.type(QStringLiteral("emailField"), QStringLiteral("ada.lovelace@cam.ac.uk"));
    tour.type(QStringLiteral("passwordField"), QStringLiteral("analytical-engine"));
    tour.clickName(QStringLiteral("signInButton"));
    check(tour.waitForItem(QStringLiteral("welcomeCard")), "the home screen did not appear");
    // This is total_papers_found from the stats answer in scriptResearcher(). The match is on the
    // item's whole text, so a change to that number or to the way it is formatted has to be made
    // here too.
    check(tour.waitForText(QStringLiteral("1284")), "the statistics did not load");
    shot("05-dashboard");

    // Has to start on the home screen. It comes back on the searches list, where the Settings tab
    // clicked next can be reached.
    runSearchTour(tour, prefix);

    tour.clickText(QStringLiteral("Settings"));
    check(tour.waitForItem(QStringLiteral("signOutButton")), "the settings tab did not appear");
    shot("07-settings");
    tour.clickName(QStringLiteral("changePasswordRow"));
    check(tour.waitForItem(QStringLiteral("changeButton")), "the change-password dialog did not open");
    shot("08-change-password");
    // The service takes its time: "Change" shows that it works on it.
    StubService::Answer changed = StubService::Answer::json(200, R"({"message":"Password changed"})");
    // The busy picture is taken about 650 ms after the click (300 ms settling, 350 ms in shoot()),
    // well inside these 1500 ms. A delay near 650 ms would let the answer arrive first.
    changed.delayMs = 1500;
    stub.route("POST", "/api/v1/user/change-password", changed);
    tour.type(QStringLiteral("currentPasswordField"), QStringLiteral("analytical-engine"));
    tour.type(QStringLiteral("newPasswordField"), QStringLiteral("difference-engine"));
    tour.clickName(QStringLiteral("changeButton"));
    tour.settle(300);
    shot("08b-change-password-busy");
    check(tour.waitForText(QStringLiteral("Password changed successfully")), "no password change message");
    tour.settle(400);
    tour.clickName(QStringLiteral("signOutButton"));
    check(tour.waitForItem(QStringLiteral("confirmSignOut")), "the sign-out dialog did not open");
    shot("09-sign-out");
    // Cancelled so that the session stays signed in for the pricing steps.
    tour.clickName(QStringLiteral("cancelSignOut"));
    tour.settle(400);

    tour.clickName(QStringLiteral("upgradeRow"));
    check(tour.waitForText(QStringLiteral("Payment Methods")), "the pricing screen did not appear");
    shot("10-pricing");
    tour.clickText(QStringLiteral("Upgrade Now"));
    check(tour.waitForItem(QStringLiteral("snackText")), "no upgrade message");
    shot("11-pricing-upgrade");
}

// Against a real service: a new account is made through the registration screen, then
// used the way a new user would.
void runLive(TourDriver &tour, const QString &prefix)
{
    const auto check = [&tour](bool ok, const char *what) { tour.check(ok, what); };
    const auto shot = [&](const char *name) { tour.shoot(prefix + QLatin1String(name)); };
    // The time in milliseconds makes a new address for each run, as the service keeps the accounts
    // of earlier runs.
    const QString email = QStringLiteral("tour-%1@example.org").arg(QDateTime::currentMSecsSinceEpoch());

    check(tour.waitForItem(QStringLiteral("signUpLink"), 15000), "the sign-in screen did not appear");
    tour.clickName(QStringLiteral("signUpLink"));
    check(tour.waitForItem(QStringLiteral("createButton")), "the registration screen did not appear");
    tour.type(QStringLiteral("emailField"), email);
    tour.type(QStringLiteral("passwordField"), QStringLiteral("correct horse"));
    tour.type(QStringLiteral("confirmationField"), QStringLiteral("correct horse"));
    // A code the service is expected not to know. The refusal has to show in the error box before
    // the form is sent again without it.
    tour.type(QStringLiteral("referralField"), QStringLiteral("NO-SUCH-CODE"));
    tour.clickName(QStringLiteral("createButton"));
    check(tour.waitForItem(QStringLiteral("errorBox")), "an unknown referral code was not refused");
    shot("live-01-register-refused");
    // With an empty text this sends no keys: it only clicks the field and so gives it the focus.
    // The old code is removed by the property write that follows.
    tour.type(QStringLiteral("referralField"), QString());
    if (QQuickItem *field = tour.find(QStringLiteral("referralField"))) {
        // type() can only add characters, so the field is emptied through its property. Otherwise
        // the second attempt would send the refused code again.
        field->setProperty("text", QString());
    }
    tour.clickName(QStringLiteral("createButton"));
    check(tour.waitForItem(QStringLiteral("welcomeCard")), "registration did not open the home screen");
    // The figures come from a real service here, so they get longer to arrive before the picture.
    tour.settle(1500);
    shot("live-02-dashboard");
    tour.clickText(QStringLiteral("Settings"));
    check(tour.waitForItem(QStringLiteral("signOutButton")), "no settings tab");
    shot("live-03-settings");
    tour.clickName(QStringLiteral("upgradeRow"));
    check(tour.waitForText(QStringLiteral("Payment Methods")), "no pricing screen");
    shot("live-04-pricing");
}

} // namespace

// Returns 0 when every check held, 1 when the stub or the root view did not start or a check
// failed, and 2 when the output directory is missing from the command line.
int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: quillory-tour DIR [--dark]\n");
        return 2;
    }
    const bool dark = args.contains(QStringLiteral("--dark"));
    // Gives -1 when the option is absent. Index 0 is the program's name, so the tests below ask
    // for an index above 0.
    const qsizetype live = args.indexOf(QStringLiteral("--live"));
    // The directory has to be the first argument, before any option. It is created along with its
    // missing parents.
    QDir output(args.at(1));
    output.mkpath(QStringLiteral("."));

    // Keep the tour's preferences apart from the user's.
    QStandardPaths::setTestModeEnabled(true);
    // Declared before the engine and therefore destroyed after it, so the stub is there for as
    // long as the screens can send requests. It is started for a live tour as well.
    StubService stub;
    if (!stub.start()) {
        std::fprintf(stderr, "tour: the stub service did not start\n");
        return 1;
    }
    // The routes have to be in place before the QML loads, since the screens can ask for data from
    // then on. scriptSearches() also remembers the stub for runSearchTour().
    scriptResearcher(stub);
    scriptSearches(stub);
    // --live ADDRESS tours a running service instead, e.g. http://127.0.0.1:5000/api/v1
    const QString apiUrl = live > 0 && live + 1 < args.size() ? args.at(live + 1) : stub.apiUrl();
    // Installed before the engine loads the root view, so that the screens' requests go to the
    // chosen address from the first one on.
    ApiService::setInstance(new ApiService(apiUrl, nullptr, &app));

    QuilloryApp::prepare();
    ThemeProvider::instance()->setThemeMode(dark ? ThemeProvider::ThemeMode::Dark
                                                 : ThemeProvider::ThemeMode::Light);
    QQmlApplicationEngine engine;
    QuilloryApp::configureEngine(engine);
    engine.load(QUrl(QString::fromLatin1(QuilloryApp::mainQml)));
    // load() returns nothing; a QML file that fails to load shows only as an empty list of root
    // objects. The driver needs a window to work on, so the tour ends here in that case.
    if (engine.rootObjects().isEmpty()) {
        return 1;
    }
    TourDriver tour(engine, output);
    const QString prefix = QLatin1String(dark ? "dark-" : "light-");
    if (live > 0) {
        runLive(tour, prefix);
    } else {
        run(tour, stub, prefix);
    }
    // The appearance is the user's; leave no trace of the tour's choice.
    ThemeProvider::instance()->setThemeMode(ThemeProvider::ThemeMode::System);
    return tour.failures() == 0 ? 0 : 1;
}
