import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillory

// A screen laid out as one column: centred, at most `maxWidth` wide, 16 pixels from the
// top and scrolling when the window is too low, with the control the keyboard moves to
// kept in view. Items written inside go into the column; items that lie over it (a
// busy ring, a pull-to-refresh ring) go into `contentData`.
Page {
    id: root

    default property alias columnData: column.data
    property real maxWidth: 640
    property alias columnSpacing: column.spacing
    // Room left under the column's last item, more where a floating button covers it.
    property real spaceBelow: 16
    // For the screens that scroll differently or are covered while they load.
    readonly property alias flickable: flick

    // False once the screen is being taken down. A screen that awaits an answer checks it
    // before applying the answer, through whileShown().
    property bool shown: true
    Component.onDestruction: shown = false

    // `callback`, run with the answer of an awaited call only if the screen is still
    // shown when the answer comes.
    function whileShown(callback) {
        return function () {
            if (!root || !root.shown)
                return undefined
            return callback.apply(null, arguments)
        }
    }

    background: Rectangle { color: Theme.window }

    Flickable {
        id: flick
        FocusFollower { flickable: flick }
        anchors.fill: parent
        contentHeight: column.y + column.implicitHeight + root.spaceBelow
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            width: Math.min(flick.width - 32, root.maxWidth)
            x: (flick.width - width) / 2
            y: 16
            spacing: 16
        }
    }
}
