import QtQuick
import QtQuick.Controls
import QtTest
import Quillory
import QuilloryTest
import "../qml"

// The main journeys with the keyboard alone, and what a screen reader learns on the way.
AppHarness {
    name: "Keyboard"

    function init() {
        start()
        tryVerify(() => Accessibility.isActive(), 10000, "accessibility never came on")
    }

    function cleanup() {
        AuthProvider.logout()
        AuthProvider.clearError()
        SearchProvider.stopPolling()
        stop()
    }

    function focused() {
        return window.activeFocusItem
    }

    // The control that holds the focus, or the named control the focus is inside.
    function holds(key) {
        for (let p = focused(); p; p = p.parent) {
            if (p.objectName === key || (p.objectName === "" && p.text === key)
                    || Accessibility.describe(p).name === key)
                return true
        }
        return false
    }

    // Presses Tab (or Shift+Tab) until `key` holds the focus.
    function tabTo(key, backwards) {
        for (let i = 0; i < 60 && !holds(key); ++i)
            keyClick(Qt.Key_Tab, backwards ? Qt.ShiftModifier : Qt.NoModifier)
        verify(holds(key), "Tab never reached " + key + "; the focus is on " + focused())
        return focused()
    }

    // Presses Down (as in a menu) until `key` holds the focus.
    function arrowTo(key) {
        for (let i = 0; i < 10 && !holds(key); ++i)
            keyClick(Qt.Key_Down)
        verify(holds(key), "the arrows never reached " + key)
    }

    function typeText(text) {
        for (const character of text)
            keyClick(character)
    }

    function signInWithKeys() {
        waitFor("signInButton", 10000)
        tryVerify(() => holds("emailField"), 3000, "the email field is not focused at first")
        typeText("ada.lovelace@cam.ac.uk")
        keyClick(Qt.Key_Tab)
        verify(holds("passwordField"))
        typeText("analytical-engine")
        keyClick(Qt.Key_Return)
        return waitFor("welcomeCard")
    }

    function openSearchesWithKeys() {
        tabTo("Searches")
        keyClick(Qt.Key_Space)
        tryVerify(() => Stub.count("GET", "/searches") > 0 && !SearchProvider.isLoading, 5000)
        return waitFor("searchList")
    }

    // Every shown item inside `from` a user operates.
    function controls(from, into) {
        if (!from || !from.visible || shownOpacity(from) === 0)
            return into
        if (from instanceof AbstractButton || from instanceof TextInput || from instanceof TextEdit
                || from instanceof Slider || from instanceof RangeSlider || from instanceof ComboBox
                || from instanceof Page || from.activeFocusOnTab === true)
            into.push(from)
        for (let i = 0; i < from.children.length; ++i)
            controls(from.children[i], into)
        return into
    }

    function sceneRoot() {
        let top = window.contentItem
        while (top.parent)
            top = top.parent
        return top
    }

    function describeItem(item) {
        return String(item) + (item.objectName ? " '" + item.objectName + "'" : "")
    }

    // Fails on any shown control a screen reader cannot name, or cannot tell what it is.
    function verifyEveryControlNamed(screen) {
        const found = controls(sceneRoot(), [])
        verify(found.length > 0, screen + ": no controls")
        for (const item of found) {
            const told = Accessibility.describe(item)
            verify(told.role !== undefined && told.role !== 0,
                   screen + ": no role for " + describeItem(item))
            verify(told.name !== undefined && told.name.trim().length > 0,
                   screen + ": no name for " + describeItem(item))
            if (item instanceof AbstractButton && item.enabled)
                verify(told.actions.length > 0, screen + ": no action on " + describeItem(item))
        }
    }

    // Every shown, enabled item that Tab stops at.
    function tabStops(from, into) {
        if (!from || !from.visible || from.opacity === 0)
            return into
        if (from.activeFocusOnTab === true && from.enabled)
            into.push(from)
        for (let i = 0; i < from.children.length; ++i)
            tabStops(from.children[i], into)
        return into
    }

    function outermostFlickable(item) {
        let found = null
        for (let p = item.parent; p; p = p.parent) {
            if (p instanceof Flickable)
                found = p
        }
        return found
    }

    // The stops in reading order: top to bottom, left to right. What scrolls is read
    // in its own order, as if unrolled; what stays put (a bar above it, a floating button
    // or a bar below it) comes before or after it by where it sits.
    function readingOrder(stops) {
        const scrollers = stops.map(outermostFlickable).filter(f => f !== null)
        const main = scrollers.sort((a, b) => scrollers.filter(f => f === b).length
                                              - scrollers.filter(f => f === a).length)[0]
        const mainTop = main ? main.mapToItem(null, 0, 0).y : 0
        const places = stops.map(item => {
            const corner = item.mapToItem(null, 0, 0)
            const middle = corner.y + item.height / 2
            const region = outermostFlickable(item) === main && main ? 1 : (middle < mainTop ? 0 : 2)
            return { item: item, region: region, x: corner.x, middle: middle }
        })
        places.sort((a, b) => a.region - b.region || a.middle - b.middle)
        // One row: centres within a few pixels of the row's first stop.
        const rows = []
        for (const place of places) {
            const row = rows[rows.length - 1]
            if (row && row[0].region === place.region && Math.abs(row[0].middle - place.middle) < 12)
                row.push(place)
            else
                rows.push([place])
        }
        const order = []
        for (const row of rows)
            order.push(...row.sort((a, b) => a.x - b.x).map(place => place.item))
        return order
    }

    function stopName(item) {
        if (!item)
            return "nothing"
        const told = Accessibility.describe(item).name
        return (told ? "'" + told + "' " : "") + describeItem(item)
    }

    // Where among `stops` the focus is: the stop that holds it or that it is inside.
    function focusedStop(stops) {
        for (let p = focused(); p; p = p.parent) {
            const index = stops.indexOf(p)
            if (index >= 0)
                return index
        }
        return -1
    }

    // Tab visits every stop in reading order from the first, and Shift+Tab goes back.
    function verifyTabOrder(screen) {
        const stops = readingOrder(tabStops(sceneRoot(), []))
        verify(stops.length > 1, screen + ": fewer than two controls")
        for (let i = 0; i < 60 && focusedStop(stops) !== 0; ++i)
            keyClick(Qt.Key_Tab)
        verify(focusedStop(stops) === 0, screen + ": Tab never reached " + stopName(stops[0]))
        const step = (index, backwards) => {
            keyClick(Qt.Key_Tab, backwards ? Qt.ShiftModifier : Qt.NoModifier)
            const at = focusedStop(stops)
            verify(at === index, screen + ": " + (backwards ? "Shift+Tab" : "Tab") + " from "
                   + stopName(stops[backwards ? index + 1 : index - 1]) + " reached "
                   + stopName(at >= 0 ? stops[at] : focused()) + " instead of " + stopName(stops[index]))
        }
        for (let i = 1; i < stops.length; ++i)
            step(i, false)
        for (let i = stops.length - 2; i >= 0; --i)
            step(i, true)
    }

    function test_tabFollowsReadingOrder_data() {
        return [ { tag: "sign in" }, { tag: "registration" }, { tag: "dashboard" },
                 { tag: "new search" }, { tag: "searches" }, { tag: "results" },
                 { tag: "settings" }, { tag: "plans" } ]
    }

    function test_tabFollowsReadingOrder(data) {
        waitFor("signInButton", 10000)
        if (data.tag === "registration") {
            tabTo("signUpLink")
            keyClick(Qt.Key_Return)
            waitFor("createButton")
        } else if (data.tag !== "sign in") {
            signInWithKeys()
            // The counters and the recent searches come in after the greeting.
            waitFor("View All")
        }
        if (data.tag === "new search") {
            keySequence("Ctrl+N")
            waitFor("queryField")
        } else if (data.tag === "searches" || data.tag === "results") {
            openSearchesWithKeys()
            if (data.tag === "results") {
                // A few papers: a long list makes and drops its rows while Tab scrolls it.
                const papers = [0, 1, 2].map(n => ({
                    title: "Paper " + n, authors: "A. Author", year: 2020 + n, citations: 10 * n,
                    source: "arXiv", abstract: "About " + n, url: "https://arxiv.org/abs/" + n,
                    pdf_available: n === 1, doi: "10.1000/" + n }))
                Stub.route("GET", "/search/39/results", 200, JSON.stringify({ papers: papers, page: 1 }))
                tabTo("search_39")
                keyClick(Qt.Key_Return)
                waitFor("paperList")
            }
        } else if (data.tag === "settings" || data.tag === "plans") {
            keySequence("Ctrl+,")
            waitFor("usernameField")
            if (data.tag === "plans") {
                tabTo("Upgrade Plan")
                keyClick(Qt.Key_Return)
                waitFor("Upgrade Now")
            }
        }
        verifyTabOrder(data.tag)
    }

    function test_signInAndOut() {
        signInWithKeys()
        keySequence("Ctrl+,")
        waitFor("usernameField")
        tabTo("signOutButton")
        keyClick(Qt.Key_Return)
        waitFor("confirmSignOut")
        keyClick(Qt.Key_Escape) // a dialog closes on Escape and changes nothing
        tryVerify(() => find("confirmSignOut") === null, 3000)
        verify(AuthProvider.hasUser)
        tabTo("signOutButton")
        keyClick(Qt.Key_Return)
        tabTo("confirmSignOut")
        keyClick(Qt.Key_Return)
        waitFor("signInButton", 10000)
        verify(!AuthProvider.hasUser)
    }

    function test_startSearch() {
        signInWithKeys()
        keySequence("Ctrl+N")
        waitFor("queryField")
        tryVerify(() => holds("queryField"), 3000, "the query field is not focused at first")
        typeText("protein folding")
        tabTo("startSearchButton")
        keyClick(Qt.Key_Return)
        tryVerify(() => find("snackText") !== null && find("snackText").text
                  === "Search started! You can track progress in your searches.", 5000)
        waitFor("welcomeCard")
        const sent = Stub.requests().filter(r => r.method === "POST" && r.path === "/api/v1/search")
        compare(sent.length, 1)
        compare(JSON.parse(sent[0].body).query, "protein folding")
    }

    function test_resultsSortPaperDownloadAndBack() {
        signInWithKeys()
        openSearchesWithKeys()
        tabTo("search_39")
        keyClick(Qt.Key_Return)
        const list = waitFor("paperList")
        let results = list
        while (results.sortKey === undefined)
            results = results.parent
        tabTo("sortButton")
        keyClick(Qt.Key_Return)
        waitFor("sort_citations")
        arrowTo("sort_citations")
        keyClick(Qt.Key_Return)
        tryVerify(() => find("sort_citations") === null, 3000, "the menu stayed open")
        compare(results.sortKey, PaperSortFilterModel.Citations)

        // A paper opens on Enter and its sheet closes on Escape.
        tabTo("paper_0")
        keyClick(Qt.Key_Return)
        waitFor("sheetTitle")
        keyClick(Qt.Key_Escape)
        tryVerify(() => find("sheetTitle") === null, 3000)

        tabTo("downloadButton")
        keyClick(Qt.Key_Space)
        tryVerify(() => find("snackText") !== null
                  && find("snackText").text.indexOf("Downloaded to: ") === 0, 5000)

        keySequence("Alt+Left")
        waitFor("searchList")
        compare(find("paperList"), null)
    }

    function test_deleteSearchWithDeleteKey() {
        signInWithKeys()
        openSearchesWithKeys()
        tabTo("search_40")
        keyClick(Qt.Key_Delete)
        waitFor("confirmDelete")
        tabTo("confirmDelete")
        keyClick(Qt.Key_Return)
        tryVerify(() => find("search_40") === null, 3000)
        tryVerify(() => Stub.count("DELETE", "/search/40") === 1, 5000)
    }

    function test_editUsername() {
        signInWithKeys()
        keySequence("Ctrl+,")
        const field = waitFor("usernameField")
        tabTo("usernameFieldTrailing")
        keyClick(Qt.Key_Return)
        tryVerify(() => !field.readOnly && field.field.activeFocus, 3000)
        keySequence(StandardKey.SelectAll)
        typeText("Countess")
        keyClick(Qt.Key_Return)
        tryVerify(() => find("Username updated") !== null, 5000)
        verify(field.readOnly)
        const sent = Stub.requests().filter(r => r.method === "PUT" && r.path === "/api/v1/user/profile")
        compare(sent[sent.length - 1].body, '{"username":"Countess"}')
    }

    function test_shortcutsReachTheirScreens() {
        signInWithKeys()
        keySequence("Ctrl+,")
        waitFor("usernameField")
        openSearchesWithKeys()
        const loaded = Stub.count("GET", "/searches")
        keyClick(Qt.Key_F5)
        tryVerify(() => Stub.count("GET", "/searches") > loaded, 5000, "F5 did not reload the list")
        keySequence("Ctrl+N")
        waitFor("queryField")
        keySequence("Alt+Left")
        waitFor("searchList")
    }

    // Both appearances: the ring must show whichever the user chose.
    function test_focusRingShows_data() {
        return [ { tag: "light", dark: false }, { tag: "dark", dark: true } ]
    }

    function test_focusRingShows(data) {
        if (Theme.dark !== data.dark)
            ThemeProvider.toggleTheme()
        tryCompare(Theme, "dark", data.dark, 3000)
        waitFor("signInButton", 10000)
        const button = tabTo("signInButton")
        verify(button.visualFocus)
        const ring = button.background.children[0]
        verify(ring.visible, "no focus ring on the focused button")
        verify(!Qt.colorEqual(ring.border.color, Theme.window), "the ring vanishes into the window")
        keyClick(Qt.Key_Tab)
        verify(!ring.visible)
        if (Theme.dark)
            ThemeProvider.toggleTheme()
    }

    function test_passwordFieldNamedAndMasked() {
        const field = waitFor("passwordField", 10000).field
        tabTo("passwordField")
        typeText("secret")
        const told = Accessibility.describe(field)
        compare(told.name, "Password")
        verify(told.passwordEdit)
        verify(told.value.indexOf("secret") < 0, "the password is read out: " + told.value)
        if (told.shownText !== undefined)
            verify(told.shownText.indexOf("secret") < 0, "the password is read out: " + told.shownText)
    }

    function test_everyControlNamed() {
        waitFor("signInButton", 10000)
        verifyEveryControlNamed("sign in")
        clickOn("signUpLink")
        waitFor("createButton")
        verifyEveryControlNamed("register")
        clickOn("appBarBack")
        signIn()
        verifyEveryControlNamed("dashboard")
        clickOn("Searches")
        waitFor("searchList")
        waitFor("search_39")
        verifyEveryControlNamed("searches")
        clickOn("search_39")
        waitFor("paperList")
        verifyEveryControlNamed("results")
        clickOn("paper_0")
        waitFor("sheetTitle")
        verifyEveryControlNamed("paper")
        keyClick(Qt.Key_Escape)
        tryVerify(() => find("sheetTitle") === null, 3000)
        clickOn("appBarBack")
        clickOn("newSearchButton")
        waitFor("queryField")
        clickOn("advancedToggle")
        waitFor("minCitationsField")
        verifyEveryControlNamed("new search")
        clickOn("appBarBack")
        clickOn("Settings")
        waitFor("usernameField")
        verifyEveryControlNamed("settings")
        clickOn("changePasswordRow")
        waitFor("changeButton")
        verifyEveryControlNamed("change password")
        keyClick(Qt.Key_Escape)
        tryVerify(() => find("changeButton") === null, 3000)
        clickOn("upgradeRow")
        waitFor("Payment Methods")
        verifyEveryControlNamed("pricing")
    }

    // The accessible action does what a click does.
    function test_accessibleActionsWork() {
        signIn()
        clickOn("Settings")
        const row = waitFor("darkModeRow")
        const wasDark = Theme.dark
        verify(Accessibility.act(row, "Press"))
        tryVerify(() => Theme.dark !== wasDark, 3000, "the row's action did not switch the appearance")
        verify(Accessibility.act(row, "Press"))
        tryVerify(() => Theme.dark === wasDark, 3000)

        verify(Accessibility.act(waitFor("changePasswordRow"), "Press"))
        waitFor("changeButton")
        keyClick(Qt.Key_Escape)
        tryVerify(() => find("changeButton") === null, 3000)

        verify(Accessibility.act(find("languageRow"), "Press"))
        waitFor("Français")
        keyClick(Qt.Key_Escape)
        tryVerify(() => find("Français") === null, 3000)

        Clipboard.copy("what the user had")
        verify(Accessibility.act(find("referralRow"), "Press"))
        tryVerify(() => Stub.clipboardText() === "ADA-7Q2K", 3000)

        verify(Accessibility.act(find("upgradeRow"), "Press"))
        waitFor("Payment Methods")
    }

    // Plain buttons, tool buttons and the navigation bar's tabs answer a screen reader's
    // press too, not only the rows that handle it themselves.
    function test_pressActionOnEveryKindOfButton() {
        verify(Accessibility.act(waitFor("signUpLink", 10000), "Press"))
        waitFor("createButton")
        verify(Accessibility.act(waitFor("appBarBack"), "Press"))
        waitFor("signInButton")
        typeInto("emailField", "ada.lovelace@cam.ac.uk")
        typeInto("passwordField", "analytical-engine")
        verify(Accessibility.act(find("signInButton"), "Press"))
        waitFor("welcomeCard")
        let tab = waitFor("Searches")
        while (!(tab instanceof AbstractButton))
            tab = tab.parent
        compare(Accessibility.describe(tab).name, "Searches")
        verify(Accessibility.act(tab, "Press"))
        waitFor("searchList")
        verify(tab.current)
    }

    function test_slidersTellTheirValuesAndRanges() {
        signIn()
        keySequence("Ctrl+N")
        const size = waitFor("maxResultsSlider")
        let told = Accessibility.describe(size)
        compare([told.current, told.minimum, told.maximum], [100, 10, 500])
        verify(Accessibility.act(size, "Increase"))
        tryCompare(size, "value", 110)
        verify(waitFor("Max Results: 110") !== null)
        tabTo("maxResultsSlider")
        keyClick(Qt.Key_Right)
        tryVerify(() => find("Max Results: 120") !== null, 3000, "the arrow key did not move the slider")

        const years = Accessibility.describe(find("yearRangeText"))
        compare(years.name, "2018 - 2026")
        const range = Accessibility.describe(find("yearSlider"))
        compare(range.description, "From 2018 to 2026, between 1990 and 2026")
    }
}
