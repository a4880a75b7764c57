import QtQuick
import QtTest
import Quillory
import QuilloryTest

// Cases that share one signed-in window: each starts from the home shell with the stub's
// usual answers.
AppHarness {
    name: "OneSession"

    function initTestCase() {
        start()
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

    // The papers of search 40, one per source text.
    function scriptPapers(sources) {
        Stub.route("GET", "/search/40/results", 200, JSON.stringify({ papers: sources.map((source, i) => ({
            title: "Paper " + i, authors: "A. Author", source: source })) }))
    }

    function test_pressOnAPartlyShownCardLeavesItInPlace() {
        const list = openResults(39)
        tryCompare(list, "count", 50)
        // The first card that the list's lower edge cuts through.
        let card = null
        for (let i = 0; i < list.count && card === null; ++i) {
            const entry = list.itemAtIndex(i)
            const candidate = entry ? findIn(entry, "paper_" + i) : null
            const top = candidate ? candidate.mapToItem(list, 0, 0).y : 0
            if (candidate && top < list.height - 24 && top + candidate.height > list.height)
                card = candidate
        }
        verify(card !== null, "no card is cut by the list's lower edge")
        const shownHeight = list.height - card.mapToItem(list, 0, 0).y
        const scrolled = list.contentY
        mousePress(card, card.width / 2, shownHeight / 2)
        compare(list.contentY, scrolled, "the list moved under the pointer")
        mouseRelease(card, card.width / 2, shownHeight / 2)
        // The press was a click on that very card.
        compare(waitFor("sheetTitle").text, card.title)
        keyClick(Qt.Key_Escape)
        tryVerify(() => find("sheetTitle") === null, 3000)
    }

    function test_changeIsBusyWhileItsRequestRuns() {
        Stub.hold("POST", "/user/change-password", 200, '{"message":"Password changed"}')
        clickOn("Settings")
        clickOn("changePasswordRow")
        typeInto("currentPasswordField", "old secret")
        typeInto("newPasswordField", "new secret")
        const change = waitFor("changeButton")
        mouseClick(change)
        tryVerify(() => Stub.count("POST", "/user/change-password") === 1, 5000)
        verify(!change.enabled, "Change can be pressed again while its request runs")
        verify(find("changeButtonBusy") !== null, "Change shows no sign of working")
        mouseClick(change)
        Stub.release()
        tryVerify(() => find("Password changed successfully") !== null, 5000)
        compare(Stub.count("POST", "/user/change-password"), 1)
    }

    function test_deleteAfterTheListReloaded() {
        // A refused deletion reloads the list: here while the next one is being confirmed.
        Stub.hold("DELETE", "/search/40", 500, '{"error":"Database unavailable"}')
        openSearchesTab()
        swipeAway(waitFor("search_40"))
        clickOn("confirmDelete")
        tryVerify(() => Stub.count("DELETE", "/search/40") === 1, 5000)
        const card = waitFor("search_38")
        clickOn(card) // brought into view; a click on a failed search opens nothing
        swipeAway(card)
        const loads = Stub.count("GET", "/searches")
        Stub.release()
        tryVerify(() => Stub.count("GET", "/searches") > loads && !SearchProvider.isLoading, 5000,
                  "the list did not reload")
        clickOn("confirmDelete")
        tryVerify(() => Stub.count("DELETE", "/search/38") === 1, 5000, "search 38 was not deleted")
        tryVerify(() => find("search_38") === null, 3000)
    }

    function test_furtherSourcesOfTheServiceHaveChips() {
        // The stub lists the service's sources: Crossref is searched, Unpaywall lends PDF
        // links, Semantic Scholar is picked out by "Semantic" already.
        scriptPapers(["OpenAlex, Crossref", "Crossref", "OpenAlex", "Semantic Scholar"])
        const list = openResults(40)
        tryCompare(list, "count", 4)
        const bar = find("sourceFilters")
        const labels = () => {
            const row = bar.children[0]
            const shown = []
            for (let i = 0; i < row.count; ++i)
                shown.push(row.itemAtIndex(i) ? row.itemAtIndex(i).text : "?")
            return shown.join("|")
        }
        tryVerify(() => labels() === "All Sources|Scholar|Semantic|arXiv|PubMed|CORE|OpenAlex|Crossref", 5000,
                  "the chips are " + labels())
        compare(Stub.count("GET", "/sources"), 1)
        clickOn(findIn(bar, "Crossref"))
        tryCompare(list, "count", 2)
        clickOn(findIn(bar, "Semantic"))
        tryCompare(list, "count", 1)
        clickOn("appBarBack")
    }
}
