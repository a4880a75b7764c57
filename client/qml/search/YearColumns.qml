pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Quillory

// Papers per year as columns, oldest on the left; a year's label shows where there is room.
Item {
    id: root

    required property var entries
    readonly property real most: root.entries.reduce((m, e) => Math.max(m, e.papers), 1)
    // Every n-th label, so that labels never run into each other.
    readonly property int labelStep: Math.max(1, Math.ceil(root.entries.length * 40 / Math.max(1, root.width)))

    width: parent ? parent.width : implicitWidth
    implicitHeight: 160

    Row {
        anchors.fill: parent
        spacing: 2
        Repeater {
            model: root.entries
            delegate: Item {
                id: column
                required property var modelData
                required property int index
                width: (root.width - (root.entries.length - 1) * 2) / Math.max(1, root.entries.length)
                height: root.height
                Rectangle {
                    objectName: "year_" + column.modelData.label
                    anchors.bottom: yearLabel.top
                    anchors.bottomMargin: 4
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.max(2, parent.width - 2)
                    height: Math.max(2, (root.height - 40) * column.modelData.papers / root.most)
                    radius: 3
                    color: column.modelData.label === "Unknown" ? Theme.mutedText : Theme.primary
                }
                Text {
                    anchors.bottom: yearLabel.top
                    anchors.bottomMargin: 4 + (root.height - 40) * column.modelData.papers / root.most + 2
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: column.index % root.labelStep === 0
                    text: column.modelData.papers
                    color: Theme.mutedText
                    font.pixelSize: 10
                }
                Text {
                    id: yearLabel
                    anchors.bottom: parent.bottom
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: column.index % root.labelStep === 0
                    text: column.modelData.label
                    color: Theme.text
                    font.pixelSize: 11
                }
            }
        }
    }
}
