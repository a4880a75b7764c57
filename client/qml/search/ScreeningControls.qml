pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillory

// The screening's buttons, each naming its key: previous paper, include (I), exclude (E),
// maybe (M), undo (U or Backspace) and next paper. Buttons never keep the focus from the
// paper after a click, so the keys go on working.
Rectangle {
    id: root

    property bool hasPaper: false
    property bool canUndo: false

    signal decided(string decision)
    signal undoAsked()
    signal previousAsked()
    signal nextAsked()

    implicitHeight: row.implicitHeight + 24
    color: Theme.surface

    Rectangle {
        anchors.top: parent.top
        width: parent.width
        height: 1
        color: Theme.divider
    }

    component KeyButton: Button {
        id: button
        property string iconName
        property string key
        property color tint: Theme.primary
        focusPolicy: Qt.TabFocus
        flat: true
        font.pixelSize: 14
        font.weight: Font.DemiBold
        font.capitalization: Font.MixedCase
        Accessible.name: button.text
        Accessible.description: button.key.length > 0 ? "Key " + button.key : ""
        ToolTip.visible: (hovered || visualFocus) && button.key.length > 0
        ToolTip.text: button.text + " (" + button.key + ")"
        contentItem: Row {
            spacing: 6
            opacity: button.enabled ? 1 : 0.45
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: button.iconName
                size: 20
                color: button.tint
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                visible: button.text.length > 0
                text: button.text
                color: Theme.text
                font: button.font
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                visible: button.key.length > 0
                text: button.key
                color: Theme.mutedText
                font.pixelSize: 12
            }
        }
        background: Rectangle {
            implicitHeight: 40
            radius: 20
            color: button.down ? Theme.tint(button.tint, 0.20) : Theme.tint(button.tint, button.hovered ? 0.12 : 0.06)
            border.width: button.visualFocus ? 2 : 0
            border.color: Theme.fieldFocus
        }
    }

    RowLayout {
        id: row
        anchors.centerIn: parent
        width: Math.min(parent.width - 24, 820)
        spacing: 8

        KeyButton {
            objectName: "previousPaper"
            iconName: "chevron_left"
            key: "←"
            Accessible.name: "Previous paper"
            tint: Theme.mutedText
            onClicked: root.previousAsked()
        }
        Item { Layout.fillWidth: true }
        KeyButton {
            objectName: "includePaper"
            enabled: root.hasPaper
            text: "Include"
            key: "I"
            iconName: "check_circle"
            tint: Theme.success
            onClicked: root.decided("include")
        }
        KeyButton {
            objectName: "excludePaper"
            enabled: root.hasPaper
            text: "Exclude"
            key: "E"
            iconName: "cancel"
            tint: Theme.error
            onClicked: root.decided("exclude")
        }
        KeyButton {
            objectName: "maybePaper"
            enabled: root.hasPaper
            text: "Maybe"
            key: "M"
            iconName: "help_outline"
            tint: Theme.warning
            onClicked: root.decided("maybe")
        }
        KeyButton {
            objectName: "undoDecision"
            enabled: root.canUndo
            text: "Undo"
            key: "U"
            iconName: "undo"
            tint: Theme.mutedText
            onClicked: root.undoAsked()
        }
        Item { Layout.fillWidth: true }
        KeyButton {
            objectName: "nextPaper"
            iconName: "chevron_right"
            key: "→"
            Accessible.name: "Next paper"
            tint: Theme.mutedText
            onClicked: root.nextAsked()
        }
    }
}
