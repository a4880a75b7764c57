pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillory

// One plan: name, price, optional duration, features and its button; the best value
// gets a coloured border and a badge over its top edge.
Item {
    id: root

    // The plan's colour fills its button and badge; `ink` draws its price and ticks on
    // the card, where the fill itself may not read.
    property color color
    property color ink: root.color
    property var features: []
    property string price
    property string name
    property string duration
    property bool isBestValue: false
    property bool isCurrent: false

    signal upgrade

    implicitHeight: card.implicitHeight
    implicitWidth: 320

    AppCard {
        id: card
        anchors.left: parent.left
        anchors.right: parent.right
        radius: 16
        padding: 20
        borderColor: root.isBestValue ? root.color : "transparent"
        borderWidth: root.isBestValue ? 2 : 0
        Accessible.role: Accessible.Grouping
        Accessible.name: root.name

        ColumnLayout {
            anchors.fill: parent
            spacing: 0
            Text {
                Layout.alignment: Qt.AlignHCenter
                text: root.name
                color: Theme.text
                font.pixelSize: 22
                font.weight: Font.Bold
            }
            Text {
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 8
                text: root.price
                color: root.ink
                font.pixelSize: 28
                font.weight: Font.Bold
            }
            Text {
                Layout.alignment: Qt.AlignHCenter
                visible: root.duration.length > 0
                text: root.duration
                color: Theme.mutedText
                font.pixelSize: 12
            }
            Item { Layout.preferredHeight: 16 }
            Repeater {
                model: root.features
                delegate: Row {
                    required property string modelData
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 4
                    Layout.bottomMargin: 4
                    spacing: 8
                    Icon { name: "check_circle"; size: 18; color: root.ink }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: parent.modelData
                        color: Theme.text
                        font.pixelSize: 14
                    }
                }
            }
            Item { Layout.preferredHeight: 16 }
            Button {
                visible: root.isCurrent
                Layout.fillWidth: true
                enabled: false
                text: "Current Plan"
                flat: true
                font.capitalization: Font.MixedCase
                background: Rectangle {
                    implicitHeight: 48
                    radius: 12
                    color: "transparent"
                    border.color: Theme.divider
                }
            }
            PrimaryButton {
                visible: !root.isCurrent
                Layout.fillWidth: true
                Layout.preferredHeight: 48
                topPadding: 0
                bottomPadding: 0
                text: "Upgrade Now"
                fill: root.color
                onClicked: root.upgrade()
            }
        }
    }

    Rectangle {
        visible: root.isBestValue
        anchors.right: parent.right
        anchors.rightMargin: 16
        y: -height / 2
        width: badge.implicitWidth + 24
        height: badge.implicitHeight + 8
        color: root.color
        radius: 8
        // Square at the top, rounded at the bottom.
        Rectangle {
            width: parent.width
            height: parent.radius
            color: parent.color
        }
        Text {
            id: badge
            anchors.centerIn: parent
            text: "Best Value"
            color: Theme.readableOn(root.color)
            font.pixelSize: 12
            font.weight: Font.Bold
        }
    }
}
