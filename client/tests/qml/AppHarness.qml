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
        // A script error in the program's own QML (a call to a function that is not there,
        // a read of a property of null) leaves a control silently dead: it fails the case.
        failOnWarning(/^qrc:\/Quillory\/.*(TypeError|ReferenceError)/)
        Stub.reset()
        const component = Qt.createComponent("qrc:/Quillory/qml/Main.qml")
        verify(component.status === Component.Ready, component.errorString())
        window = component.createObject(null)
        verify(window !== null)
        // Keys go to the active window only, as on a desktop.
        window.requestActivate()
        tryVerify(() => window.active, 5000, "the window was not activated")
        waitForRendering(window.contentItem)
        return window
    }

    function stop() {
        if (window) {
            window.close()
            window.destroy()
            window = null
        }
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

    // How opaque the item is on screen: fading pages and dialogs are still moving in.
    function shownOpacity(item) {
        let opacity = 1
        for (let p = item; p; p = p.parent)
            opacity *= p.opacity
        return opacity
    }

    function routeStack() {
        return window ? findIn(window.contentItem, "routeStack") : null
    }

    // Whether a list or page that holds the item is still moving: a press on a moving
    // list only stops it, as a finger would.
    function moving(item) {
        for (let p = item; p; p = p.parent) {
            if (p.moving === true || p.flicking === true)
                return true
        }
        return false
    }

    // The shown item `key`, once no page transition, fade-in or scrolling is under way
    // and its place and size held between two looks (a list still laying out its rows
    // moves what is below them).
    function waitFor(key, timeout) {
        tryVerify(function () { return find(key) !== null }, timeout ? timeout : 5000, "no shown item " + key)
        let last = ""
        tryVerify(function () {
            const item = find(key)
            if (item === null)
                return false
            waitForRendering(item, 1000)
            const place = JSON.stringify(item.mapToItem(null, 0, 0)) + " " + item.width + "x" + item.height
            const stack = routeStack()
            const settled = place === last
            last = place
            return settled && shownOpacity(item) === 1 && (!stack || !stack.busy) && !moving(item)
        }, 5000, "still moving in: " + key)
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
                const lowest = p.originY - (p.topMargin || 0)
                const highest = Math.max(lowest, p.originY + p.contentHeight + (p.bottomMargin || 0) - p.height)
                p.contentY = Math.max(lowest, Math.min(highest, top - p.height / 3))
            }
            return
        }
    }

    // Clicks into the field, selects what it holds and types `text` key by key.
    function typeInto(key, text) {
        const field = typeof key === "string" ? waitFor(key) : key
        const input = field.field ? field.field : field
        scrollIntoView(input)
        mouseClick(input)
        tryVerify(() => input.activeFocus, 3000, "the field took no focus: " + key)
        keySequence(StandardKey.SelectAll)
        if (text.length === 0)
            keyClick(Qt.Key_Delete)
        for (const character of text)
            keyClick(character)
        compare(field.text, text)
    }

    // The list loads with the home shell: its cards are made anew when the answer comes,
    // so they are used only after it.
    function openSearchesTab() {
        if (find("searchList") === null)
            clickOn("Searches")
        tryVerify(() => Stub.count("GET", "/searches") > 0 && !SearchProvider.isLoading, 5000,
                  "the list was not loaded")
        return waitFor("searchList")
    }

    function openResults(id) {
        openSearchesTab()
        clickOn("search_" + id)
        return waitFor("paperList")
    }

    // Drags the card from right to left, as a user swipes it away.
    function swipeAway(card) {
        mouseDrag(card, card.width - 20, card.height / 2, -card.width * 0.8, 0)
        return waitFor("confirmDelete")
    }

    // For cases that share one signed-in window: closes what an earlier case (a failed
    // one, say) left open, goes back to the home shell and loads the searches again.
    function backToHomeShell() {
        Stub.release()
        for (let i = 0; i < 3; ++i)
            keyClick(Qt.Key_Escape)
        tryVerify(() => ["confirmDelete", "changeButton", "sheetTitle", "confirmSignOut"].every(key => find(key) === null),
                  5000, "a dialog stays open")
        const stack = routeStack()
        for (let i = 0; i < 5 && stack.depth > 1; ++i)
            clickOn("appBarBack")
        tryVerify(() => stack.depth === 1 && !stack.busy, 5000, "the home shell is not shown")
        SearchProvider.loadSearches("")
        tryVerify(() => !SearchProvider.isLoading, 5000)
    }

    function signIn() {
        waitFor("signInButton", 10000)
        typeInto("emailField", "ada.lovelace@cam.ac.uk")
        typeInto("passwordField", "analytical-engine")
        clickOn("signInButton")
        return waitFor("welcomeCard")
    }
}
