import QtQuick
import Quillory

// One fact of a paper in the detail sheet: an icon and a short text.
Rectangle {
    id: chip
    property string iconName
    property string text
    implicitWidth: chipRow.implicitWidth + 20
    implicitHeight: 32
    radius: 20
    color: Theme.chip
    Accessible.role: Accessible.StaticText
    Accessible.name: chip.text
    Row {
        id: chipRow
        anchors.centerIn: parent
        spacing: 6
        Icon {
            anchors.verticalCenter: parent.verticalCenter
            name: chip.iconName
            size: 16
            color: Theme.primaryText
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: chip.text
            color: Theme.chipLabel
            font.pixelSize: 13
        }
    }
}
