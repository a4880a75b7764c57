pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillory

// Asks why a paper is excluded: a reason typed anew, or one of the latest reasons picked
// (by click, or Tab and Enter); Enter in the field excludes with what it holds, which may
// be nothing. Escape keeps the paper undecided.
Dialog {
    id: root

    // The latest reasons, the newest first.
    property var recentReasons: []

    // The paper is excluded with `reason` ("" for none).
    signal chosen(string reason)

    function ask() {
        field.text = ""
        open()
    }

    function _choose(reason: string) {
        root.chosen(reason.trim())
        root.close()
    }

    title: "Reason for excluding"
    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(480, parent ? parent.width - 48 : 480)
    closePolicy: Popup.CloseOnEscape
    onOpened: field.forceActiveFocus()

    ColumnLayout {
        width: parent.width
        spacing: 8
        AppTextField {
            id: field
            objectName: "reasonField"
            Layout.fillWidth: true
            label: "Reason (optional)"
            onAccepted: root._choose(field.text)
        }
        Label {
            visible: root.recentReasons.length > 0
            text: "Recent reasons"
            color: Theme.mutedText
            font.pixelSize: 12
        }
        Flow {
            Layout.fillWidth: true
            spacing: 8
            Repeater {
                model: root.recentReasons
                delegate: AppChip {
                    required property string modelData
                    required property int index
                    objectName: "recentReason_" + index
                    text: modelData
                    activeFocusOnTab: true
                    Keys.onReturnPressed: root._choose(modelData)
                    Keys.onEnterPressed: root._choose(modelData)
                    onClicked: root._choose(modelData)
                }
            }
        }
    }

    footer: Row {
        layoutDirection: Qt.RightToLeft
        padding: 8
        spacing: 8
        TextLink {
            objectName: "confirmExclude"
            text: "Exclude"
            onClicked: root._choose(field.text)
        }
        TextLink {
            objectName: "cancelExclude"
            text: "Cancel"
            onClicked: root.close()
        }
    }
}
