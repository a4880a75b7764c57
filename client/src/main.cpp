#include "services/api_service.h"

#include <QCoreApplication>
#include <QTimer>

#include <QCoroTask>

#include <cstdio>

// Restores the stored session against the service and reports the outcome.
static QCoro::Task<> restoreSession()
{
    ApiService *api = ApiService::instance();
    co_await api->init();
    std::printf("%s\n", api->isAuthenticated() ? "Signed in: the stored session is valid."
                                               : "Signed out: no valid stored session.");
    QCoreApplication::quit();
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quillory"));
    QCoreApplication::setOrganizationName(QStringLiteral("Quillory"));
    QTimer::singleShot(0, &app, [] { restoreSession(); });
    return app.exec();
}
