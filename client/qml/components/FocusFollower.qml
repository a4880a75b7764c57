import QtQuick
import Quillory

// Keeps the control that takes the keyboard focus inside a scrolling page in view: a
// keyboard user has no other way to bring it there. Only the keyboard's moves: a page
// that scrolled as a mouse press focused a partly shown card would move the card from
// under the pointer, and the press would miss it or turn into a swipe.
Item {
    id: root

    // Typed as Item: Qt 6.4's QML compiler crashes on this file with a Flickable here.
    required property Item flickable
    // Room left between the control and the page's edge.
    property real margin: 16

    function follow(item: Item) {
        const view = root.flickable
        if (!item || !view || !view.visible || !item.activeFocus)
            return
        let inside = item
        while (inside && inside !== view.contentItem)
            inside = inside.parent
        if (!inside)
            return
        const top = item.mapToItem(view.contentItem, 0, 0).y
        const lowest = view.originY - view.topMargin
        const highest = Math.max(lowest, view.originY + view.contentHeight + view.bottomMargin - view.height)
        if (top - root.margin < view.contentY)
            view.contentY = Math.max(lowest, top - root.margin)
        else if (top + item.height + root.margin > view.contentY + view.height)
            view.contentY = Math.min(highest, top + item.height + root.margin - view.height)
    }

    Connections {
        target: KeyboardFocus
        function onMoved(item) { root.follow(item) }
    }
}
