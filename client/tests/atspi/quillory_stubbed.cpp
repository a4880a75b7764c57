// The program as it starts for a user, against the scripted stub service instead of the
// address fixed at build time: an outside reader (the accessibility journey) drives it
// as a separate process, so the stub has to live in that process.

#include "quillory_app.h"
#include "services/api_service.h"
#include "stub_service.h"
#include "tour_data.h"
#include "tour_search.h"

#include <QGuiApplication>
#include <QStandardPaths>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>

Q_IMPORT_QML_PLUGIN(QuilloryPlugin)

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    // Keep the run's preferences apart from the user's.
    QStandardPaths::setTestModeEnabled(true);
    StubService stub;
    if (!stub.start()) {
        std::fprintf(stderr, "quillory-stubbed: the stub service did not start\n");
        return 1;
    }
    scriptResearcher(stub);
    scriptSearches(stub);
    ApiService::setInstance(new ApiService(stub.apiUrl(), nullptr, &app));
    return QuilloryApp::run();
}
