#include "router.h"

#include "models/search_model.h"

#include <QHash>
#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcRouter, "quillory.router", QtInfoMsg)

const QHash<QString, QString> &table()
{
    static const QHash<QString, QString> routes{
        {QStringLiteral("/"), QStringLiteral("SplashScreen")},
        {QStringLiteral("/login"), QStringLiteral("LoginScreen")},
        {QStringLiteral("/register"), QStringLiteral("RegisterScreen")},
        {QStringLiteral("/home"), QStringLiteral("HomeScreen")},
        {QStringLiteral("/search"), QStringLiteral("SearchScreen")},
        {QStringLiteral("/pricing"), QStringLiteral("PricingScreen")},
        {QStringLiteral("/settings"), QStringLiteral("SettingsScreen")},
    };
    return routes;
}
} // namespace

const QStringList &Router::namedRoutes()
{
    static const QStringList names{
        QStringLiteral("/"),       QStringLiteral("/login"),   QStringLiteral("/register"),
        QStringLiteral("/home"),   QStringLiteral("/search"),  QStringLiteral("/pricing"),
        QStringLiteral("/settings"),
    };
    return names;
}

QString Router::screenFor(const QString &route)
{
    if (route == QLatin1String("/results")) {
        return QStringLiteral("ResultsScreen");
    }
    return table().value(route);
}

std::optional<QVariantMap> Router::properties(const QString &route, const QVariant &argument)
{
    if (route == QLatin1String("/results")) {
        if (!argument.canConvert<SearchModel>()) {
            qCWarning(lcRouter) << "\"/results\" needs the search to show";
            return std::nullopt;
        }
        return QVariantMap{{QStringLiteral("search"), argument}};
    }
    if (!table().contains(route)) {
        qCWarning(lcRouter) << "no route named" << route;
        return std::nullopt;
    }
    return QVariantMap{};
}

QString Router::screenFile(const QString &screen)
{
    static const QHash<QString, QString> files{
        {QStringLiteral("SplashScreen"), QStringLiteral("splash/SplashScreen.qml")},
        {QStringLiteral("LoginScreen"), QStringLiteral("auth/LoginScreen.qml")},
        {QStringLiteral("RegisterScreen"), QStringLiteral("auth/RegisterScreen.qml")},
        {QStringLiteral("HomeScreen"), QStringLiteral("home/HomeScreen.qml")},
        {QStringLiteral("SearchScreen"), QStringLiteral("search/SearchScreen.qml")},
        {QStringLiteral("PricingScreen"), QStringLiteral("pricing/PricingScreen.qml")},
        {QStringLiteral("SettingsScreen"), QStringLiteral("settings/SettingsScreen.qml")},
        {QStringLiteral("ResultsScreen"), QStringLiteral("search/ResultsScreen.qml")},
        {QStringLiteral("SearchesListScreen"), QStringLiteral("search/SearchesListScreen.qml")},
    };
    return files.value(screen);
}

bool Router::push(const QString &route, const QVariant &argument)
{
    const auto props = properties(route, argument);
    if (!props) {
        return false;
    }
    emit pushRequested(screenFor(route), *props);
    return true;
}

bool Router::replace(const QString &route, const QVariant &argument)
{
    const auto props = properties(route, argument);
    if (!props) {
        return false;
    }
    emit replaceRequested(screenFor(route), *props);
    return true;
}

void Router::pop()
{
    emit popRequested();
}
