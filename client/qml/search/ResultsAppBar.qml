pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Quillory

// The results screen's bar: the paper count, and its actions by name: download, overview,
// snowball, alert, screening, PRISMA and sort.
AppBar {
    id: bar

    // The search as it is now, a `searchModel` value.
    required property var search
    property bool downloading: false

    signal downloadAsked()
    signal overviewAsked()
    signal snowballAsked()
    // The menus open under the button that asked for them.
    signal alertMenuAsked(Item button)
    signal screenAsked()
    signal prismaAsked()
    signal sortMenuAsked(Item button)

    title: "Search Results"
    subtitle: bar.search.totalResults + " papers found"
    showBack: true

    Item {
        width: 40
        height: 40
        BusyIndicator {
            Accessible.name: "Downloading ZIP"
            objectName: "downloadBusy"
            anchors.centerIn: parent
            visible: bar.downloading
            running: bar.downloading
            width: 24
            height: 24
            padding: 0
            Material.accent: Theme.appBarText
        }
        AppBarAction {
            objectName: "downloadButton"
            anchors.centerIn: parent
            visible: !bar.downloading
            Accessible.name: "Download ZIP"
            iconName: "download"
            onClicked: bar.downloadAsked()
        }
    }
    AppBarAction {
        objectName: "overviewButton"
        enabled: bar.search.totalResults > 0
        Accessible.name: "Overview"
        iconName: "bar_chart"
        onClicked: bar.overviewAsked()
    }
    AppBarAction {
        objectName: "snowballButton"
        enabled: bar.search.totalResults > 0 && !SearchProvider.isCreating
        Accessible.name: "Snowball"
        tip: "Snowball: references and citing papers"
        iconName: "account_tree"
        onClicked: bar.snowballAsked()
    }
    AppBarAction {
        objectName: "alertButton"
        enabled: bar.search.isCompleted && !bar.search.isSnowball
        Accessible.name: "Alert: " + (bar.search.alertEveryDays > 0 ? SearchTexts.alertText(bar.search.alertEveryDays) : "off")
        Accessible.role: Accessible.ButtonMenu
        iconName: bar.search.alertEveryDays > 0 ? "notifications_active" : "notifications_none"
        onClicked: bar.alertMenuAsked(this)
    }
    AppBarAction {
        objectName: "screenButton"
        enabled: bar.search.totalResults > 0
        Accessible.name: "Screen"
        tip: "Screen papers by title and abstract"
        iconName: "fact_check"
        onClicked: bar.screenAsked()
    }
    AppBarAction {
        objectName: "prismaButton"
        enabled: bar.search.totalResults > 0
        Accessible.name: "PRISMA"
        tip: "PRISMA flow diagram"
        iconName: "schema"
        onClicked: bar.prismaAsked()
    }
    AppBarAction {
        objectName: "sortButton"
        Accessible.name: "Sort"
        iconName: "sort"
        onClicked: bar.sortMenuAsked(this)
    }
}
