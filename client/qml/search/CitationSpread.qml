import QtQuick
import Quillory

// The citation counts' spread as a box: whiskers from the fewest to the most, the box over
// the middle half, a mark at the median.
Item {
    id: root

    // [{label, value, number}] for fewest, lower quartile, median, upper quartile, most.
    required property var entries
    readonly property real low: root.entries.length === 5 ? root.entries[0].number : 0
    readonly property real high: root.entries.length === 5 ? root.entries[4].number : 0

    function at(i: int): real {
        const span = root.high - root.low
        return span > 0 ? (root.entries[i].number - root.low) / span * root.width : root.width / 2
    }

    width: parent ? parent.width : implicitWidth
    implicitHeight: 64
    visible: root.entries.length === 5 && root.entries[0].number !== undefined

    Rectangle { // whisker
        x: root.at(0)
        width: Math.max(1, root.at(4) - root.at(0))
        y: 19
        height: 2
        color: Theme.mutedText
    }
    Repeater {
        model: [0, 4]
        delegate: Rectangle {
            required property int modelData
            x: root.at(modelData) - 1
            y: 10
            width: 2
            height: 20
            color: Theme.mutedText
        }
    }
    Rectangle { // the middle half
        x: root.at(1)
        width: Math.max(2, root.at(3) - root.at(1))
        y: 6
        height: 28
        radius: 3
        color: Theme.tint(Theme.primary, 0.35)
        border.color: Theme.primary
    }
    Rectangle { // median
        x: root.at(2) - 1
        y: 6
        width: 3
        height: 28
        color: Theme.primaryText
    }
    Text {
        y: 40
        x: 0
        text: root.entries.length === 5 ? root.entries[0].value : ""
        color: Theme.mutedText
        font.pixelSize: 11
    }
    Text {
        y: 40
        x: Math.max(0, Math.min(root.width - width, root.at(2) - width / 2))
        text: root.entries.length === 5 ? "median " + root.entries[2].value : ""
        color: Theme.text
        font.pixelSize: 11
    }
    Text {
        y: 40
        anchors.right: parent.right
        text: root.entries.length === 5 ? root.entries[4].value : ""
        color: Theme.mutedText
        font.pixelSize: 11
    }
}
