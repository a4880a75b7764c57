pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillory

// A running search's sources: a bar of those that have answered (or failed) out of those
// asked, and each source's name with its state; a failed source shows at once.
ColumnLayout {
    id: root

    // [{name, state, found}] in the service's order.
    required property var sources
    required property int ended

    spacing: 6

    ProgressBar {
        objectName: "sourcesProgress"
        Layout.fillWidth: true
        from: 0
        to: Math.max(1, root.sources.length)
        value: root.ended
        Accessible.name: "Sources answered"
        Accessible.description: root.ended + " of " + root.sources.length
    }
    Flow {
        Layout.fillWidth: true
        spacing: 12
        Repeater {
            model: root.sources
            delegate: Row {
                id: entry
                required property var modelData
                readonly property string state: entry.modelData.state
                objectName: "source_" + entry.modelData.name
                spacing: 4
                Accessible.role: Accessible.StaticText
                Accessible.name: entry.modelData.name + ": " + label.text
                Icon {
                    anchors.verticalCenter: parent.verticalCenter
                    size: 14
                    name: entry.state === "done" ? "check_circle"
                        : entry.state === "failed" ? "error_outline"
                        : entry.state === "asking" ? "sync" : "schedule"
                    color: entry.state === "done" ? Theme.successText
                         : entry.state === "failed" ? Theme.errorText
                         : entry.state === "asking" ? Theme.primaryText : Theme.mutedText
                }
                Text {
                    id: label
                    objectName: "sourceState"
                    anchors.verticalCenter: parent.verticalCenter
                    text: entry.modelData.name + " "
                          + (entry.state === "done" ? entry.modelData.found
                             : entry.state === "failed" ? "failed"
                             : entry.state === "asking" ? "asking" : "waiting")
                    color: entry.state === "failed" ? Theme.errorText : Theme.mutedText
                    font.pixelSize: 11
                }
            }
        }
    }
}
