import QtQuick
import Quillory

// An icon (13) and a text, 3 apart; with `tint` both take it and the text is medium weight.
Row {
    id: root

    property string iconName
    property string text
    property color tint: "transparent"
    readonly property bool tinted: root.tint.a > 0

    spacing: 3
    Icon {
        anchors.verticalCenter: parent.verticalCenter
        name: root.iconName
        size: 13
        color: root.tinted ? root.tint : Theme.mutedText
    }
    Text {
        anchors.verticalCenter: parent.verticalCenter
        text: root.text
        color: root.tinted ? root.tint : Theme.mutedText
        font.pixelSize: 12
        font.weight: root.tinted ? Font.Medium : Font.Normal
    }
}
