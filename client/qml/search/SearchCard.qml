import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quillory

// One search: status dot, query and, while it runs, a spinning ring; the paper count,
// the years and the status badge; the relative creation date. A snowball has its own
// icon and names the search it started from; a search with an alert shows a bell, and the
// papers its re-runs added that were not seen yet as "N new". Swiping it from right
// to left (or pressing Delete) asks to delete it.
SwipeDelegate {
    id: root

    required property int searchId
    required property string searchQuery
    required property string status
    required property int totalResults
    required property string yearRange
    required property var createdAt
    required property bool isCompleted
    property bool isSnowball: false
    // A snowball's parent's query, or null when the parent is not in the list.
    property var parentQuery: null
    // How far each source asked has got ([{name, state, found}]), and how many have ended.
    property var sources: []
    property int sourcesEnded: 0
    // Days between re-runs, 0 without an alert; unseen papers; a re-run under way.
    property int alertEveryDays: 0
    property real newResults: 0
    property bool updating: false

    readonly property color statusColor: AppTheme.statusColor(root.status)
    // The status colour darkened or lightened until it reads on the card.
    readonly property color statusText: Theme.statusText(root.status)
    readonly property bool running: root.status === "pending" || root.status === "processing"

    signal deleteRequested
    signal openRequested

    objectName: "search_" + root.searchId
    padding: 16
    // Delegates take no keyboard focus by default; a card opens and deletes by keys too.
    focusPolicy: Qt.StrongFocus
    Accessible.name: root.searchQuery
    Accessible.description: (root.isSnowball ? "Citation search, " : "") + root.status + ", "
                            + root.totalResults + " papers, " + root.yearRange
                            + (root.newResults > 0 ? ", " + root.newResults + " new" : "")
                            + (root.alertEveryDays > 0 ? ", " + SearchTexts.alertText(root.alertEveryDays) : "")
    Keys.onDeletePressed: root.deleteRequested()
    swipe.onCompleted: root.deleteRequested()
    onClicked: {
        if (root.isCompleted)
            root.openRequested()
    }

    swipe.right: Rectangle {
        width: root.width
        height: root.height - 1
        radius: 12
        color: Theme.deleteSwipe
        Icon {
            anchors.right: parent.right
            anchors.rightMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            name: "delete"
            color: Theme.deleteSwipeIcon
        }
    }

    background: CardBackground {
        control: root
        hoverVeil: root.isCompleted
    }

    contentItem: ColumnLayout {
        spacing: 10
        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            Rectangle {
                objectName: "statusDot"
                Layout.alignment: Qt.AlignTop
                Layout.topMargin: 5
                // A layout sizes its items by their implicit size.
                implicitWidth: 10
                implicitHeight: 10
                radius: 5
                color: root.statusColor
            }
            Icon {
                objectName: "snowballIcon"
                Layout.alignment: Qt.AlignTop
                visible: root.isSnowball
                name: "account_tree"
                size: 20
                color: Theme.primaryText
            }
            Text {
                Layout.fillWidth: true
                text: root.searchQuery
                color: Theme.text
                font.pixelSize: 15
                font.weight: Font.DemiBold
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            Icon {
                objectName: "alertIcon"
                Layout.alignment: Qt.AlignTop
                visible: root.alertEveryDays > 0
                name: "notifications_active"
                size: 18
                color: Theme.primaryText
            }
            BusyIndicator {
                Accessible.name: root.updating ? "Checking for new papers" : "Search running"
                objectName: "runningRing"
                visible: root.running || root.updating
                running: visible
                implicitWidth: 18
                implicitHeight: 18
                padding: 0
                Material.accent: root.statusColor
            }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            InfoTag {
                objectName: "paperCount"
                iconName: "check_circle_outline"
                text: root.totalResults + " papers"
                tint: root.statusText
            }
            InfoTag {
                // A snowball has no years of its own.
                visible: !root.isSnowball
                iconName: "date_range"
                text: root.yearRange
            }
            Item { Layout.fillWidth: true }
            Rectangle {
                visible: root.newResults > 0
                implicitWidth: newBadge.implicitWidth + 16
                implicitHeight: newBadge.implicitHeight + 6
                radius: 10
                color: Theme.info
                Text {
                    id: newBadge
                    objectName: "newBadge"
                    anchors.centerIn: parent
                    text: root.newResults + " new"
                    color: Theme.readableOn(Theme.info)
                    font.pixelSize: 11
                    font.weight: Font.Bold
                }
            }
            Rectangle {
                implicitWidth: badge.implicitWidth + 16
                implicitHeight: badge.implicitHeight + 6
                radius: 10
                color: Theme.tint(root.statusColor, 0.15)
                Text {
                    id: badge
                    objectName: "statusBadge"
                    anchors.centerIn: parent
                    text: root.status.toUpperCase()
                    color: root.statusText
                    font.pixelSize: 11
                    font.weight: Font.Bold
                }
            }
        }
        SourceProgressView {
            Layout.fillWidth: true
            visible: root.running && root.sources.length > 0
            sources: root.sources
            ended: root.sourcesEnded
        }
        Text {
            objectName: "parentLine"
            Layout.fillWidth: true
            visible: root.isSnowball && root.parentQuery !== null
            text: visible ? "From: " + root.parentQuery : ""
            color: Theme.mutedText
            font.pixelSize: 12
            elide: Text.ElideRight
        }
        Text {
            objectName: "createdText"
            visible: root.createdAt !== null
            text: visible ? SearchTexts.relativeDate(root.createdAt) : ""
            color: Theme.mutedText
            font.pixelSize: 11
        }
    }
}
