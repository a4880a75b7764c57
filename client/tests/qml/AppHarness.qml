import QtQuick
import QtTest
import Quillory
import QuilloryTest

// Starts the program's root view against the stub and offers the steps a user takes.
TestCase {
    id: harness

    property var window: null
    when: windowShown

    function start() {
        Stub.reset()
        const component = Qt.createComponent("qrc:/Quillory/qml/Main.qml")
        verify(component.status === Component.Ready, component.errorString())
        window = component.createObject(null)
        verify(window !== null)
        waitForRendering(window.contentItem)
        return window
    }

    function stop() {
        if (window) {
            window.close()
            window.destroy()
            window = null
        }
        wait(50)
    }

    // The shown item whose objectName (or, failing that, text) is `key`.
    function find(key, from) {
        if (!from) {
            // Start at the scene's root, so that dialogs in the overlay are found too.
            from = window.contentItem
            while (from.parent)
                from = from.parent
        }
        return findIn(from, key)
    }

    function findIn(item, key) {
        if (!item || !item.visible)
            return null
        if (item.objectName === key || (item.text !== undefined && item.text === key && item.objectName === ""))
            return item
        const kids = item.children
        for (let i = 0; i < kids.length; ++i) {
            const found = findIn(kids[i], key)
            if (found)
                return found
        }
        return null
    }

    function waitFor(key, timeout) {
        tryVerify(function () { return find(key) !== null }, timeout ? timeout : 5000, "no shown item " + key)
        wait(400) // let a page transition end
        return find(key)
    }

    function clickOn(key) {
        const item = typeof key === "string" ? waitFor(key) : key
        scrollIntoView(item)
        mouseClick(item)
    }

    // Scrolls the nearest scrolling ancestor so that the item is in view, as a user would.
    function scrollIntoView(item) {
        for (let p = item.parent; p; p = p.parent) {
            if (p.contentY === undefined || p.contentHeight === undefined || p.contentItem === undefined)
                continue
            const top = item.mapToItem(p.contentItem, 0, 0).y
            if (top < p.contentY || top + item.height > p.contentY + p.height) {
                p.contentY = Math.max(0, Math.min(top - p.height / 3, p.contentHeight - p.height))
                wait(100)
            }
            return
        }
    }

    function typeInto(key, text) {
        const field = waitFor(key)
        mouseClick(field.field)
        field.text = text
    }

    function signIn() {
        waitFor("signInButton", 10000)
        typeInto("emailField", "ada.lovelace@cam.ac.uk")
        typeInto("passwordField", "analytical-engine")
        clickOn("signInButton")
        return waitFor("welcomeCard")
    }
}
