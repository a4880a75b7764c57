pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Quillory

// A search's alert: off, or a re-run every day, week or month, the current one checked;
// and "Check now", which re-runs it at once.
Menu {
    id: root

    // Days between re-runs, 0 when off.
    property int everyDays: 0
    property bool updating: false

    signal chosen(int everyDays)
    signal checkNowAsked()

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
        onTriggered: root.chosen(item.days)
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
        onTriggered: root.checkNowAsked()
    }
}
