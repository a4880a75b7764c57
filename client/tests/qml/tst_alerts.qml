import QtQuick
import QtTest
import Quillory
import QuilloryTest

// A search kept current: its card's bell and unseen papers, the results' alert menu, a check
// asked for and followed until its papers are shown marked new with their own filter, and
// going back marking them seen.
AppHarness {
    name: "Alerts"

    function record(fields) {
        return Object.assign({ id: 40, search_query: "federated learning privacy guarantees", status: "completed",
                               year_start: 2015, year_end: 2020, num_results: 100, total_results: 3,
                               created_at: "2026-12-14T10:12:00Z", alert: null, new_results: 0, updating: false },
                             fields)
    }

    readonly property var weekly: ({ every_days: 7, last_run_at: "2027-01-01T08:00:00Z", next_run_at: "2027-01-08T08:00:00Z" })

    function papers(fresh) {
        const list = [1, 2, 3].map(i => ({ id: i, title: "Paper " + i, source: "OpenAlex", citations: i }))
        if (fresh)
            list.push({ id: 4, title: "Paper 4", source: "arXiv", new: true, first_seen_at: "2027-01-02T09:00:00Z" },
                      { id: 5, title: "Paper 5", source: "PubMed", new: true, first_seen_at: "2027-01-02T09:00:00Z" })
        return JSON.stringify({ papers: list })
    }

    function init() {
        start()
    }

    function cleanup() {
        AuthProvider.logout()
        SearchProvider.stopPolling()
        stop()
    }

    function asked(method, path) {
        return Stub.requests().filter(r => r.method === method && r.path === "/api/v1" + path)
    }

    function test_alertCheckNowAndNewPapers() {
        Stub.route("GET", "/searches", 200, JSON.stringify({ searches: [record({ alert: weekly, new_results: 1 })] }))
        Stub.route("GET", "/search/40/results", 200, papers(false))
        signIn()
        openSearchesTab()
        const card = waitFor("search_40")
        verify(findIn(card, "alertIcon") !== null, "the card shows no alert")
        compare(findIn(card, "newBadge").text, "1 new")

        // The alert menu shows the schedule; Monthly and Off are sent as they are chosen.
        const list = openResults(40)
        tryCompare(list, "count", 3)
        compare(find("alertButton").Accessible.name, "Alert: Weekly alert")
        Stub.route("PUT", "/search/40/alert", 200, JSON.stringify({ search: record({ alert: Object.assign({}, weekly, { every_days: 30 }) }) }))
        clickOn("alertButton")
        clickOn("alert_monthly")
        tryCompare(find("alertButton").Accessible, "name", "Alert: Monthly alert", 3000)
        compare(JSON.parse(asked("PUT", "/search/40/alert")[0].body), { every_days: 30 })

        // Check now: the bar shows while the re-run runs; its papers are then shown marked new.
        Stub.route("POST", "/search/40/refresh", 202, JSON.stringify({ search: record({ alert: weekly, updating: true }) }))
        Stub.route("GET", "/search/40/status", 200, JSON.stringify({ status: "completed", total_results: 3, new_results: 0,
                                                                      updating: true, alert: weekly }))
        clickOn("alertButton")
        clickOn("checkNow")
        waitFor("updatingBar")
        compare(asked("POST", "/search/40/refresh").length, 1)
        Stub.route("GET", "/search/40/results", 200, papers(true))
        Stub.route("GET", "/search/40/status", 200, JSON.stringify({ status: "completed", total_results: 5, new_results: 2,
                                                                      updating: false, alert: weekly }))
        tryVerify(() => find("updatingBar") === null, 10000, "the re-run was not followed to its end")
        tryVerify(() => Stub.notifications().length > 0, 5000, "the desktop was not told")
        compare(Stub.notifications(), ["2 new papers for \u201Cfederated learning privacy guarantees\u201D"])
        tryCompare(list, "count", 5)
        compare(waitFor("newFilter").text, "New (2)")
        clickOn("newFilter")
        tryCompare(list, "count", 2)
        tryVerify(() => list.itemAtIndex(0) !== null, 3000)
        compare(findIn(list.itemAtIndex(0), "paperTitle").text, "Paper 4")
        verify(findIn(list.itemAtIndex(0), "newTag") !== null, "a new paper is not marked")

        // Going back marks them seen, and the card no longer counts them.
        Stub.route("POST", "/search/40/seen", 200, JSON.stringify({ search: record({ alert: weekly, total_results: 5 }) }))
        keyClick(Qt.Key_Left, Qt.AltModifier)
        tryVerify(() => asked("POST", "/search/40/seen").length === 1, 5000, "leaving did not mark the papers seen")
        tryVerify(() => find("search_40") !== null && findIn(find("search_40"), "newBadge") === null, 5000)

        // The desktop's notice, clicked later, opens the search's results again.
        Stub.activateNotification(0)
        tryVerify(() => find("paperList") !== null && routeStack().depth === 2, 5000, "the notice opened nothing")
        compare(routeStack().currentItem.search.id, 40)
    }
}
