import QtQuick
import QtTest
import Quillory
import QuilloryTest

// What a user does with the papers found: takes them into a reference manager (selection
// mode by mouse and keyboard, copies as BibTeX and RIS, the send to Zotero's connector, a
// stub in its place) and follows their citations (snowballs from the sheet and the
// results screen).
AppHarness {
    name: "PaperActions"

    readonly property string bibtex: "@article{p3,\n  title = {Three}\n}\n"

    function init() {
        start()
        signIn()
        Stub.route("GET", "/search/40/results", 200, JSON.stringify({ papers: [1, 2, 3, 4, 5].map(i => ({
            id: i * 10, title: "Paper " + i, source: "OpenAlex", citations: [5, 50, 500, 0, 7][i - 1] })) }))
        Stub.route("GET", "/search/40/export", 200, bibtex)
    }

    function cleanup() {
        AuthProvider.logout()
        SearchProvider.stopPolling()
        stop()
    }

    function exportsAsked() {
        return Stub.requests().filter(r => r.path === "/api/v1/search/40/export")
    }

    function card(list, row) {
        tryVerify(() => list.itemAtIndex(row) !== null, 3000)
        return findIn(list.itemAtIndex(row), "paper_" + row)
    }

    function snackSays(text) {
        tryVerify(() => find("snackText") !== null && find("snackText").text === text, 5000,
                  "the snack bar did not say: " + text)
    }

    function test_selectAndCopyByMouseAndKeyboard() {
        const list = openResults(40)
        tryCompare(list, "count", 5)
        clickOn("sortButton")
        clickOn("sort_citations") // shown: 3, 2, 5, 1, 4

        // A long press starts selection mode with that paper; taps pick and unpick.
        mousePress(card(list, 1))
        tryVerify(() => find("selectionCount") !== null, 3000, "a long press did not start selection mode")
        mouseRelease(card(list, 1))
        compare(find("selectionCount").text, "1 selected")
        compare(find("sheetTitle"), null) // the press did not open the paper
        verify(findIn(card(list, 1), "paperCheck").visible)
        clickOn(card(list, 0))
        clickOn(card(list, 3))
        clickOn(card(list, 3))
        compare(find("selectionCount").text, "2 selected")

        // Copied in the shown order, whatever order they were picked in.
        clickOn("copySelectedBibtex")
        snackSays("2 papers copied as BibTeX")
        compare(Stub.clipboardText(), bibtex)
        const asked = exportsAsked()
        compare(asked.length, 1)
        verify(asked[0].target.endsWith("?format=bibtex&paper_ids=30,20"), asked[0].target)

        // Escape leaves; Space on a focused card starts again; Ctrl+A picks all shown.
        keyClick(Qt.Key_Escape)
        tryVerify(() => find("selectionCount") === null, 3000, "Escape did not leave selection mode")
        compare(card(list, 0).selected, false)
        card(list, 2).forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Space)
        compare(waitFor("selectionCount").text, "1 selected")
        keyClick(Qt.Key_Space)
        compare(find("selectionCount").text, "0 selected")
        verify(!find("copySelectedRis").enabled)
        keySequence(StandardKey.SelectAll)
        compare(find("selectionCount").text, "5 selected")
        clickOn("copySelectedRis")
        snackSays("5 papers copied as RIS")
        verify(exportsAsked()[1].target.endsWith("?format=ris&paper_ids=30,20,50,10,40"), exportsAsked()[1].target)

        // Enter on a card still opens the paper outside selection mode.
        clickOn("leaveSelection")
        tryVerify(() => find("selectionCount") === null, 3000)
        card(list, 0).forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Return)
        compare(waitFor("sheetTitle").text, "Paper 3")
    }

    function test_sheetCopiesItsPaper() {
        const list = openResults(40)
        tryCompare(list, "count", 5)
        clickOn(findIn(card(list, 1), "paperTitle"))
        compare(waitFor("sheetTitle").text, "Paper 2")
        clickOn("copyRisButton")
        snackSays("1 paper copied as RIS")
        compare(Stub.clipboardText(), bibtex) // what the service answered, as it came
        verify(exportsAsked()[0].target.endsWith("?format=ris&paper_ids=20"), exportsAsked()[0].target)
        Stub.route("GET", "/search/40/export", 404, JSON.stringify({ error: "Search not found" }))
        clickOn("copyBibtexButton")
        snackSays("Search not found")
    }

    function test_sendToZotero_data() {
        return [
            { tag: "imported", running: true, status: 201, says: "Sent 2 papers to Zotero" },
            { tag: "refused", running: true, status: 500, says: "Zotero refused the papers (HTTP 500)" },
            { tag: "not running", running: false, says: "Zotero is not running. Start Zotero and try again." },
        ]
    }

    function test_sendToZotero(data) {
        if (data.running)
            Stub.zoteroRunning(data.status)
        else
            Stub.zoteroAbsent()
        Stub.route("GET", "/search/40/export", 200, "TY  - JOUR\nTI  - Paper 1\nER  - \n")
        const list = openResults(40)
        tryCompare(list, "count", 5)
        mousePress(card(list, 0))
        waitFor("selectionCount")
        mouseRelease(card(list, 0))
        clickOn(card(list, 1))
        clickOn("sendToZotero")
        snackSays(data.says)
        verify(exportsAsked()[0].target.endsWith("?format=ris&paper_ids=10,20"), exportsAsked()[0].target)
        const imports = Stub.requests().filter(r => r.path === "/connector/import")
        compare(imports.length, data.running ? 1 : 0)
        if (data.running) {
            compare(imports[0].body, "TY  - JOUR\nTI  - Paper 1\nER  - \n")
            compare(imports[0].contentType, "application/x-research-info-systems")
            verify(Stub.requests().some(r => r.path === "/connector/ping"), "Zotero was not asked whether it runs")
        }
        verify(find("selectionCount") !== null) // the picks stay for another try
    }

    readonly property string snowballAnswer: JSON.stringify({ search: {
        id: 44, search_query: "References of 1 paper of \u201cgraph neural networks\u201d", status: "pending",
        kind: "snowball", parent_id: 40, direction: "backward", seed_count: 1, total_results: 0 } })

    function snowballsAsked() {
        return Stub.requests().filter(r => r.method === "POST" && r.path === "/api/v1/search/40/snowball")
    }

    function test_snowballFromTheSheetAndTheResults() {
        Stub.route("POST", "/search/40/snowball", 201, snowballAnswer)
        Stub.route("GET", "/search/44/status", 200, JSON.stringify({ status: "processing", total_results: 0 }))
        const list = openResults(40)
        tryCompare(list, "count", 5)
        clickOn(findIn(card(list, 1), "paperTitle"))
        waitFor("sheetTitle")
        clickOn("referencesButton")
        tryVerify(() => find("sheetSnack") !== null
                  && findIn(find("sheetSnack"), "snackText") !== null
                  && findIn(find("sheetSnack"), "snackText").text
                     === "Search started! You can track progress in your searches.", 5000)
        compare(snowballsAsked().length, 1)
        compare(JSON.parse(snowballsAsked()[0].body), { direction: "backward", paper_ids: [20] })
        keyClick(Qt.Key_Escape)
        tryVerify(() => find("sheetTitle") === null, 3000)

        // The whole search, the way chosen in the dialog.
        clickOn("snowballButton")
        compare(waitFor("snowballQuestion").text,
                "Find references, citing papers or both of the 42 papers in this search")
        clickOn("snowball_forward")
        clickOn("startSnowball")
        tryVerify(() => snowballsAsked().length === 2, 5000, "the snowball was not asked for")
        compare(JSON.parse(snowballsAsked()[1].body), { direction: "forward" })
        snackSays("Search started! You can track progress in your searches.")
        tryVerify(() => find("snowballQuestion") === null, 3000, "the dialog did not close")

        // A refusal is told, and the list shows the new search with where it came from.
        Stub.route("POST", "/search/40/snowball", 422, JSON.stringify({ error: "Too many papers" }))
        clickOn("snowballButton")
        clickOn("startSnowball")
        tryVerify(() => find("snackText") !== null && find("snackText").text === "Too many papers", 5000)
        tryVerify(() => find("snowballQuestion") === null, 3000, "the dialog did not close")
        clickOn("appBarBack")
        waitFor("searchList")
        const snowball = waitFor("search_44")
        verify(findIn(snowball, "snowballIcon") !== null)
        compare(findIn(snowball, "parentLine").text, "From: federated learning privacy guarantees")
    }

    function test_snowballPapersSayHowTheyAreLinked() {
        Stub.route("GET", "/search/40/results", 200, JSON.stringify({ papers: [
            { id: 1, title: "Cited", seed_links: 7, relation: "reference" },
            { id: 2, title: "Citing", seed_links: 3, relation: "citation" },
            { id: 3, title: "Plain" } ] }))
        const list = openResults(40)
        tryCompare(list, "count", 3)
        compare(findIn(card(list, 0), "seedLinks").text, "Cited by 7 of your papers")
        compare(findIn(card(list, 1), "seedLinks").text, "Cites 3 of your papers")
        compare(findIn(card(list, 2), "seedLinks"), null)
    }

    function test_overviewShowsTheNumbersAndFilters() {
        Stub.route("GET", "/search/40/overview", 200, JSON.stringify({ papers: 5,
            years: { "2021": 2, "2019": 1, unknown: 2 },
            sources: { per_source: { OpenAlex: 4, PubMed: 2 },
                       combinations: [{ sources: ["OpenAlex"], papers: 3 }, { sources: ["OpenAlex", "PubMed"], papers: 1 },
                                      { sources: ["PubMed"], papers: 1 }] },
            venues: [{ name: "Nature", papers: 2 }], authors: [],
            citations: { min: 0, q1: 5, median: 7, q3: 50, max: 500, missing: 1 }, open_access: 3 }))
        const list = openResults(40)
        tryCompare(list, "count", 5)
        clickOn("overviewButton")
        compare(waitFor("openAccessLine").text, "3 of 5 papers have a PDF")
        verify(find("year_2019") !== null && find("year_Unknown") !== null)
        verify(find("year_2019").mapToItem(null, 0, 0).x < find("year_2021").mapToItem(null, 0, 0).x,
               "years are not in order")
        compare(find("bar_OpenAlex + PubMed").Accessible.name, "OpenAlex + PubMed: 1 papers")

        // The numbers as a table, row by row, by keyboard.
        clickOn("tableToggle_Citations")
        const table = waitFor("table_Citations")
        const values = []
        for (let i = 0; i < 6; ++i)
            values.push(findIn(table.children[i], "tableValue").text)
        compare(values, ["0", "5", "7", "50", "500", "1"])
        table.children[0].forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Tab)
        compare(table.children[1].activeFocus, true)
        compare(table.children[1].Accessible.name, "Lower quartile: 5")

        // Choosing a source's bar shows its papers in the list.
        clickOn("bar_PubMed")
        tryVerify(() => find("openAccessLine") === null, 3000, "the overview did not close")
        tryCompare(list, "count", 0) // none of the five is from PubMed
        verify(find("noPapers") !== null)
        compare(Stub.count("GET", "/search/40/overview"), 1)
    }
}
