import QtQuick
import QtTest
import Quillory
import QuilloryTest

AppHarness {
    name: "SearchScreens"

    function init() {
        start()
        signIn()
    }

    function cleanup() {
        AuthProvider.logout()
        SearchProvider.stopPolling()
        stop()
    }

    function papersJson(first, count, make) {
        const papers = []
        for (let i = first; i < first + count; ++i)
            papers.push(make ? make(i) : { title: "Paper " + i, source: "OpenAlex", citations: i })
        return JSON.stringify({ papers: papers })
    }

    function press(key) {
        clickOn(key)
    }

    function listHolds(id) {
        for (let i = 0; i < SearchProvider.searches.count; ++i) {
            if (SearchProvider.searches.get(i).id === id)
                return true
        }
        return false
    }

    // A token the service no longer accepts ends the session wherever the user is: every
    // screen goes and sign-in says why.
    function test_refusedTokenReturnsToSignIn() {
        Stub.route("GET", "/search/40/results", 401, '{"error":"Invalid or expired token"}')
        openSearchesTab()
        press("search_40")
        const box = waitFor("errorBox", 10000)
        compare(box.text, "Your session has ended. Please sign in again.")
        const stack = routeStack()
        tryVerify(() => !stack.busy, 5000)
        compare(stack.depth, 1)
        compare(stack.currentItem.title, "Sign In")
        verify(!ApiService.isAuthenticated)
        compare(SearchProvider.searches.count, 0)
    }

    function test_startSearchShowsSnackAndList() {
        clickOn("newSearchButton")
        press("startSearchButton")
        verify(waitFor("Search query is required") !== null)
        compare(Stub.count("POST", "/search"), 0)

        typeInto("queryField", "  abc  ")
        typeInto("contextField", "   ")
        press("advancedToggle")
        typeInto("minCitationsField", " 12 ")
        typeInto("authorFilterField", " Regev ")
        press("advancedToggle") // closed: the texts are still sent
        tryVerify(() => find("minCitationsField") === null)
        press("startSearchButton")
        tryVerify(() => find("snackText") !== null && find("snackText").text
                  === "Search started! You can track progress in your searches.", 5000)
        waitFor("welcomeCard")
        const sent = Stub.requests().filter(r => r.method === "POST" && r.path === "/api/v1/search")
        compare(sent.length, 1)
        compare(JSON.parse(sent[0].body), { query: "abc", year_start: 2018, year_end: 2026, num_results: 100,
                                            author_filter: "Regev", min_citations: 12 })
        openSearchesTab()
        verify(waitFor("search_43") !== null)
    }

    function test_refusedStartKeepsTheForm() {
        Stub.route("POST", "/search", 429, '{"error":"Daily search limit reached"}')
        clickOn("newSearchButton")
        typeInto("queryField", "graph neural networks")
        press("startSearchButton")
        compare(waitFor("errorBox").text, "Daily search limit reached")
        verify(find("startSearchButton").enabled)
        compare(find("queryField").text, "graph neural networks")
    }

    function test_pollingCompletesACard() {
        const card = openSearchesTab() && waitFor("search_42")
        verify(findIn(card, "runningRing") !== null)
        compare(findIn(card, "sourcesProgress"), null) // the list's record tells no sources

        // Sources answer one by one; a failed one shows before the search ends.
        const sources = states => JSON.stringify({ id: 42, status: "processing", total_results: 12,
            sources: states.map(([name, state, found]) => ({ name: name, state: state, found: found })) })
        Stub.route("GET", "/search/42/status", 200, sources([["OpenAlex", "done", 12], ["PubMed", "asking", 0],
                                                             ["arXiv", "waiting", 0]]))
        tryVerify(() => findIn(find("search_42"), "sourcesProgress") !== null, 8000, "no progress of the sources")
        compare(findIn(find("search_42"), "sourcesProgress").value, 1)
        compare(findIn(find("search_42"), "sourcesProgress").to, 3)
        compare(findIn(findIn(find("search_42"), "source_OpenAlex"), "sourceState").text, "OpenAlex 12")
        Stub.route("GET", "/search/42/status", 200, sources([["OpenAlex", "done", 12], ["PubMed", "failed", 0],
                                                             ["arXiv", "asking", 0]]))
        tryVerify(() => findIn(find("search_42"), "sourcesProgress").value === 2, 8000, "the failure was not shown")
        compare(findIn(findIn(find("search_42"), "source_PubMed"), "sourceState").text, "PubMed failed")

        Stub.route("GET", "/search/42/status", 200, '{"id":42,"status":"completed","total_results":51}')
        tryVerify(() => findIn(find("search_42"), "statusBadge").text === "COMPLETED", 8000)
        const done = find("search_42")
        compare(findIn(done, "paperCount").text, "51 papers")
        compare(findIn(done, "runningRing"), null)
        compare(findIn(done, "sourcesProgress"), null)
    }

    function test_statusChipsReloadAndToggle() {
        openSearchesTab()
        Stub.route("GET", "/searches", 200, '{"searches":[]}')
        clickOn("Failed")
        compare(waitFor("emptyHint").text, 'No searches with status "failed"')
        let lists = Stub.requests().filter(r => r.path === "/api/v1/searches")
        verify(lists[lists.length - 1].target.indexOf("status=failed") >= 0)
        clickOn("Failed") // the selected chip: back to all
        tryVerify(() => find("emptyHint") !== null
                  && find("emptyHint").text === "Start a new search to see results here", 5000)
        lists = Stub.requests().filter(r => r.path === "/api/v1/searches")
        verify(lists[lists.length - 1].target.indexOf("status=") < 0)
    }

    function test_swipeAnsweredCancelKeepsTheCard() {
        openSearchesTab()
        const card = waitFor("search_38")
        press(card) // in view; a click on a running or failed search opens nothing
        swipeAway(card)
        clickOn("cancelDelete")
        tryVerify(() => find("search_38").swipe.position === 0, 3000)
        compare(Stub.count("DELETE", "/search/38"), 0)
    }

    function test_deletion_data() {
        return [
            { tag: "confirmed", status: 200, body: '{"message":"Search deleted"}', back: false },
            { tag: "refused", status: 500, body: '{"error":"Database unavailable"}', back: true }
        ]
    }

    function test_deletion(data) {
        Stub.route("DELETE", "/search/40", data.status, data.body, 600)
        openSearchesTab()
        swipeAway(waitFor("search_40"))
        clickOn("confirmDelete")
        tryVerify(() => find("search_40") === null, 2000, "the card leaves at once")
        tryVerify(() => Stub.count("DELETE", "/search/40") === 1, 5000)
        if (data.back) {
            tryVerify(() => find("snackText") !== null && find("snackText").text === "Database unavailable", 5000)
            verify(waitFor("search_40") !== null)
        } else {
            // Once the service has said yes, the search leaves the list for good.
            tryVerify(() => !listHolds(40), 5000)
            compare(find("search_40"), null)
        }
    }

    function test_loadMoreUntilAllPapers() {
        Stub.route("GET", "/search/39/results", 200, papersJson(0, 50))
        const list = openResults(39)
        compare(find("appBarSubtitle").text, "120 papers found")
        tryCompare(list, "count", 50)
        for (const [page, first, count] of [[2, 50, 50], [3, 100, 20]]) {
            Stub.route("GET", "/search/39/results", 200, papersJson(first, count))
            press("loadMoreButton")
            tryCompare(list, "count", first + count)
            const asked = Stub.requests().filter(r => r.path === "/api/v1/search/39/results")
            verify(asked[asked.length - 1].target.indexOf("page=" + page) >= 0)
        }
        list.positionViewAtEnd()
        waitFor("paperList")
        compare(find("loadMoreButton"), null)
    }

    function test_sourceFilterAndSort() {
        const sources = ["Google SCHOLAR", "arXiv", "semantic scholar", "", "PubMed"]
        Stub.route("GET", "/search/40/results", 200, papersJson(0, 5, i => ({
            title: ["b", "Zeta", "a", "N", "E"][i], source: sources[i], citations: [12, 101, 100, 0, 7][i] })))
        const list = openResults(40)
        tryCompare(list, "count", 5)
        clickOn("Scholar")
        tryCompare(list, "count", 2)
        clickOn("Scholar") // deselected: all sources again
        tryCompare(list, "count", 5)
        clickOn("PubMed")
        tryCompare(list, "count", 1)
        clickOn("CORE")
        verify(waitFor("noPapers") !== null)
        compare(find("loadMoreButton"), null)
        clickOn("All Sources")
        tryCompare(list, "count", 5)

        clickOn("sortButton")
        clickOn("sort_citations")
        tryVerify(() => list.itemAtIndex(0) && findIn(list.itemAtIndex(0), "paperTitle").text === "Zeta", 3000)
        const first = list.itemAtIndex(0)
        compare(findIn(first, "paperPosition").text, "1")
        verify(findIn(first, "citationsChip").tinted)  // 101: amber
        verify(!findIn(list.itemAtIndex(1), "citationsChip").tinted) // exactly 100: plain
        clickOn("sortButton")
        clickOn("sort_title")
        tryVerify(() => list.itemAtIndex(0) && findIn(list.itemAtIndex(0), "paperTitle").text === "E", 3000)
        compare(findIn(list.itemAtIndex(2), "paperTitle").text, "Zeta")
        compare(findIn(list.itemAtIndex(3), "paperTitle").text, "a")
    }

    function test_detailSheetLeavesOutMissingParts() {
        Stub.route("GET", "/search/40/results", 200, JSON.stringify({ papers: [
            { title: "Bare paper", authors: "", abstract: "N/A", url: "" },
            { title: "Full paper", authors: "A. Author", abstract: "Text.", venue: "Nature",
              doi: "10.1/x", url: "https://example.org/p", pdf_path: "https://example.org/p.pdf" } ] }))
        const list = openResults(40)
        tryCompare(list, "count", 2)
        clickOn(findIn(list.itemAtIndex(0), "paperTitle"))
        compare(waitFor("sheetTitle").text, "Bare paper")
        for (const key of ["sheetAuthors", "sheetAbstract", "sheetDoi", "sheetVenue", "viewPdfButton"])
            compare(find(key), null, key)
        verify(!find("viewPaperButton").enabled)
        compare(find("viewPaperButton").width, find("viewPaperButton").parent.width)
        compare(find("sheetCitations").text, "N/A citations")
        mouseClick(window.contentItem, 20, 20) // outside the sheet
        tryVerify(() => find("sheetTitle") === null, 3000)

        clickOn(findIn(list.itemAtIndex(1), "paperTitle"))
        compare(waitFor("sheetTitle").text, "Full paper")
        for (const key of ["sheetAuthors", "sheetAbstract", "sheetDoi", "sheetVenue", "viewPdfButton"])
            verify(find(key) !== null, key)
        verify(find("viewPaperButton").enabled)
        compare(find("viewPaperButton").width, find("viewPdfButton").width)
    }

    function test_downloadShowsThePath() {
        const list = openResults(39)
        const margin = list.bottomMargin
        clickOn("downloadButton")
        tryVerify(() => find("snackText") !== null
                  && find("snackText").text.indexOf("Downloaded to: ") === 0
                  && find("snackText").text.endsWith("citation_results_39.zip"), 5000)
        verify(find("downloadButton") !== null)
        compare(Stub.count("GET", "/search/39/download"), 1)

        // The list keeps room for the message: scrolled to the end, "Load More" is
        // above it, not under it.
        verify(list.bottomMargin > margin)
        list.contentY = list.originY + list.contentHeight + list.bottomMargin - list.height // as far as it scrolls
        const loadMore = waitFor("loadMoreButton")
        const bar = find("snackText")
        verify(loadMore.mapToItem(null, 0, loadMore.height).y <= bar.mapToItem(null, 0, 0).y)

        // It belongs to the results screen and leaves with it.
        clickOn("appBarBack")
        waitFor("searchList")
        compare(find("snackText"), null)
    }

    function test_partialResultsNamed() {
        openResults(37)
        compare(waitFor("partialResultsNote").text, "Partial results: PubMed failed")
        clickOn("appBarBack")
        openResults(40) // every source answered
        compare(find("partialResultsNote"), null)
    }

    function test_longQueryWrapsToThreeLines() {
        clickOn("newSearchButton")
        const query = waitFor("queryField")
        const oneLine = query.height
        typeInto("queryField", "graph neural networks for molecule property prediction")
        compare(query.height, oneLine)
        typeInto("queryField", "graph neural networks for molecule property prediction with message passing, "
                 + "attention and equivariance, benchmarked on QM9, ZINC and the open catalyst datasets, "
                 + "with uncertainty estimates and active learning loops for drug discovery and materials")
        tryVerify(() => query.height > oneLine, 3000, "the field grows with its text")
        const threeLines = query.height
        typeInto("queryField", query.text + " and again, " + query.text)
        compare(query.height, threeLines) // no taller than three lines: it scrolls instead
        keyClick(Qt.Key_Return)           // Enter moves on instead of breaking the line
        tryVerify(() => find("contextField").field.activeFocus, 3000)
        verify(query.text.indexOf("\n") < 0)
    }

    function test_sheetResizesFromAnywhereThenScrolls() {
        const longText = "A long body. ".repeat(400)
        Stub.route("GET", "/search/40/results", 200, JSON.stringify({ papers: [
            { title: "Long paper", authors: "A. Author", abstract: longText } ] }))
        const list = openResults(40)
        tryCompare(list, "count", 1)
        clickOn(findIn(list.itemAtIndex(0), "paperTitle"))
        const title = waitFor("sheetTitle")
        const sheetTop = () => find("sheetHandle").mapToItem(null, 0, 0).y
        const closed = sheetTop()
        const body = find("sheetAbstract")
        const before = body.mapToItem(null, 0, 0).y

        // Dragged up on its text, not its handle: the sheet grows first... (The drags are
        // given in window coordinates: the sheet moves under the pointer.)
        const screen = window.contentItem
        const onTitle = title.mapToItem(screen, title.width / 2, 5)
        mouseDrag(screen, onTitle.x, onTitle.y, 0, -window.height * 0.2)
        tryVerify(() => sheetTop() < closed - window.height * 0.15, 3000, "the sheet grew")
        compare(body.mapToItem(null, 0, 0).y - sheetTop(), before - closed) // content did not scroll
        // ...up to 95 %, and then the same kind of drag scrolls its content.
        const onBody = body.mapToItem(screen, body.width / 2, 40)
        mouseDrag(screen, onBody.x, onBody.y, 0, -window.height * 0.5)
        tryVerify(() => Math.abs(sheetTop() - window.height * 0.05) < 2, 3000, "the sheet stops at 95 %")
        verify(body.mapToItem(null, 0, 0).y - sheetTop() < before - closed, "the content scrolled")
    }
}
