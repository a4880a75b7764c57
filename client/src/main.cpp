#include "quillory_app.h"

#include <QGuiApplication>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(QuilloryPlugin)

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    // Wayland compositors match the window with the desktop entry (name, icon) by this id.
    QGuiApplication::setDesktopFileName(QStringLiteral(QUILLORY_APP_ID));
    return QuilloryApp::run();
}
