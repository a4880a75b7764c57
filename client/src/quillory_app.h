#pragma once

class QQmlEngine;

// Start-up shared by the program, its screen tests and the screenshot tour: the
// style, the icon font, the saved appearance and the account state, in that order,
// before anything is drawn.
namespace QuilloryApp {

void prepare();
void configureEngine(QQmlEngine &engine);
// The root view's file in the program's resources.
inline constexpr const char *mainQml = "qrc:/Quillory/qml/Main.qml";
// Prepares, shows the root view and runs the event loop until the window closes; 1 when the
// view cannot be loaded. Called with the application object made.
int run();

} // namespace QuilloryApp
