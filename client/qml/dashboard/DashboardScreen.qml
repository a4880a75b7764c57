pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillory

// The first tab: welcome card, the service's counters, quick actions and the five
// most recent searches. Pulling down reloads the list and the counters.
ScrollColumnPage {
    id: root
    // What a screen reader calls the screen.
    title: "Dashboard"

    property bool refreshing: false

    // "View All" and "My Results" lead to the searches tab.
    signal showSearches

    maxWidth: 900
    // The "New Search" button floats over the bottom of the list.
    spaceBelow: 16 + 72
    flickable.boundsBehavior: Flickable.DragOverBounds
    Component.onCompleted: loadData()

    function loadData() {
        SearchProvider.loadSearches("")
        return stats.load()
    }

    DashboardStats { id: stats }

    AppCard {
        objectName: "welcomeCard"
        Layout.fillWidth: true
        RowLayout {
            anchors.fill: parent
            spacing: 16
            Rectangle {
                width: 48
                height: 48
                radius: 24
                color: Theme.tint(Theme.primary, 0.2)
                Icon { anchors.centerIn: parent; name: "person"; color: Theme.primaryText }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 4
                Text {
                    objectName: "greeting"
                    Layout.fillWidth: true
                    // A plain Text is not shown to a screen reader in Qt 6.4.
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                    text: DashboardTexts.greeting(AuthProvider.user)
                    color: Theme.text
                    font.pixelSize: 16
                    font.weight: Font.Bold
                    elide: Text.ElideRight
                }
                Row {
                    spacing: 6
                    readonly property bool premium: AuthProvider.user !== null && AuthProvider.user.isPremium
                    Icon {
                        name: parent.premium ? "star" : "search"
                        size: 16
                        color: parent.premium ? Theme.warningText : Theme.mutedText
                    }
                    Text {
                        objectName: "accountLine"
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        text: DashboardTexts.accountLine(AuthProvider.user)
                        color: Theme.mutedText
                        font.pixelSize: 12
                    }
                }
            }
        }
    }

    Item {
        Layout.fillWidth: true
        implicitHeight: stats.isLoading ? 96 : grid.implicitHeight
        BusyIndicator {
            Accessible.name: "Loading statistics"
            anchors.centerIn: parent
            visible: stats.isLoading
            running: stats.isLoading
        }
        GridLayout {
            id: grid
            visible: !stats.isLoading
            width: parent.width
            columns: 2
            rowSpacing: 12
            columnSpacing: 12
            Repeater {
                model: [
                    // Theme roles by name, so that a change of theme keeps the cards.
                    { label: "Total Searches", icon: "search", accent: "infoText" },
                    { label: "Completed", icon: "check_circle_outline", accent: "successText" },
                    { label: "Papers Found", icon: "article", accent: "primaryText" },
                    { label: "Searches Left", icon: "token", accent: "warningText" }
                ]
                delegate: StatCard {
                    required property var modelData
                    required property int index
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    label: modelData.label
                    icon: modelData.icon
                    accent: Theme[modelData.accent]
                    value: stats.values[index]
                }
            }
        }
    }

    Label {
        text: "Quick Actions"
        color: Theme.text
        font.pixelSize: 16
        font.weight: Font.Bold
    }
    RowLayout {
        Layout.fillWidth: true
        spacing: 12
        QuickAction {
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            text: "New Search"
            iconName: "search"
            accent: Theme.primary
            ink: Theme.primaryText
            onClicked: Router.push("/search")
        }
        QuickAction {
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            text: "My Results"
            iconName: "folder_open"
            accent: Theme.secondary
            ink: Theme.secondaryText
            onClicked: root.showSearches()
        }
    }

    RowLayout {
        Layout.fillWidth: true
        Label {
            Layout.fillWidth: true
            text: "Recent Searches"
            color: Theme.text
            font.pixelSize: 16
            font.weight: Font.Bold
        }
        TextLink {
            visible: SearchProvider.searches.count > 0
            text: "View All"
            onClicked: root.showSearches()
        }
    }
    BusyIndicator {
        Accessible.name: "Loading recent searches"
        Layout.alignment: Qt.AlignHCenter
        visible: SearchProvider.isLoading
        running: SearchProvider.isLoading
    }
    ColumnLayout {
        Layout.fillWidth: true
        visible: !SearchProvider.isLoading && SearchProvider.searches.count > 0
        spacing: 8
        Repeater {
            model: SearchProvider.searches
            delegate: SearchTile {
                id: tile
                required property int index
                Layout.fillWidth: true
                visible: index < 5
                onClicked: {
                    if (tile.status === "completed")
                        Router.push("/results", SearchProvider.searches.get(tile.index))
                }
            }
        }
    }
    AppCard {
        Layout.fillWidth: true
        visible: !SearchProvider.isLoading && SearchProvider.searches.count === 0
        ColumnLayout {
            anchors.fill: parent
            spacing: 8
            Icon {
                Layout.alignment: Qt.AlignHCenter
                name: "search_off"
                size: 48
                color: Theme.mutedText
            }
            Text {
                Layout.alignment: Qt.AlignHCenter
                text: "No searches yet"
                color: Theme.text
                font.pixelSize: 16
            }
            Text {
                Layout.alignment: Qt.AlignHCenter
                text: "Start your first citation search!"
                color: Theme.mutedText
                font.pixelSize: 12
            }
        }
    }

    contentData: PullToRefresh {
        flickable: root.flickable
        refreshing: root.refreshing
        onRefresh: {
            root.refreshing = true
            root.loadData().then(root.whileShown(function () {
                root.refreshing = false
            }))
        }
    }
}
