import QtQuick
import QtQuick.Controls
import Quillory

// A tappable box tinted with `accent`, with an icon above its label in `ink`.
AbstractButton {
    id: root

    property string iconName
    property color accent
    // The accent's text variant: brand accents are too light to read on their tint.
    property color ink: root.accent

    padding: 16
    Accessible.name: root.text
    contentItem: Column {
        spacing: 8
        Icon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: root.iconName
            size: 28
            color: root.ink
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.text
            color: root.ink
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
