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

} // namespace QuilloryApp
