import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillory

// A form's column: at most 400 pixels wide, 24 pixels of padding, centred in the
// window and scrolling when the window is too low.
Flickable {
    id: root

    default property alias content: column.data
    // Outside the column: a child of it would take a place in the layout.
    readonly property Item focusFollower: FocusFollower { flickable: root }

    clip: true
    contentWidth: width
    contentHeight: Math.max(height, column.implicitHeight + 48)
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {}

    ColumnLayout {
        id: column
        width: Math.min(400, root.width) - 48
        x: (root.width - width) / 2
        y: Math.max(24, (root.height - implicitHeight) / 2)
        spacing: 16
    }
}
