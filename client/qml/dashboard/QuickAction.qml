import QtQuick
import QtQuick.Controls
import Quillory

// A tappable tinted box with an icon above its label.
AbstractButton {
    id: root

    property string iconName
    property color accent

    padding: 16
    Accessible.name: root.text
    contentItem: Column {
        spacing: 8
        Icon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: root.iconName
            size: 28
            color: root.accent
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.text
            color: root.accent
            font.pixelSize: 14
            font.weight: Font.DemiBold
        }
    }
    background: Rectangle {
        radius: 12
        color: Theme.tint(root.accent, root.down ? 0.18 : 0.10)
        border.color: Theme.tint(root.accent, root.visualFocus ? 1 : 0.30)
        border.width: root.visualFocus ? 2 : 1
    }
}
