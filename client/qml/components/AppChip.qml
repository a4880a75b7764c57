import QtQuick
import QtQuick.Controls
import Quillory

// A chip: rounded 20, label 13; tinted with the accent when selected. `fill` and
// `labelColor` override the theme for coloured chips.
AbstractButton {
    id: root

    property bool selected: false
    property string iconName
    property color fill: root.selected ? Theme.chipSelected : Theme.chip
    property color labelColor: Theme.chipLabel
    property int labelSize: 13

    checkable: false
    padding: 8
    leftPadding: 12
    rightPadding: 12
    Accessible.role: Accessible.Button
    Accessible.name: root.text
    Accessible.checkable: true
    Accessible.checked: root.selected

    contentItem: Row {
        spacing: 4
        Icon {
            visible: root.iconName.length > 0
            name: root.iconName
            size: 16
            color: root.labelColor
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            text: root.text
            color: root.labelColor
            font.pixelSize: root.labelSize
            font.weight: root.selected ? Font.DemiBold : Font.Normal
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    background: Rectangle {
        implicitHeight: 32
        radius: 20
        color: root.fill
        border.width: root.visualFocus ? 2 : 0
        border.color: Theme.primary
    }
}
