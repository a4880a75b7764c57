import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Quillory

// A text button: the label in the accent colour, weight 600, no fill. While `busy` it
// shows a small ring in place of its label and cannot be pressed.
Button {
    id: root

    property color labelColor: Theme.primaryText
    property bool busy: false

    enabled: !busy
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

    // As wide with the ring as with the label, so that the buttons beside it stay put.
    contentItem: Item {
        implicitWidth: label.implicitWidth
        implicitHeight: label.implicitHeight
        Text {
            id: label
            anchors.fill: parent
            visible: !root.busy
            text: root.text
            font: root.font
            color: root.labelColor
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        BusyIndicator {
            objectName: root.objectName ? root.objectName + "Busy" : ""
            Accessible.name: root.text + ", working"
            anchors.centerIn: parent
            visible: root.busy
            running: root.busy
            width: 20
            height: 20
            padding: 0
            Material.accent: root.labelColor
        }
    }
}
