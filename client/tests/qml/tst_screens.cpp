// Qt Quick Test cases that load the real root view against a scripted stub service.

#include "accessible_probe.h"
#include "qml_stub.h"
#include "quillory_app.h"
#include "services/api_service.h"
#include "stub_service.h"
#include "tour_data.h"
#include "tour_search.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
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
        // Accessibility as a screen reader switches it on: the private session bus starts
        // its accessibility bus, and Qt's bridge fills in roles and names from then on.
        // Only the cases that read what a screen reader learns ask for it.
        if (qEnvironmentVariableIsSet("QUILLORY_TEST_ACCESSIBILITY")) {
            qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
            if (QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface())
                bus->startService(QStringLiteral("org.a11y.Bus"));
        }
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
        qmlRegisterSingletonInstance("QuilloryTest", 1, 0, "Accessibility", new AccessibleProbe(this));
    }

private:
    StubService *m_stub = nullptr;
};

QUICK_TEST_MAIN_WITH_SETUP(quillory_screens, Setup)

#include "tst_screens.moc"
