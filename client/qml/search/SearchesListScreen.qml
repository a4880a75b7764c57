pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillory

// The home shell's second tab: the user's searches as cards, narrowed to one status by
// the chips (the service filters), followed live by the status polling. Completed
// searches open their results; a card swiped away deletes its search once confirmed.
Item {
    id: root

    property bool isMounted: true
    property bool refreshing: false
    // "" means every status.
    property string statusFilter: ""

    Component.onDestruction: isMounted = false
    Component.onCompleted: SearchProvider.loadSearches("")

    function chooseFilter(value: string) {
        statusFilter = value
        SearchProvider.loadSearches(value)
    }

    function reloadList() {
        SearchProvider.loadSearches(root.statusFilter)
    }

    // The search is taken now: a list that reloads while the dialog is open makes its
    // cards anew, and the swiped one is gone by the time the user answers.
    function askToDelete(card: Item) {
        const searchId = card.searchId
        const dialog = deleteDialog.createObject(root, { searchId: searchId })
        dialog.closed.connect(dialog.destroy)
        dialog.answered.connect(function (yes) {
            if (!root || !root.isMounted)
                return
            if (yes)
                root.deleteSearch(dialog.searchId)
            else if (card && card.swipe) // a card made anew is not swiped
                card.swipe.close()
        })
        dialog.open()
    }

    function deleteSearch(searchId: int) {
        cards.hide(searchId)
        SearchProvider.deleteSearch(searchId).then(function (ok) {
            if (!root || !root.isMounted)
                return
            cards.show(searchId)
            if (ok)
                return
            // The service still holds the search (or says why not): show its card
            // again and ask for the list as the service now has it.
            Snack.showColored(SearchProvider.hasError ? SearchProvider.error : "Request failed",
                              4000, Theme.error)
            SearchProvider.loadSearches(root.statusFilter)
        })
    }

    SearchCardsModel {
        id: cards
        searches: SearchProvider.searches
    }

    Component { id: deleteDialog; DeleteSearchDialog {} }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        FilterChipBar {
            objectName: "statusFilters"
            Layout.fillWidth: true
            accessibleName: "Status filter"
            options: ListModel {
                ListElement { label: "All"; value: "" }
                ListElement { label: "Pending"; value: "pending" }
                ListElement { label: "Processing"; value: "processing" }
                ListElement { label: "Completed"; value: "completed" }
                ListElement { label: "Failed"; value: "failed" }
            }
            selectedValue: root.statusFilter
            defaultValue: ""
            onChosen: value => root.chooseFilter(value)
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true

            BusyIndicator {

                Accessible.name: "Loading searches"
                objectName: "listLoading"
                anchors.centerIn: parent
                visible: SearchProvider.isLoading
                running: SearchProvider.isLoading
            }

            EmptyView {
                objectName: "emptySearches"
                anchors.centerIn: parent
                visible: !SearchProvider.isLoading && cards.count === 0
                iconName: "search_off"
                title: "No searches found"
                hint: SearchTexts.emptyListHint(root.statusFilter)
            }

            ListView {
                id: list
                FocusFollower { flickable: list }
                objectName: "searchList"
                anchors.fill: parent
                visible: !SearchProvider.isLoading && cards.count > 0
                model: cards
                topMargin: 4
                bottomMargin: 88 // room for the floating button
                boundsBehavior: Flickable.DragOverBounds
                ScrollBar.vertical: ScrollBar {}
                Accessible.role: Accessible.List
                Accessible.name: "Searches"

                delegate: Item {
                    id: entry
                    required property int searchId
                    required property string searchQuery
                    required property string status
                    required property int totalResults
                    required property string yearRange
                    required property var createdAt
                    required property bool isCompleted
                    required property bool isSnowball
                    required property var parentQuery
                    required property var sources
                    required property int sourcesEnded
                    required property int alertEveryDays
                    required property real newResults
                    required property bool updating
                    required property int index

                    width: ListView.view.width
                    height: card.height + 12

                    SearchCard {
                        id: card
                        x: (parent.width - width) / 2
                        y: 6
                        width: Math.min(parent.width - 32, 900)
                        searchId: entry.searchId
                        searchQuery: entry.searchQuery
                        status: entry.status
                        totalResults: entry.totalResults
                        yearRange: entry.yearRange
                        createdAt: entry.createdAt
                        isCompleted: entry.isCompleted
                        isSnowball: entry.isSnowball
                        parentQuery: entry.parentQuery
                        sources: entry.sources
                        sourcesEnded: entry.sourcesEnded
                        alertEveryDays: entry.alertEveryDays
                        newResults: entry.newResults
                        updating: entry.updating
                        onOpenRequested: Router.push("/results", cards.get(entry.index))
                        onDeleteRequested: root.askToDelete(card)
                    }
                }
            }

            PullToRefresh {
                flickable: list
                refreshing: root.refreshing
                onRefresh: {
                    root.refreshing = true
                    SearchProvider.loadSearches(root.statusFilter).then(function () {
                        if (root && root.isMounted)
                            root.refreshing = false
                    })
                }
            }
        }
    }
}
