import QtQuick
import QtQuick.Controls
import Quillory

// A text button: the label in the accent colour, weight 600, no fill.
Button {
    id: root

    property color labelColor: Theme.primaryText

    flat: true
    font.weight: Font.DemiBold
    font.capitalization: Font.MixedCase
    font.pixelSize: 14
    Accessible.name: root.text
    // A ring that shows where the keyboard focus is, drawn over the content.
    Rectangle {
        anchors.fill: parent
        z: 2
        radius: 6
        visible: root.visualFocus
        color: "transparent"
        border.width: 2
        border.color: Theme.fieldFocus
    }

    contentItem: Text {
        text: root.text
        font: root.font
        color: root.labelColor
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
}
