pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillory

// What can be done with the papers picked in selection mode: copy them as BibTeX or
// RIS, send them to Zotero, or leave selection mode (Escape does too).
ToolBar {
    id: root

    required property int count
    // An action is under way: the buttons wait for it.
    property bool busy: false

    signal copyAsked(int format)
    signal zoteroAsked()
    signal leaveAsked()

    Accessible.role: Accessible.ToolBar
    Accessible.name: "Selection"
    background: Rectangle {
        color: Theme.card
        Rectangle {
            width: parent.width
            height: 1
            color: Theme.divider
        }
    }

    component BarButton: Button {
        id: button
        required property string iconName
        flat: true
        enabled: root.count > 0 && !root.busy
        Accessible.name: button.text
        font.capitalization: Font.MixedCase
        contentItem: Row {
            spacing: 6
            opacity: button.enabled ? 1 : 0.5
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: button.iconName
                size: 20
                color: Theme.primaryText
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: button.text
                font: button.font
                color: Theme.primaryText
            }
        }
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        spacing: 4
        ToolButton {
            objectName: "leaveSelection"
            Accessible.name: "Leave selection"
            ToolTip.visible: hovered || visualFocus
            ToolTip.text: "Leave selection (Esc)"
            contentItem: Icon { name: "close"; color: Theme.text }
            onClicked: root.leaveAsked()
        }
        Label {
            objectName: "selectionCount"
            Layout.fillWidth: true
            text: root.count + " selected"
            color: Theme.text
            font.pixelSize: 15
            font.weight: Font.Medium
            elide: Text.ElideRight
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        BusyIndicator {
            Layout.preferredWidth: 24
            Layout.preferredHeight: 24
            padding: 0
            visible: root.busy
            running: root.busy
            Accessible.name: "Working"
        }
        BarButton {
            objectName: "copySelectedBibtex"
            text: "Copy as BibTeX"
            iconName: "content_copy"
            onClicked: root.copyAsked(PaperExport.BibTeX)
        }
        BarButton {
            objectName: "copySelectedRis"
            text: "Copy as RIS"
            iconName: "content_copy"
            onClicked: root.copyAsked(PaperExport.Ris)
        }
        BarButton {
            objectName: "sendToZotero"
            text: "Send to Zotero"
            iconName: "send"
            onClicked: root.zoteroAsked()
        }
    }
}
