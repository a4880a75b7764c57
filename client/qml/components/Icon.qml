import QtQuick

// A Material Icons glyph by its ligature name ("school", "check_circle").
Text {
    id: root

    property string name
    property int size: 24

    text: root.name
    font.family: "Material Icons"
    font.pixelSize: root.size
    width: root.size
    height: root.size
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    renderType: Text.QtRendering
    Accessible.ignored: true
}
