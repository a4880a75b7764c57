import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillory

// The signed-in frame: dashboard, searches and settings, all kept alive in one stack,
// switched by the navigation bar.
Page {
    id: root
    // What a screen reader calls the screen.
    title: root.titles[root.currentIndex]

    property int currentIndex: 0
    readonly property var titles: ["Dashboard", "My Searches", "Settings"]
    // Snack bars sit above the navigation bar.
    readonly property int snackBarMargin: navigation.height

    background: Rectangle { color: Theme.window }

    header: AppBar {
        title: root.titles[root.currentIndex]

        Rectangle {
            objectName: "activeChip"
            readonly property string label: HomeTexts.activeLabel(SearchProvider.activeCount)
            visible: root.currentIndex === 1 && label.length > 0
            width: visible ? chipText.implicitWidth + 16 : 0
            height: 24
            radius: 12
            color: Theme.warning
            Accessible.role: Accessible.StaticText
            Accessible.name: label
            Text {
                id: chipText
                anchors.centerIn: parent
                text: parent.label
                font.pixelSize: 11
                font.weight: Font.DemiBold
                color: Theme.warningLabel
            }
        }
    }

    StackLayout {
        anchors.fill: parent
        currentIndex: root.currentIndex

        DashboardScreen {
            id: dashboard
            onShowSearches: root.currentIndex = 1
        }
        Loader {
            id: searchesTab
            objectName: "searchesTab"
            source: Qt.resolvedUrl("../" + Router.screenFile("SearchesListScreen"))
        }
        SettingsScreen {}
    }

    ExtendedFab {
        objectName: "newSearchButton"
        visible: root.currentIndex !== 2
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        text: "New Search"
        iconName: "search"
        ToolTip.visible: hovered || visualFocus
        ToolTip.text: "New Search (Ctrl+N)"
        onClicked: Router.push("/search")
    }

    // Only while this frame is the shown page: a screen pushed over it keeps its keys, and
    // a frame on its way out (signed out) opens nothing more.
    readonly property bool shownPage: root.visible && root.StackView.status === StackView.Active
    Shortcut {
        sequence: "Ctrl+N"
        enabled: root.shownPage
        onActivated: Router.push("/search")
    }
    Shortcut {
        sequence: "Ctrl+,"
        enabled: root.shownPage
        onActivated: root.currentIndex = 2
    }
    Shortcut {
        sequence: "F5"
        enabled: root.shownPage && root.currentIndex < 2
        onActivated: {
            if (root.currentIndex === 0)
                dashboard.loadData()
            else if (searchesTab.item)
                searchesTab.item.reloadList()
        }
    }

    footer: NavigationBar {
        id: navigation
        currentIndex: root.currentIndex
        items: [
            { label: "Dashboard", icon: "space_dashboard", selectedIcon: "dashboard" },
            { label: "Searches", icon: "folder_open", selectedIcon: "folder" },
            { label: "Settings", icon: "settings", selectedIcon: "settings", shortcut: "Ctrl+," }
        ]
        onSelected: index => root.currentIndex = index
    }
}
