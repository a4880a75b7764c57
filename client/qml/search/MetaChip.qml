import QtQuick
import Quillory

// A small rounded tag: icon (12) and text on a 10 % tint. With `tint` both take it
// and the text is semi-bold; without, both take the muted text colour.
Rectangle {
    id: root

    property string iconName
    property string text
    property color tint: "transparent"
    readonly property bool tinted: root.tint.a > 0
    readonly property color shade: root.tinted ? root.tint : Theme.mutedText

    implicitWidth: row.implicitWidth + 12
    implicitHeight: row.implicitHeight + 6
    radius: 12
    color: Theme.tint(root.shade, 0.10)
    Accessible.role: Accessible.StaticText
    Accessible.name: root.text

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 4
        Icon {
            anchors.verticalCenter: parent.verticalCenter
            name: root.iconName
            size: 12
            color: root.shade
        }
        Text {
            objectName: "metaText"
            anchors.verticalCenter: parent.verticalCenter
            text: root.text
            color: root.shade
            font.pixelSize: 12
            font.weight: root.tinted ? Font.DemiBold : Font.Normal
        }
    }
}
