import QtQuick
import QtQuick.Controls.Material
import QtQuick.Controls
import Quillory

// A raised button: filled, rounded 12, label 16 weight 600 in sentence case. While
// `busy` it shows a white ring in place of its label and cannot be pressed.
Button {
    id: root

    property bool busy: false
    property color fill: Theme.primary
    property color labelColor: Theme.readableOn(root.fill)

    enabled: !busy
    // The style's insets would draw the 48-pixel button 36 pixels high.
    topInset: 0
    bottomInset: 0
    leftPadding: 24
    rightPadding: 24
    topPadding: 14
    bottomPadding: 14
    font.pixelSize: 16
    font.weight: Font.DemiBold
    font.capitalization: Font.MixedCase
    Accessible.name: root.text

    contentItem: Item {
        implicitWidth: label.implicitWidth
        implicitHeight: Math.max(label.implicitHeight, 20)
        Text {
            id: label
            anchors.centerIn: parent
            visible: !root.busy
            text: root.text
            font: root.font
            color: root.labelColor
            opacity: root.enabled ? 1 : 0.7
        }
        BusyIndicator {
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
    background: Rectangle {
        implicitHeight: 48
        radius: 12
        Rectangle {
            anchors.fill: parent
            anchors.margins: -3
            radius: parent.radius + 3
            visible: root.visualFocus
            color: "transparent"
            border.width: 2
            border.color: Theme.fieldFocus
        }
        color: root.enabled || root.busy ? root.fill : Theme.tint(root.fill, 0.5)
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: Theme.buttonVeil
            opacity: root.down ? 0.18 : root.hovered ? 0.08 : 0
        }
    }
}
