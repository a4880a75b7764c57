import QtQuick
import QtQuick.Controls
import Quillory

// A paper's details in a modal sheet rising from the bottom: it opens at 70 % of the
// window, a drag anywhere on it resizes it between 40 % and 95 % and then scrolls its
// content; dragged lower, it closes.
Popup {
    id: root

    // One paper's roles by name, as PaperSortFilterModel.get gives them.
    property var paper: ({})
    // The search the paper belongs to, for copying it.
    property var searchId: null
    property real fraction: 0.7
    property bool isMounted: true
    Component.onDestruction: isMounted = false

    // Starts a snowball of the shown paper; the sheet stays open and says what happened.
    function startSnowball(direction: string) {
        SearchProvider.createSnowball(root.searchId, direction, [root.paper.paperId]).then(function (id) {
            if (!root || !root.isMounted)
                return
            sheetSnack.post(id !== null ? "Search started! You can track progress in your searches."
                                        : (SearchProvider.hasError ? SearchProvider.error : "The search could not be started"), 4000, "", null, "transparent")
        })
    }

    function show(paper: var) {
        root.paper = paper
        root.fraction = 0.7
        flick.contentY = 0
        root.open()
    }

    parent: Overlay.overlay
    modal: true
    dim: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    x: 0
    width: parent ? parent.width : 0
    height: parent ? parent.height * root.fraction : 0
    y: parent ? parent.height - height : 0
    padding: 0
    focus: true

    PaperExport { id: exporter }

    // A dark scrim in both appearances, as bottom sheets have.
    Overlay.modal: Rectangle { color: Theme.sheetScrim }

    background: Rectangle {
        color: Theme.card
        radius: 16
        Rectangle { // square lower corners
            anchors.bottom: parent.bottom
            width: parent.width
            height: 16
            color: parent.color
        }
    }

    contentItem: Item {
        Accessible.role: Accessible.Dialog
        Accessible.name: root.paper.title ? root.paper.title : ""

        // The handle only shows that the sheet can be dragged: a drag anywhere on the
        // sheet resizes it, and once it is at its tallest the same drag scrolls on.
        Item {
            id: handleArea
            objectName: "sheetHandle"
            width: parent.width
            height: 28
            Rectangle {
                anchors.centerIn: parent
                width: 40
                height: 4
                radius: 2
                color: Theme.sheetHandle
            }
        }

        // How far the sheet is pulled, in pixels: its height plus how far its content is
        // scrolled. A drag or a wheel moves this one value, so growing, scrolling,
        // scrolling back and shrinking follow each other without a seam.
        function pulled(): real {
            return root.fraction * (root.parent ? root.parent.height : 0) + flick.contentY
        }
        function pullTo(extent: real) {
            const total = root.parent ? root.parent.height : 0
            if (total <= 0)
                return
            const tallest = 0.95 * total
            root.fraction = Math.max(0.1, Math.min(0.95, extent / total))
            const scrollable = Math.max(0, flick.contentHeight - flick.height)
            flick.contentY = extent > tallest ? Math.min(scrollable, extent - tallest) : 0
        }
        function settle() {
            if (root.fraction < 0.3)
                root.close()
            else if (root.fraction < 0.4)
                root.fraction = 0.4
        }

        DragHandler {
            id: drag
            target: null
            xAxis.enabled: false
            property real startExtent: 0
            onActiveChanged: {
                if (active) {
                    startExtent = parent.pulled()
                } else {
                    parent.settle()
                    if (root.fraction >= 0.95 && flick.contentY > 0)
                        flick.flick(0, centroid.velocity.y)
                }
            }
            // Measured on the scene: the sheet moves under the pointer as it grows, so a
            // distance within the sheet would run ahead of the hand.
            onCentroidChanged: {
                if (active)
                    parent.pullTo(startExtent - (centroid.scenePosition.y - centroid.scenePressPosition.y))
            }
        }

        WheelHandler {
            acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
            onWheel: event => {
                const step = event.pixelDelta.y !== 0 ? event.pixelDelta.y : event.angleDelta.y / 2
                parent.pullTo(parent.pulled() - step)
                parent.settle()
            }
        }

        Flickable {
            id: flick
            FocusFollower { flickable: flick }
            anchors.fill: parent
            anchors.topMargin: handleArea.height
            contentHeight: column.implicitHeight + 32
            boundsBehavior: Flickable.StopAtBounds
            // Drags and wheels go through the sheet's own handlers above.
            interactive: false
            clip: true
            ScrollBar.vertical: ScrollBar {}

            PaperDetails {
                id: column
                paper: root.paper
                copying: exporter.busy
                snowballing: SearchProvider.isCreating
                onSnowballAsked: direction => root.startSnowball(direction)
                onCopyAsked: format => exporter.copy(root.searchId, [root.paper.paperId], format)
                                                .then(message => {
                                                    if (message !== null)
                                                        sheetSnack.post(message, 4000, "", null, "transparent")
                                                })
                width: Math.min(flick.width - 48, 760)
                x: (flick.width - width) / 2
            }
        }

        // The sheet covers the window's own messages, so it shows its own.
        SnackBarHost {
            id: sheetSnack
            objectName: "sheetSnack"
            anchors.fill: parent
            followsSnack: false
        }
    }
}
