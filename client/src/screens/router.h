#pragma once

#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

// Navigation by route name. Screens ask for a route; the root view's StackView carries
// the request out. "/results" is the one route that takes an argument: the search.
class Router : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // The named routes, each a screen that takes no argument.
    static const QStringList &namedRoutes();
    // The QML type that shows `route`, or an empty text when no route has that name.
    Q_INVOKABLE static QString screenFor(const QString &route);
    // The file of a screen type, relative to the root view's folder.
    Q_INVOKABLE static QString screenFile(const QString &screen);

    // Each answers false, and does nothing, for a name without a route.
    Q_INVOKABLE bool push(const QString &route, const QVariant &argument = {});
    Q_INVOKABLE bool replace(const QString &route, const QVariant &argument = {});
    // Replaces every screen of the history, so that none of them lives on underneath.
    Q_INVOKABLE bool replaceAll(const QString &route, const QVariant &argument = {});
    Q_INVOKABLE void pop();

signals:
    void pushRequested(const QString &screen, const QVariantMap &properties);
    void replaceRequested(const QString &screen, const QVariantMap &properties);
    void replaceAllRequested(const QString &screen, const QVariantMap &properties);
    void popRequested();

private:
    static std::optional<QVariantMap> properties(const QString &route, const QVariant &argument);
    // Emits `navigation` with the screen and properties of `route`; false for an unknown route.
    bool request(void (Router::*navigation)(const QString &, const QVariantMap &), const QString &route,
                 const QVariant &argument);
};
