pragma Singleton
import QtQuick

// The program's snack bar messages. Screens post here; the root window shows them, so
// a message outlives the screen that posted it.
QtObject {
    // `timeout` in ms, 0 for a message that stays until its action is pressed;
    // `action` is called when the action button is pressed.
    signal posted(string text, int timeout, string actionText, var action, color background)

    function show(text: string, timeout: int) {
        posted(text, timeout === undefined ? 4000 : timeout, "", null, "transparent")
    }

    function showWithAction(text: string, timeout: int, actionText: string, action: var) {
        posted(text, timeout, actionText, action, "transparent")
    }

    function showColored(text: string, timeout: int, background: color) {
        posted(text, timeout, "", null, background)
    }
}
