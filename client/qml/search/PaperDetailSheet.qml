import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillory

// A paper's details in a modal sheet rising from the bottom: it opens at 70 % of the
// window, a drag anywhere on it resizes it between 40 % and 95 % and then scrolls its
// content; dragged lower, it closes.
Popup {
    id: root

    // One paper's roles by name, as PaperSortFilterModel.get gives them.
    property var paper: ({})
    property real fraction: 0.7
    readonly property string doi: root.paper.doi ? root.paper.doi : ""
    readonly property string venue: root.paper.venue ? root.paper.venue : ""
    readonly property string abstractText: root.paper.abstract ? root.paper.abstract : ""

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

    component DetailChip: Rectangle {
        id: chip
        property string iconName
        property string text
        implicitWidth: chipRow.implicitWidth + 20
        implicitHeight: 32
        radius: 20
        color: Theme.chip
        Accessible.role: Accessible.StaticText
        Accessible.name: chip.text
        Row {
            id: chipRow
            anchors.centerIn: parent
            spacing: 6
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: chip.iconName
                size: 16
                color: Theme.primaryText
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: chip.text
                color: Theme.chipLabel
                font.pixelSize: 13
            }
        }
    }

    // Plain texts are not shown to a screen reader unless they say what they are.
    component SectionLabel: Text {
        id: sectionLabel
        Accessible.role: Accessible.Heading
        Accessible.name: sectionLabel.text
        Layout.topMargin: 8
        color: Theme.text
        font.pixelSize: 14
        font.weight: Font.Bold
    }

    component SheetButton: Button {
        id: button
        property string iconName
        property bool outlined: false
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        Accessible.name: button.text
        font.pixelSize: 15
        font.weight: Font.DemiBold
        font.capitalization: Font.MixedCase
        topPadding: 12
        bottomPadding: 12
        contentItem: Item {
            implicitHeight: 22
            implicitWidth: buttonRow.implicitWidth
            Row {
                id: buttonRow
                anchors.centerIn: parent
                spacing: 8
                Icon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: button.iconName
                    size: 20
                    color: button.outlined ? Theme.primaryText : Theme.primaryLabel
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: button.text
                    font: button.font
                    color: button.outlined ? Theme.primaryText : Theme.primaryLabel
                }
            }
            opacity: button.enabled ? 1 : 0.6
        }
        background: Rectangle {
            implicitHeight: 46
            radius: 12
            color: button.outlined ? "transparent"
                 : button.enabled ? Theme.primary : Theme.tint(Theme.primary, 0.4)
            border.width: button.outlined ? 1 : (button.visualFocus ? 2 : 0)
            border.color: button.outlined ? Theme.primary : Theme.primaryLabel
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

            ColumnLayout {
                id: column
                width: Math.min(flick.width - 48, 760)
                x: (flick.width - width) / 2
                spacing: 8

                Text {
                    objectName: "sheetTitle"
                    Layout.fillWidth: true
                    text: root.paper.title ? root.paper.title : ""
                    color: Theme.text
                    font.pixelSize: 22
                    font.weight: Font.Bold
                    wrapMode: Text.Wrap
                }
                SectionLabel {
                    visible: authorsText.visible
                    text: "Authors"
                }
                Text {
                    id: authorsText
                    objectName: "sheetAuthors"
                    Layout.fillWidth: true
                    visible: text.length > 0
                    text: root.paper.authors ? root.paper.authors : ""
                    Accessible.role: Accessible.StaticText
                    Accessible.name: authorsText.text
                    color: Theme.text
                    font.pixelSize: 14
                    wrapMode: Text.Wrap
                }
                Flow {
                    Layout.fillWidth: true
                    Layout.topMargin: 8
                    spacing: 12
                    DetailChip { iconName: "calendar_today"; text: root.paper.year ? root.paper.year : "" }
                    DetailChip {
                        objectName: "sheetCitations"
                        iconName: "format_quote"
                        text: (root.paper.citations !== undefined ? root.paper.citations : "") + " citations"
                    }
                    DetailChip { iconName: "source"; text: root.paper.source ? root.paper.source : "" }
                    DetailChip {
                        objectName: "sheetVenue"
                        visible: root.venue.length > 0
                        iconName: "menu_book"
                        text: root.venue
                    }
                }
                SectionLabel {
                    visible: abstractBody.visible
                    text: "Abstract"
                }
                Text {
                    id: abstractBody
                    objectName: "sheetAbstract"
                    Layout.fillWidth: true
                    visible: root.abstractText.length > 0 && root.abstractText !== "N/A"
                    text: root.abstractText
                    Accessible.role: Accessible.StaticText
                    Accessible.name: abstractBody.text
                    color: Theme.text
                    font.pixelSize: 14
                    lineHeight: 1.25
                    wrapMode: Text.Wrap
                }
                SectionLabel {
                    visible: root.doi.length > 0
                    text: "DOI"
                }
                AbstractButton {
                    objectName: "sheetDoi"
                    Layout.fillWidth: true
                    visible: root.doi.length > 0
                    Accessible.name: "DOI " + root.doi
                    Accessible.role: Accessible.Link
                    onClicked: LinkOpener.openUrl(LinkOpener.doiAddress(root.doi))
                    contentItem: Text {
                        text: root.doi
                        color: Theme.primaryText
                        font.pixelSize: 14
                        font.underline: true
                        wrapMode: Text.WrapAnywhere
                    }
                    HoverHandler { cursorShape: Qt.PointingHandCursor }
                }
                RowLayout {
                    Layout.fillWidth: true
                    Layout.topMargin: 16
                    spacing: 12
                    SheetButton {
                        objectName: "viewPaperButton"
                        text: "View Paper"
                        iconName: "open_in_new"
                        enabled: (root.paper.url ? root.paper.url : "").length > 0
                        onClicked: LinkOpener.openUrl(root.paper.url)
                    }
                    SheetButton {
                        objectName: "viewPdfButton"
                        visible: root.paper.hasPdf === true
                        text: "View PDF"
                        iconName: "picture_as_pdf"
                        outlined: true
                        // The PDF's own location, when it is a web address; a file
                        // kept on the service's side has nothing to open here.
                        onClicked: LinkOpener.openUrl(root.paper.pdfPath ? root.paper.pdfPath : "")
                    }
                }
            }
        }
    }
}
