import QtQuick
import QtQuick.Controls
import Quillory

// A card: rounded 12, the theme's card colour, a soft shadow for elevation 2 and the
// theme's hairline outline, which a `borderWidth` border replaces.
Pane {
    id: root

    property color color: Theme.card
    property real radius: 12
    property color borderColor: "transparent"
    property int borderWidth: 0

    padding: 16
    background: Item {
        Rectangle {
            anchors.fill: parent
            anchors.topMargin: 2
            radius: root.radius
            color: Theme.cardShadow
        }
        Rectangle {
            anchors.fill: parent
            anchors.bottomMargin: 1
            radius: root.radius
            color: root.color
            border.color: root.borderWidth > 0 ? root.borderColor : Theme.cardOutline
            border.width: root.borderWidth > 0 ? root.borderWidth : 1
        }
    }
}
