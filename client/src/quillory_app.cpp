#include "quillory_app.h"

#include "logging.h"
#include "providers/auth_provider.h"
#include "providers/theme_provider.h"
#include "screens/field_accessible.h"
#include "screens/keyboard_activation.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLocale>
#include <QQmlApplicationEngine>
#include <QQmlEngine>
#include <QQuickStyle>

namespace QuilloryApp {

void prepare()
{
    QCoreApplication::setApplicationName(QStringLiteral("Quillory"));
    QCoreApplication::setOrganizationName(QStringLiteral("Quillory"));
    // The only locale is English (United States).
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QQuickStyle::setStyle(QStringLiteral("Material"));
    // Plain texts use the same face as the Material controls.
    QGuiApplication::setFont(QFont(QStringLiteral("Roboto")));
    if (QFontDatabase::addApplicationFont(QStringLiteral(":/Quillory/MaterialIcons-Regular.ttf")) < 0) {
        qCWarning(lcApi) << "the icon font could not be loaded";
    }
    KeyboardActivation::install();
    FieldAccessible::install();
    // The saved appearance is read before the first frame is drawn.
    ThemeProvider::instance()->init();
    // The account state brings the one service client with it.
    AuthProvider::instance();
}

void configureEngine(QQmlEngine &engine)
{
    engine.addImportPath(QStringLiteral("qrc:/"));
}

int run()
{
    prepare();
    QQmlApplicationEngine engine;
    configureEngine(engine);
    engine.load(QUrl(QString::fromLatin1(mainQml)));
    if (engine.rootObjects().isEmpty()) {
        return 1;
    }
    return QGuiApplication::exec();
}

} // namespace QuilloryApp
