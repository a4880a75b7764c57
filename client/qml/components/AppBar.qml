import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillory

// The app bar: centred title, no elevation, an optional back button and trailing items.
ToolBar {
    id: root

    property string title
    property bool showBack: false
    default property alias trailing: trailingRow.data

    signal backClicked

    height: 56
    background: Rectangle { color: Theme.appBar }

    ToolButton {
        id: back
        visible: root.showBack
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        Accessible.name: "Back"
        contentItem: Icon { name: "arrow_back"; color: Theme.appBarText }
        onClicked: root.backClicked()
    }
    Label {
        anchors.centerIn: parent
        width: Math.min(implicitWidth, parent.width - 2 * Math.max(back.width, trailingRow.width) - 16)
        text: root.title
        color: Theme.appBarText
        font.pixelSize: 20
        font.weight: Font.Medium
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignHCenter
    }
    Row {
        id: trailingRow
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4
    }
}
