pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Quillory

// A search's alert: off, or a re-run every day, week or month, the current one checked;
// and "Check now", which re-runs it at once. Each choice goes to the service at once; what
// came of it is told.
Menu {
    id: root

    // The search as it is now, a `searchModel` value.
    required property var search
    readonly property int everyDays: root.search.alertEveryDays
    readonly property bool updating: root.search.updating
    property bool alive: true

    // The line the screen's snack bar shows.
    signal told(string message)

    Component.onDestruction: alive = false

    function _failure(fallback: string): string {
        return SearchProvider.hasError ? SearchProvider.error : fallback
    }

    function _choose(days: int) {
        SearchProvider.setAlert(root.search.id, days).then(function (done) {
            if (!root.alive)
                return
            if (done)
                root.told(days > 0 ? SearchTexts.alertText(days) + " on" : "Alert off")
            else
                root.told(root._failure("The alert could not be changed"))
        })
    }

    function _checkNow() {
        SearchProvider.refreshSearch(root.search.id).then(function (done) {
            if (root.alive && !done)
                root.told(root._failure("The search could not be checked"))
        })
    }

    component ChoiceItem: MenuItem {
        id: item
        required property int days
        Accessible.name: item.text
        Accessible.checkable: true
        Accessible.checked: item.days === root.everyDays
        contentItem: Row {
            spacing: 12
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: item.days === root.everyDays ? "check" : ""
                size: 18
                color: Theme.primary
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: item.text
                color: Theme.text
                font.pixelSize: 14
            }
        }
        onTriggered: root._choose(item.days)
    }

    ChoiceItem { objectName: "alert_off"; text: "Off"; days: 0 }
    ChoiceItem { objectName: "alert_daily"; text: "Daily"; days: 1 }
    ChoiceItem { objectName: "alert_weekly"; text: "Weekly"; days: 7 }
    ChoiceItem { objectName: "alert_monthly"; text: "Monthly"; days: 30 }
    MenuSeparator {}
    MenuItem {
        id: checkNow
        objectName: "checkNow"
        text: root.updating ? "Checking…" : "Check now"
        enabled: !root.updating
        Accessible.name: checkNow.text
        contentItem: Row {
            spacing: 12
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: "refresh"
                size: 18
                color: Theme.primary
                opacity: checkNow.enabled ? 1 : 0.5
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: checkNow.text
                color: Theme.text
                font.pixelSize: 14
                opacity: checkNow.enabled ? 1 : 0.5
            }
        }
        onTriggered: root._checkNow()
    }
}
