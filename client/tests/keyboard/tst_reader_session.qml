import QtQuick
import QtTest
import Quillory
import QuilloryTest
import "../qml"

// What a screen reader learns of texts that are shown but not edited, in one signed-in
// window shared by the cases: each starts from the home shell and goes back there.
AppHarness {
    name: "ReaderSession"

    function initTestCase() {
        start()
        tryVerify(() => Accessibility.isActive(), 10000, "accessibility never came on")
        signIn()
    }

    function init() {
        failOnWarning(/^qrc:\/Quillory\/.*(TypeError|ReferenceError)/)
        Stub.reset()
        backToHomeShell()
    }

    function cleanupTestCase() {
        AuthProvider.logout()
        SearchProvider.stopPolling()
        stop()
    }

    function test_lockedUsernameIsReadAndCopied() {
        Clipboard.copy("what the user had")
        clickOn("Settings")
        const field = waitFor("usernameField")
        verify(field.readOnly)
        const told = Accessibility.describe(field.field)
        compare(told.name, "Username")
        verify(!told.disabled, "a screen reader calls the username unavailable")
        verify(told.readOnly, "a screen reader is not told the username cannot be edited")
        compare(told.value, "Ada")
        mouseClick(field.field)
        keySequence(StandardKey.SelectAll)
        keySequence(StandardKey.Copy)
        tryVerify(() => Stub.clipboardText() === "Ada", 3000, "the username was not copied")
        compare(field.text, "Ada")
        // The edit button still unlocks it.
        clickOn("usernameFieldTrailing")
        tryVerify(() => !field.readOnly && field.field.activeFocus, 3000)
        clickOn("usernameFieldTrailing")
        tryVerify(() => field.readOnly, 5000)
    }

    function test_paperSheetReadsTheAuthors() {
        Stub.route("GET", "/search/40/results", 200, JSON.stringify({ papers: [
            { title: "Notes on the analytical engine", authors: "Ada Lovelace, Charles Babbage",
              abstract: "Text." } ] }))
        const list = openResults(40)
        tryCompare(list, "count", 1)
        clickOn(findIn(list.itemAtIndex(0), "paperTitle"))
        waitFor("sheetTitle")
        const heard = Accessibility.tree(find("sheetHandle").parent)
        const told = JSON.stringify(heard)
        verify(heard.some(node => node.role === Accessible.Heading && node.name === "Authors"),
               "no \"Authors\" heading in " + told)
        verify(heard.some(node => node.name === "Ada Lovelace, Charles Babbage"), "no authors in " + told)
        keyClick(Qt.Key_Escape)
        tryVerify(() => find("sheetTitle") === null, 3000)
    }
}
