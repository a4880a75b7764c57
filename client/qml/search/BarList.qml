pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillory

// Horizontal bars, one per entry ([{label, papers}]), longest for the most papers. With
// `choosable`, a bar is a button that chooses its entry (a source to filter the list by).
ColumnLayout {
    id: root

    required property var entries
    property bool choosable: false
    readonly property real most: root.entries.reduce((m, e) => Math.max(m, e.papers), 1)

    signal chosen(var entry)

    width: parent ? parent.width : implicitWidth
    spacing: 6

    Repeater {
        model: root.entries
        delegate: AbstractButton {
            id: bar
            required property var modelData
            objectName: "bar_" + bar.modelData.label
            Layout.fillWidth: true
            implicitHeight: 28
            enabled: root.choosable
            focusPolicy: root.choosable ? Qt.StrongFocus : Qt.NoFocus
            Accessible.name: bar.modelData.label + ": " + bar.modelData.papers + " papers"
            Accessible.description: root.choosable ? "Shows these papers in the list" : ""
            onClicked: root.chosen(bar.modelData)
            HoverHandler { cursorShape: root.choosable ? Qt.PointingHandCursor : Qt.ArrowCursor }
            contentItem: RowLayout {
                spacing: 8
                Text {
                    Layout.preferredWidth: Math.min(220, root.width * 0.35)
                    text: bar.modelData.label
                    color: Theme.text
                    font.pixelSize: 13
                    elide: Text.ElideRight
                }
                Item {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.max(2, parent.width * bar.modelData.papers / root.most)
                        height: 18
                        radius: 4
                        color: bar.hovered || bar.visualFocus ? Theme.primaryText : Theme.primary
                        border.width: bar.visualFocus ? 2 : 0
                        border.color: Theme.text
                    }
                }
                Text {
                    Layout.preferredWidth: 48
                    horizontalAlignment: Text.AlignRight
                    text: bar.modelData.papers
                    color: Theme.mutedText
                    font.pixelSize: 13
                }
            }
        }
    }
}
