import QtQuick
import QtQuick.Layouts
import Quillory

// One counter of the statistics grid.
AppCard {
    id: root

    property string label
    property string value
    property string icon
    property color accent

    Accessible.role: Accessible.StaticText
    Accessible.name: root.label + ": " + root.value

    ColumnLayout {
        anchors.fill: parent
        spacing: 6
        Icon { name: root.icon; color: root.accent }
        Text {
            objectName: "statValue"
            text: root.value
            color: root.accent
            font.pixelSize: 24
            font.weight: Font.Bold
        }
        Text {
            Layout.fillWidth: true
            text: root.label
            color: Theme.mutedText
            font.pixelSize: 12
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
}
