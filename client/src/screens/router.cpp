/*
 * Turns a route name into a screen's QML type and starting properties and announces them by
 * signal, leaving the change of the stack to the listener. One constant table answers the lookups:
 * a route gives a type, a type gives a file. The three forward moves differ only in the signal
 * they pass to `request`, which has the route and its argument checked first and emits nothing if
 * either is unfit. Going back names no route, so it is announced unchecked.
 */
#include "router.h"

#include "models/search_model.h"

#include <QList>
#include <QLoggingCategory>

#include <algorithm>

namespace {
Q_LOGGING_CATEGORY(lcRouter, "quillory.router", QtInfoMsg)

// Every screen the root view shows: its route (none for a screen shown only inside
// another), its QML type, its file relative to the root view's folder, and whether its
// route needs the search to show.
struct Screen
{
    QString route;
    QString type;
    QString file;
    bool takesSearch = false;
};

const QList<Screen> &screens()
{
    static const QList<Screen> table{
        {QStringLiteral("/"), QStringLiteral("SplashScreen"), QStringLiteral("splash/SplashScreen.qml")},
        {QStringLiteral("/login"), QStringLiteral("LoginScreen"), QStringLiteral("auth/LoginScreen.qml")},
        {QStringLiteral("/register"), QStringLiteral("RegisterScreen"),
         QStringLiteral("auth/RegisterScreen.qml")},
        {QStringLiteral("/home"), QStringLiteral("HomeScreen"), QStringLiteral("home/HomeScreen.qml")},
        {QStringLiteral("/search"), QStringLiteral("SearchScreen"),
         QStringLiteral("search/SearchScreen.qml")},
        {QStringLiteral("/pricing"), QStringLiteral("PricingScreen"),
         QStringLiteral("pricing/PricingScreen.qml")},
        {QStringLiteral("/settings"), QStringLiteral("SettingsScreen"),
         QStringLiteral("settings/SettingsScreen.qml")},
        {QStringLiteral("/results"), QStringLiteral("ResultsScreen"),
         QStringLiteral("search/ResultsScreen.qml"), true},
        {QStringLiteral("/screening"), QStringLiteral("ScreeningScreen"),
         QStringLiteral("search/ScreeningScreen.qml"), true},
        {QString(), QStringLiteral("SearchesListScreen"), QStringLiteral("search/SearchesListScreen.qml")},
    };
    return table;
}

// The member pointer chooses which text of a row is compared, so one search serves routes and
// types alike. The answer points into the static table, which never changes, so it stays valid.
const Screen *find(QString Screen::*field, const QString &value)
{
    // A screen shown only inside another has an empty route in the table. Without this check,
    // looking up "" would find SearchesListScreen.
    if (value.isEmpty()) {
        return nullptr;
    }
    const QList<Screen> &table = screens();
    const auto it = std::find_if(table.cbegin(), table.cend(),
                                 [&](const Screen &screen) { return screen.*field == value; });
    return it == table.cend() ? nullptr : &*it;
}
} // namespace

const QStringList &Router::namedRoutes()
{
    // Built on the first call, in table order. "/results" and "/screening" are left out because
    // they need a search, and the row without a route because nobody can ask for it.
    static const QStringList names = [] {
        QStringList routes;
        for (const Screen &screen : screens()) {
            if (!screen.route.isEmpty() && !screen.takesSearch) {
                routes.append(screen.route);
            }
        }
        return routes;
    }();
    return names;
}

QString Router::screenFor(const QString &route)
{
    const Screen *screen = find(&Screen::route, route);
    return screen ? screen->type : QString();
}

QString Router::screenFile(const QString &screen)
{
    const Screen *found = find(&Screen::type, screen);
    return found ? found->file : QString();
}

// No value means the request is refused; an empty map means the screen opens without properties.
// An argument given to a route that takes none is dropped.
std::optional<QVariantMap> Router::properties(const QString &route, const QVariant &argument)
{
    const Screen *screen = find(&Screen::route, route);
    if (!screen) {
        qCWarning(lcRouter) << "no route named" << route;
        return std::nullopt;
    }
    if (!screen->takesSearch) {
        return QVariantMap{};
    }
    // An argument left out is an invalid variant, which converts to nothing, so a plain push of
    // "/results" ends here with a warning.
    if (!argument.canConvert<SearchModel>()) {
        qCWarning(lcRouter) << route << "needs the search to show";
        return std::nullopt;
    }
    return QVariantMap{{QStringLiteral("search"), argument}};
}

bool Router::request(void (Router::*navigation)(const QString &, const QVariantMap &), const QString &route,
                     const QVariant &argument)
{
    const auto props = properties(route, argument);
    if (!props) {
        return false;
    }
    // The route was found just above, so `screenFor` cannot come back empty here.
    emit(this->*navigation)(screenFor(route), *props);
    return true;
}

bool Router::push(const QString &route, const QVariant &argument)
{
    return request(&Router::pushRequested, route, argument);
}

bool Router::replace(const QString &route, const QVariant &argument)
{
    return request(&Router::replaceRequested, route, argument);
}

bool Router::replaceAll(const QString &route, const QVariant &argument)
{
    return request(&Router::replaceAllRequested, route, argument);
}

void Router::pop()
{
    emit popRequested();
}
