import QtQuick
import Quillory

// A small rounded tag: icon (12) and text on a 10 % tint. With `tint` the fill takes
// it, icon and text take `ink` and the text is semi-bold; without, all three take the
// muted text colour.
Rectangle {
    id: root

    property string iconName
    property string text
    property color tint: "transparent"
    // A brand tint is too light (or dark) to read as text: give its text variant here.
    property color ink: root.tint
    readonly property bool tinted: root.tint.a > 0
    readonly property color shade: root.tinted ? root.tint : Theme.mutedText
    readonly property color inkShown: root.tinted ? root.ink : Theme.mutedText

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
            color: root.inkShown
        }
        Text {
            objectName: "metaText"
            anchors.verticalCenter: parent.verticalCenter
            text: root.text
            color: root.inkShown
            font.pixelSize: 12
            font.weight: root.tinted ? Font.DemiBold : Font.Normal
        }
    }
}
