import QtQuick
import Quillory

// One box of the PRISMA flow: its heading line in bold and the lines under it. A screen
// reader reads the box whole.
Rectangle {
    id: root

    property var lines: []

    implicitWidth: 300
    implicitHeight: column.implicitHeight + 20
    radius: 4
    color: Theme.card
    border.color: Theme.cardOutline
    border.width: 1
    activeFocusOnTab: root.lines.length > 0
    Accessible.role: Accessible.StaticText
    Accessible.name: root.lines.join(", ")
    Accessible.focusable: true

    Rectangle {
        anchors.fill: parent
        anchors.margins: -3
        radius: 6
        color: "transparent"
        border.width: 2
        border.color: Theme.primary
        visible: root.activeFocus
    }

    Column {
        id: column
        x: 10
        y: 10
        width: root.width - 20
        spacing: 4
        Repeater {
            model: root.lines
            delegate: Text {
                required property string modelData
                required property int index
                objectName: "prismaLine"
                width: column.width
                text: modelData
                color: Theme.text
                wrapMode: Text.Wrap
                font.pixelSize: 13
                font.weight: index === 0 ? Font.DemiBold : Font.Normal
            }
        }
    }
}
