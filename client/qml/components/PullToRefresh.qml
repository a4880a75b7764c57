import QtQuick
import QtQuick.Controls
import Quillory

// Pull-to-refresh for a Flickable: dragging its content down past `threshold` and
// letting go asks for `refresh`; the ring turns while `refreshing` is set.
Item {
    id: root

    required property Flickable flickable
    property bool refreshing: false
    property real threshold: 72

    signal refresh

    readonly property real pulled: Math.max(0, -flickable.contentY - flickable.topMargin)

    anchors.horizontalCenter: flickable.horizontalCenter
    y: flickable.y + Math.min(root.pulled, root.threshold) - height + (root.refreshing ? 56 : 0)
    width: 40
    height: 40
    visible: root.refreshing || root.pulled > 4
    z: 5

    Connections {
        target: root.flickable
        function onDragEnded() {
            if (root.pulled >= root.threshold && !root.refreshing)
                root.refresh()
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: Theme.card
        border.color: Theme.divider
        BusyIndicator {
            Accessible.name: "Refreshing"
            anchors.centerIn: parent
            width: 28
            height: 28
            padding: 0
            running: root.refreshing
            visible: root.refreshing
        }
        Icon {
            anchors.centerIn: parent
            visible: !root.refreshing
            name: "refresh"
            color: Theme.primaryText
            rotation: Math.min(root.pulled / root.threshold, 1) * 270
        }
    }
}
