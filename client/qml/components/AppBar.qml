import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillory

// The app bar: centred title (with an optional smaller second line), no elevation, an
// optional back button and trailing items.
ToolBar {
    id: root

    property string title
    // A second line under the title; with it the title is set smaller.
    property string subtitle
    property bool showBack: false
    default property alias trailing: trailingRow.data

    signal backClicked

    height: 56
    background: Rectangle { color: Theme.appBar }

    ToolButton {
        id: back
        objectName: "appBarBack"
        visible: root.showBack
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        Accessible.name: "Back"
        ToolTip.visible: hovered || visualFocus
        ToolTip.text: "Back (Alt+Left)"
        contentItem: Icon { name: "arrow_back"; color: Theme.appBarText }
        onClicked: root.backClicked()
    }
    // Only the shown page's bar may answer, or a hidden page under it would go back too.
    Shortcut {
        sequence: "Alt+Left"
        enabled: root.showBack && root.visible
        onActivated: root.backClicked()
    }
    Column {
        anchors.centerIn: parent
        readonly property real room: parent.width - 2 * Math.max(back.width, trailingRow.width) - 16
        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(implicitWidth, parent.room)
            Accessible.role: Accessible.Heading
            Accessible.name: text
            text: root.title
            color: Theme.appBarText
            font.pixelSize: root.subtitle ? 16 : 20
            font.weight: Font.Medium
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignHCenter
        }
        Label {
            objectName: "appBarSubtitle"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: root.subtitle.length > 0
            width: Math.min(implicitWidth, parent.room)
            text: root.subtitle
            color: Theme.appBarText
            font.pixelSize: 12
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignHCenter
        }
    }
    Row {
        id: trailingRow
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4
    }
}
