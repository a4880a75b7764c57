// Not "pragma ComponentBehavior: Bound": Qt 6.4's ListView cannot make a bound footer
// ("Cannot instantiate bound component outside its creation context").
import QtQuick
import QtQuick.Controls
import Quillory

// The shown papers of the results as cards, "Load More" behind them while the search holds
// more; in selection mode the cards are check boxes.
ListView {
    id: list
    FocusFollower { flickable: list }
    objectName: "paperList"

    // The picked papers (a PaperSelection), and the room the screen's messages take below.
    required property var picks
    property real bottomRoom: 0

    // A tap or Enter on the paper at `row`, outside selection mode.
    signal opened(int row)
    // A long press or Space, or in selection mode a tap.
    signal picked(var paperId)
    signal loadMoreAsked()

    topMargin: 8
    // Room for the snack bar, so that it never covers "Load More".
    bottomMargin: 8 + list.bottomRoom
    ScrollBar.vertical: ScrollBar {}
    Accessible.role: Accessible.List
    Accessible.name: "Papers"

    // The footer is made before the papers of a page that comes later:
    // behind the newest paper, Tab reaches it after the papers.
    function keepFooterLast() {
        TabChain.keepLast(footerItem)
    }
    onFooterItemChanged: Qt.callLater(keepFooterLast)

    delegate: Item {
        id: entry
        required property int index
        required property string title
        required property string authors
        required property string year
        required property string citations
        required property real citationCount
        required property string source
        required property bool hasPdf
        required property var paperId
        required property var relation
        required property var seedLinks
        required property string decision
        required property var decisionReason
        required property bool isNew

        width: ListView.view.width
        height: card.height + 12
        Component.onCompleted: Qt.callLater(list.keepFooterLast)

        PaperCard {
            id: card
            objectName: "paper_" + entry.index
            x: (parent.width - width) / 2
            y: 6
            width: Math.min(parent.width - 32, 900)
            index: entry.index
            title: entry.title
            authors: entry.authors
            year: entry.year
            citations: entry.citations
            citationCount: entry.citationCount
            source: entry.source
            hasPdf: entry.hasPdf
            seedLinks: SearchTexts.seedLinksText(entry.relation, entry.seedLinks)
            decision: entry.decision
            decisionReason: entry.decisionReason ?? ""
            isNew: entry.isNew
            selecting: list.picks.active
            selected: entry.paperId !== null && list.picks.ids.indexOf(entry.paperId) >= 0
            onClicked: {
                if (list.picks.active)
                    list.picked(entry.paperId)
                else
                    list.opened(entry.index)
            }
            onPicked: list.picked(entry.paperId)
        }
    }

    footer: LoadMoreEntry {
        width: list.width
        visible: SearchProvider.papers.count < SearchProvider.totalResults
        height: visible ? implicitHeight : 0
        loading: SearchProvider.isLoadingResults
        onLoadMore: list.loadMoreAsked()
    }
}
