pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillory

// The papers of one completed search, 50 to a page, narrowed to a source and sorted
// on the papers already loaded; a tap opens a paper's details, the download button
// saves the search's archive. A long press or Space on a card starts selection mode,
// in which taps pick papers (Ctrl+A picks every shown one) for copying as BibTeX or RIS
// or sending to Zotero; Escape leaves it. Screen opens the papers' screening, PRISMA the
// flow diagram of its decisions; cards show their decision, and the decision filter beside
// the source chips narrows them to one. The bell sets the search's alert or checks for new
// papers now; papers its re-runs added are marked and have a filter of their own, and going
// back marks them seen.
Page {
    id: root
    // What a screen reader calls the screen.
    title: "Search Results"

    // The open search, a `searchModel` value.
    required property var search
    property bool isMounted: true
    property int sortKey: PaperSortFilterModel.Relevance
    property string sourceFilter: "all"
    property string decisionFilter: "all"
    property bool newOnly: false
    // The search as the latest list load or poll has it: an alert, new papers, a re-run.
    property var live: root.search
    property int page: 1
    property bool downloading: false

    Component.onDestruction: isMounted = false
    Component.onCompleted: {
        _loadResults()
        sourceChips.load()
    }
    background: Rectangle { color: Theme.window }

    Connections {
        target: SearchProvider
        function onChanged() {
            const record = SearchProvider.searches.byId(root.search.id)
            if (record === null)
                return
            const rerunEnded = root.live.updating && !record.updating
            root.live = record
            if (rerunEnded) {
                // The re-run's papers are in: show the list afresh.
                root.page = 1
                root._loadResults()
                sourceChips.load()
            }
        }
    }

    function _back() {
        if (root.live.newResults > 0)
            SearchProvider.markSeen(root.search.id)
        Router.pop()
    }

    function _loadResults() {
        SearchProvider.clearPapers()
        SearchProvider.loadResults(root.search.id, 1)
    }

    function _loadMore() {
        root.page += 1
        SearchProvider.loadResults(root.search.id, root.page)
    }

    function _downloadResults() {
        if (root.downloading)
            return
        root.downloading = true
        SearchProvider.downloadResults(root.search.id).then(function (path) {
            if (!root || !root.isMounted)
                return
            root.downloading = false
            if (path !== null)
                downloadSnack.post("Downloaded to: " + path, 0, "Open", null, "transparent")
        })
    }

    function _showPaperDetail(row: int) {
        sheet.show(shown.get(row))
    }

    // A long press or Space: starts selection mode with the paper, or picks it in it.
    function _pick(paperId: var) {
        if (paperId === null)
            return
        if (selection.active)
            selection.toggle(paperId)
        else
            selection.start(paperId)
    }

    SnowballDialog {
        id: snowball
        search: root.live
        onTold: message => root._tell(message)
    }

    // Told on this screen, above the selection's actions.
    function _tell(message: var) {
        if (message !== null && root.isMounted)
            downloadSnack.post(message, 4000, "", null, "transparent")
    }

    function _copySelected(format: int) {
        exporter.copy(root.search.id, selection.inOrderOf(shown.paperIds()), format).then(root._tell)
    }

    function _sendSelectedToZotero() {
        exporter.sendToZotero(root.search.id, selection.inOrderOf(shown.paperIds())).then(root._tell)
    }

    header: ResultsAppBar {
        search: root.live
        downloading: root.downloading
        onBackClicked: root._back()
        onDownloadAsked: root._downloadResults()
        onOverviewAsked: overview.open()
        onSnowballAsked: snowball.open()
        onAlertMenuAsked: button => alertMenu.popup(button, button.width - alertMenu.width, button.height)
        onScreenAsked: Router.push("/screening", root.live)
        onPrismaAsked: prisma.open()
        onSortMenuAsked: button => sortMenu.popup(button, button.width - sortMenu.width, button.height)
    }

    Shortcut {
        sequence: "F5"
        enabled: root.visible
        onActivated: {
            root.page = 1
            root._loadResults()
        }
    }

    Shortcut {
        sequence: StandardKey.SelectAll
        enabled: root.visible && !sheet.opened && !overview.opened && !prisma.opened && shown.count > 0
        onActivated: selection.selectAll(shown.paperIds())
    }

    Shortcut {
        sequence: "Escape"
        enabled: root.visible && !sheet.opened && !overview.opened && !prisma.opened && selection.active
        onActivated: selection.leave()
    }

    OverviewDialog {
        id: overview
        search: root.search
        onSourceChosen: name => root.sourceFilter = name
    }

    PrismaDialog {
        id: prisma
        search: root.search
    }

    PaperSelection { id: selection }

    PaperExport { id: exporter }

    footer: SelectionBar {
        visible: selection.active
        height: visible ? implicitHeight : 0
        count: selection.count
        busy: exporter.busy
        onCopyAsked: format => root._copySelected(format)
        onZoteroAsked: root._sendSelectedToZotero()
        onLeaveAsked: selection.leave()
    }

    AlertMenu {
        id: alertMenu
        search: root.live
        onTold: message => root._tell(message)
    }

    SortMenu {
        id: sortMenu
        sortKey: root.sortKey
        onChosen: key => root.sortKey = key
    }

    SourceChipsModel { id: sourceChips }

    PaperSortFilterModel {
        id: shown
        papers: SearchProvider.papers
        sortKey: root.sortKey
        sourceFilter: root.sourceFilter
        sourceFilterExact: sourceChips.isExact(root.sourceFilter)
        decisionFilter: root.decisionFilter
        newOnly: root.newOnly
    }

    PaperDetailSheet {
        id: sheet
        searchId: root.search.id
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        SearchInfoBand {
            Layout.fillWidth: true
            query: root.search.searchQuery
            yearRange: root.search.isSnowball ? "" : root.search.yearRange
        }

        ProgressBar {
            objectName: "updatingBar"
            Layout.fillWidth: true
            visible: root.live.updating
            indeterminate: true
            Accessible.name: "Checking for new papers"
        }

        PartialResultsNote {
            Layout.fillWidth: true
            text: SearchTexts.partialResultsNote(root.search.failedSources)
            reasons: root.search.sourceErrorsText
        }

        ResultsFilters {
            Layout.fillWidth: true
            sources: sourceChips
            sourceFilter: root.sourceFilter
            decisionFilter: root.decisionFilter
            newOnly: root.newOnly
            newResults: root.live.newResults
            onSourceChosen: value => root.sourceFilter = value
            onDecisionChosen: value => root.decisionFilter = value
            onNewOnlyToggled: root.newOnly = !root.newOnly
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true

            readonly property bool firstLoad: SearchProvider.isLoadingResults && SearchProvider.papers.count === 0

            BusyIndicator {

                Accessible.name: "Loading papers"
                objectName: "resultsLoading"
                anchors.centerIn: parent
                visible: parent.firstLoad
                running: parent.firstLoad
            }

            EmptyView {
                objectName: "noPapers"
                anchors.centerIn: parent
                visible: !parent.firstLoad && shown.count === 0
                iconName: "article"
                title: "No papers found"
            }

            PaperListView {
                id: list
                anchors.fill: parent
                visible: !parent.firstLoad && shown.count > 0
                model: shown
                picks: selection
                bottomRoom: downloadSnack.occupiedHeight
                onOpened: row => root._showPaperDetail(row)
                onPicked: paperId => root._pick(paperId)
                onLoadMoreAsked: root._loadMore()
            }

            // The download's and the selection's messages belong to this screen and leave
            // with it.
            SnackBarHost {
                id: downloadSnack
                objectName: "downloadSnack"
                anchors.fill: parent
                followsSnack: false
            }
        }
    }
}
