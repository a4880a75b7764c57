pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillory

// Asks which way to follow the citations of a whole search's papers before a snowball
// starts: their references, the papers citing them, or both.
Dialog {
    id: root

    // The papers the snowball starts from.
    property int paperCount: 0
    property string direction: "both"

    // Sent when the user starts the snowball, before the dialog closes.
    signal chosen(string direction)

    title: "Snowball"
    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(480, parent ? parent.width - 48 : 480)
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    ColumnLayout {
        width: parent.width
        spacing: 4
        Label {
            objectName: "snowballQuestion"
            Layout.fillWidth: true
            text: "Find references, citing papers or both of the " + root.paperCount
                  + (root.paperCount === 1 ? " paper" : " papers") + " in this search"
            color: Theme.text
            wrapMode: Text.Wrap
        }
        Repeater {
            model: [
                { value: "backward", label: "References" },
                { value: "forward", label: "Citing papers" },
                { value: "both", label: "Both" },
            ]
            delegate: RadioButton {
                required property var modelData
                objectName: "snowball_" + modelData.value
                text: modelData.label
                checked: root.direction === modelData.value
                focus: checked
                onClicked: root.direction = modelData.value
            }
        }
    }

    footer: Row {
        layoutDirection: Qt.RightToLeft
        padding: 8
        spacing: 8
        // Right to left: "Cancel" stands before "Start".
        TextLink {
            objectName: "startSnowball"
            text: "Start"
            onClicked: {
                root.chosen(root.direction)
                root.close()
            }
        }
        TextLink {
            objectName: "cancelSnowball"
            text: "Cancel"
            onClicked: root.close()
        }
    }
}
