import QtQuick
import QtTest
import Quillory
import QuilloryTest

// Screening a search by keyboard, as a reviewer does: decisions shown at once and saved in
// the order made, a failed save kept and retried, leaving with one not saved; the results'
// decision tags and filter; and the PRISMA view's numbers and saved diagrams. One signed-in
// window serves every case.
AppHarness {
    name: "Screening"

    readonly property var papers: [1, 2, 3, 4, 5, 6, 7, 8, 9, 10].map(i => ({
        id: i, title: "Paper " + i, authors: "Author " + i, year: String(2010 + i), venue: "Venue " + i,
        abstract: "Abstract of paper " + i + ".", source: "OpenAlex", citations: i,
        // Paper 2 was included in an earlier session.
        screening: i === 2 ? { decision: "include", reason: null, decided_at: "2026-12-01T10:00:00Z" } : null,
    }))

    function initTestCase() {
        start()
        signIn()
    }

    function cleanupTestCase() {
        AuthProvider.logout()
        SearchProvider.stopPolling()
        stop()
    }

    function init() {
        failOnWarning(/^qrc:\/Quillory\/.*(TypeError|ReferenceError)/)
        Stub.reset()
        backToHomeShell()
        Stub.route("GET", "/search/40/results", 200, JSON.stringify({ papers: papers }))
        for (let i = 1; i <= 10; ++i)
            saves(i, 200)
    }

    // Answers the saves of paper `id` with `status`, the paper as the service would hold it.
    function saves(id, status) {
        Stub.route("PUT", "/search/40/papers/" + id + "/screening", status,
                   status === 200 ? JSON.stringify({ paper: papers[id - 1] }) : JSON.stringify({ error: "Service unavailable" }))
    }

    function savesOf(id) {
        return Stub.requests().filter(r => r.method === "PUT" && r.path === "/api/v1/search/40/papers/" + id + "/screening")
                              .map(r => JSON.parse(r.body))
    }

    function openScreening() {
        openResults(40)
        clickOn("screenButton")
        return waitFor("screeningTitle")
    }

    function showing(title) {
        tryCompare(find("screeningTitle"), "text", title, 3000)
    }

    function exclude(typed) {
        keyClick(Qt.Key_E)
        waitFor("reasonField")
        for (const character of typed)
            keyClick(character)
        keyClick(Qt.Key_Return)
        tryVerify(() => find("reasonField") === null, 3000, "the reason dialog stayed open")
    }

    function test_screenTenPapersByKeyboard() {
        const title = openScreening()
        showing("Paper 1")
        compare(find("screeningAbstractText").text, "Abstract of paper 1.")
        compare(find("screeningVenue").text, "Venue 1")
        tryCompare(find("screeningProgress"), "value", 1) // paper 2, decided before

        // The next undecided paper is on screen while the save is still on its way.
        Stub.hold("PUT", "/search/40/papers/1/screening", 200, JSON.stringify({ paper: papers[0] }))
        keyClick(Qt.Key_I)
        showing("Paper 3")
        tryVerify(() => savesOf(1).length === 1, 3000, "the decision was not sent")
        Stub.release()

        exclude("Wrong population") // paper 3
        showing("Paper 4")
        keyClick(Qt.Key_M)
        showing("Paper 5")

        // A save that fails is shown and kept; screening goes on meanwhile.
        saves(5, 503)
        keyClick(Qt.Key_I)
        showing("Paper 6")
        tryCompare(waitFor("saveFailureText", 5000), "text", "1 decision could not be saved: Service unavailable", 5000)

        // The reason given last is offered again: Tab reaches it and Enter takes it.
        keyClick(Qt.Key_E)
        waitFor("reasonField")
        compare(waitFor("recentReason_0").text, "Wrong population")
        keyClick(Qt.Key_Tab)
        keyClick(Qt.Key_Return)
        showing("Paper 7")
        tryVerify(() => find("reasonField") === null, 3000, "the reason dialog stayed open")
        // Undo takes it back and shows its paper; arrows move without deciding.
        keyClick(Qt.Key_Backspace)
        showing("Paper 6")
        compare(find("screeningDecision"), null)
        keyClick(Qt.Key_Left)
        showing("Paper 5")
        verify(find("screeningUnsaved") !== null, "the failed decision is not marked")
        keyClick(Qt.Key_Right)
        keyClick(Qt.Key_I) // paper 6
        showing("Paper 7")
        keyClick(Qt.Key_I)
        keyClick(Qt.Key_M)
        keyClick(Qt.Key_U) // paper 8's maybe taken back
        showing("Paper 8")
        keyClick(Qt.Key_E)
        waitFor("reasonField")
        keyClick(Qt.Key_Return) // excluded without a reason
        showing("Paper 9")
        tryVerify(() => find("reasonField") === null, 3000, "the reason dialog stayed open")
        keyClick(Qt.Key_I)
        showing("Paper 10")
        exclude("Not a trial")
        compare(waitFor("screeningDone").text, "All 10 papers screened")
        compare(find("screeningProgress").value, 10)

        // The retry sends the failed decision again, and the failure goes.
        saves(5, 200)
        clickOn("retrySaves")
        tryVerify(() => savesOf(5).length === 2, 5000, "the failed decision was not sent again")
        tryVerify(() => find("saveFailure") === null, 5000, "the retried save is still shown as failed")

        // Each paper's decisions reached the service in the order made.
        const expected = {
            1: [["include", null]], 3: [["exclude", "Wrong population"]], 4: [["maybe", null]],
            5: [["include", null], ["include", null]],
            6: [["exclude", "Wrong population"], [null, null], ["include", null]],
            7: [["include", null]], 8: [["maybe", null], [null, null], ["exclude", null]],
            9: [["include", null]], 10: [["exclude", "Not a trial"]],
        }
        for (let id = 1; id <= 10; ++id)
            compare(savesOf(id).map(b => [b.decision, b.reason]), expected[id] ?? [], "paper " + id)

        // Every decision saved, leaving asks nothing; the results show the decisions, and
        // the decision filter narrows to them.
        clickOn("appBarBack")
        const list = waitFor("paperList")
        tryVerify(() => list.itemAtIndex(2) !== null, 3000)
        compare(findIn(list.itemAtIndex(2), "decisionTag").text, "Excluded: Wrong population")
        clickOn("decisionFilter")
        clickOn("decision_exclude")
        tryCompare(list, "count", 3)
        compare(find("decisionFilter").text, "Excluded")
        clickOn("decisionFilter")
        clickOn("decision_undecided")
        tryCompare(list, "count", 0)
        clickOn("decisionFilter")
        clickOn("decision_all")
        tryCompare(list, "count", 10)
    }

    function test_leavingWithAFailedSaveAsks() {
        openScreening()
        showing("Paper 1")
        saves(1, 500)
        keyClick(Qt.Key_I)
        waitFor("saveFailure", 5000)
        keyClick(Qt.Key_Left, Qt.AltModifier)
        compare(waitFor("stayAndRetry").text, "Retry")
        compare(find("unsavedText").text, "1 decision is not saved yet. Leave without it?")
        // Retry stays; the save fails again and the question comes back.
        clickOn("stayAndRetry")
        tryVerify(() => find("leaveUnsaved") === null, 3000, "the question stayed")
        tryVerify(() => savesOf(1).length === 2, 5000)
        waitFor("saveFailure", 5000)
        clickOn("appBarBack")
        clickOn("leaveUnsaved")
        const list = waitFor("paperList")
        tryVerify(() => list.itemAtIndex(0) !== null, 3000)
        // Shown as the service holds it: undecided.
        compare(findIn(list.itemAtIndex(0), "decisionTag"), null)
        compare(findIn(list.itemAtIndex(1), "decisionTag").text, "Included")
    }

    // An undo waits for the save before it, and a save that fails under a newer decision on
    // its paper is not kept: the newer one is what the service must hold.
    function test_undoWaitsForTheSaveBefore() {
        openScreening()
        showing("Paper 1")
        Stub.hold("PUT", "/search/40/papers/1/screening", 503, JSON.stringify({ error: "Service unavailable" }))
        keyClick(Qt.Key_I)
        tryVerify(() => savesOf(1).length === 1, 3000, "the decision was not sent")
        keyClick(Qt.Key_U)
        showing("Paper 1")
        saves(1, 200)
        compare(savesOf(1).length, 1, "the undo went out before the decision it undoes was answered")
        Stub.release()
        tryVerify(() => savesOf(1).length === 2, 5000, "the undo was not sent after the failed save")
        compare(savesOf(1).map(b => b.decision), ["include", null])
        // Nothing is left unsaved: back goes straight to the results, the paper undecided.
        clickOn("appBarBack")
        const list = waitFor("paperList")
        verify(find("leaveUnsaved") === null)
        tryVerify(() => list.itemAtIndex(0) !== null, 3000)
        compare(findIn(list.itemAtIndex(0), "decisionTag"), null)
    }

    readonly property var prismaCounts: ({
        identified: { per_source: { OpenAlex: 30, PubMed: 18, arXiv: 7 }, total: 55 },
        duplicates_removed: 12, removed_other: 3, screened: 25, included: 9, excluded: 14,
        exclusion_reasons: { "Wrong population": 8, "Not a trial": 4, "No reason given": 2 },
        maybe: 2, undecided: 15, citation_searching: { snowballs: 1, identified: 40, kept: 22 },
    })

    function boxLines(key) {
        return waitFor(key).lines.join(" | ")
    }

    function test_prismaViewShowsAndSavesTheCounts() {
        Stub.route("GET", "/search/40/prisma", 200, JSON.stringify(prismaCounts))
        Stub.route("GET", "/search/40/prisma?format=svg", 200, "<svg xmlns=\"http://www.w3.org/2000/svg\"/>")
        openResults(40)
        clickOn("prismaButton")
        compare(boxLines("prismaKept_0"),
                "Records identified from databases (n = 55) | OpenAlex (n = 30) | PubMed (n = 18) | arXiv (n = 7)")
        compare(boxLines("prismaLeaving_0"), "Records removed before screening | Duplicate records removed (n = 12)"
                + " | Records removed for other reasons (n = 3)")
        compare(boxLines("prismaKept_1"), "Records screened (n = 40) | With a decision (n = 25)")
        compare(boxLines("prismaLeaving_1"), "Records awaiting a decision (n = 15)")
        compare(boxLines("prismaKept_2"), "Records assessed (n = 25)")
        compare(boxLines("prismaLeaving_2"), "Records excluded (n = 14) | Wrong population (n = 8) | Not a trial (n = 4)"
                + " | No reason given (n = 2)")
        compare(boxLines("prismaKept_3"), "Records included (n = 9)")
        compare(boxLines("prismaLeaving_3"), "Records marked maybe (n = 2)")
        compare(boxLines("prismaCitationSearching"), "Records identified from citation searching (n = 40)"
                + " | Kept through its snowballs (n = 22) | Snowballs (n = 1)")
        // What is drawn is what a screen reader reads.
        compare(waitFor("prismaKept_3").Accessible.name, "Records included (n = 9)")

        clickOn("savePrismaSvg")
        tryVerify(() => find("snackText") !== null && find("snackText").text.endsWith("prisma_40.svg"), 5000)
        const svgPath = find("snackText").text.replace("Saved to: ", "")
        compare(Stub.fileText(svgPath), "<svg xmlns=\"http://www.w3.org/2000/svg\"/>")

        clickOn("savePrismaPng")
        tryVerify(() => find("snackText") !== null && find("snackText").text.endsWith("prisma_40.png"), 5000)
        const size = Stub.imageSize(find("snackText").text.replace("Saved to: ", ""))
        const diagram = find("prismaDiagram")
        compare(size.width, Math.round(diagram.width * 2))
        compare(size.height, Math.round(diagram.height * 2))

        keyClick(Qt.Key_Escape)
        tryVerify(() => find("prismaDiagram") === null, 3000)
    }
}
