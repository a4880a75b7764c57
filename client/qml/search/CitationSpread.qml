import QtQuick
import Quillory

// The citation counts' spread as a box: whiskers from the fewest to the most, the box over
// the middle half, a mark at the median. Counts are drawn on a logarithmic scale, since a few
// papers are cited far more than the rest.
Item {
    id: root

    // [{label, value, number}] for fewest, lower quartile, median, upper quartile, most.
    required property var entries
    // Without a single count, there is nothing to draw.
    readonly property bool drawn: root.entries.length === 5 && root.entries[0].number !== undefined
    readonly property real low: root.drawn ? root.entries[0].number : 0
    readonly property real high: root.drawn ? root.entries[4].number : 0

    function at(i: int): real {
        if (!root.drawn)
            return 0
        const span = Math.log(1 + root.high) - Math.log(1 + root.low)
        return span > 0 ? (Math.log(1 + root.entries[i].number) - Math.log(1 + root.low)) / span * root.width
                        : root.width / 2
    }

    width: parent ? parent.width : implicitWidth
    implicitHeight: 72
    visible: root.drawn

    Rectangle { // whisker
        x: root.at(0)
        width: Math.max(1, root.at(4) - root.at(0))
        y: 37
        height: 2
        color: Theme.mutedText
    }
    Repeater {
        model: [0, 4]
        delegate: Rectangle {
            required property int modelData
            x: root.at(modelData) - 1
            y: 28
            width: 2
            height: 20
            color: Theme.mutedText
        }
    }
    Rectangle { // the middle half
        x: root.at(1)
        width: Math.max(2, root.at(3) - root.at(1))
        y: 24
        height: 28
        radius: 3
        color: Theme.tint(Theme.primary, 0.35)
        border.color: Theme.primary
    }
    Rectangle { // median
        x: root.at(2) - 1
        y: 24
        width: 3
        height: 28
        color: Theme.primaryText
    }
    Text {
        y: 56
        x: 0
        text: root.entries.length === 5 ? root.entries[0].value : ""
        color: Theme.mutedText
        font.pixelSize: 11
    }
    Text {
        y: 4
        x: Math.max(0, Math.min(root.width - width, root.at(2) - width / 2))
        text: root.entries.length === 5 ? "median " + root.entries[2].value : ""
        color: Theme.text
        font.pixelSize: 11
    }
    Text {
        y: 56
        anchors.right: parent.right
        text: root.entries.length === 5 ? root.entries[4].value : ""
        color: Theme.mutedText
        font.pixelSize: 11
    }
}
