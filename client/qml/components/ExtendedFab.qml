import QtQuick
import QtQuick.Controls
import Quillory

// An extended floating button: accent fill, white icon and label.
AbstractButton {
    id: root

    property string iconName

    padding: 16
    leftPadding: 16
    rightPadding: 20
    Accessible.name: root.text
    contentItem: Row {
        spacing: 8
        Icon { name: root.iconName; color: Theme.primaryLabel; anchors.verticalCenter: parent.verticalCenter }
        Text {
            text: root.text
            color: Theme.primaryLabel
            font.pixelSize: 14
            font.weight: Font.DemiBold
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    background: Item {
        implicitHeight: 56
        Rectangle {
            anchors.fill: parent
            anchors.topMargin: 3
            radius: 16
            color: Theme.fabShadow
        }
        Rectangle {
            anchors.fill: parent
            anchors.bottomMargin: 1
            radius: 16
            color: Theme.primary
            Rectangle {
                anchors.fill: parent
                radius: parent.radius
                color: Theme.primaryLabel
                opacity: root.down ? 0.2 : root.hovered ? 0.08 : 0
            }
            border.width: root.visualFocus ? 2 : 0
            border.color: Theme.primaryLabel
        }
    }
}
