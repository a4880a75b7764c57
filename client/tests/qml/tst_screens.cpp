// Qt Quick Test cases that load the real root view against a scripted stub service.

#include "qml_stub.h"
#include "quillory_app.h"
#include "services/api_service.h"
#include "stub_service.h"
#include "tour_data.h"
#include "tour_search.h"

#include <QQmlEngine>
#include <QStandardPaths>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

Q_IMPORT_QML_PLUGIN(QuilloryPlugin)

class Setup : public QObject
{
    Q_OBJECT
public slots:
    void applicationAvailable()
    {
        QStandardPaths::setTestModeEnabled(true);
        m_stub = new StubService(this);
        m_stub->start();
        scriptResearcher(*m_stub);
        scriptSearches(*m_stub);
        ApiService::setInstance(new ApiService(m_stub->apiUrl(), nullptr, this));
        QuilloryApp::prepare();
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        QuilloryApp::configureEngine(*engine);
        qmlRegisterSingletonInstance("QuilloryTest", 1, 0, "Stub", new QmlStub(m_stub, this));
    }

private:
    StubService *m_stub = nullptr;
};

QUICK_TEST_MAIN_WITH_SETUP(quillory_screens, Setup)

#include "tst_screens.moc"
