import QtQuick
import QtQuick.Templates as T
import Quillory

// The background of a tappable card: rounded 12, the card colour, a soft shadow, the
// hairline outline (the focus outline in its place) and a light veil while hovered or
// pressed.
Item {
    id: root

    required property T.AbstractButton control
    property bool hoverVeil: true

    Rectangle {
        anchors.fill: parent
        anchors.topMargin: 2
        radius: 12
        color: Theme.cardShadow
    }
    Rectangle {
        anchors.fill: parent
        anchors.bottomMargin: 1
        radius: 12
        color: Theme.card
        border.width: root.control.visualFocus ? 2 : 1
        border.color: root.control.visualFocus ? Theme.primary : Theme.cardOutline
        Rectangle {
            anchors.fill: parent
            radius: 12
            color: Theme.text
            opacity: root.control.down ? 0.08 : root.control.hovered && root.hoverVeil ? 0.04 : 0
        }
    }
}
