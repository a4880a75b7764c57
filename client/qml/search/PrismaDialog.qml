pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillory

// The PRISMA 2020 flow of a search over the screen that opened it, drawn from the
// service's counts as they are now, and saved as SVG (the service's drawing) or PNG (this
// one) into the documents folder; where a file went is told on the view itself.
Popup {
    id: root

    required property var search

    parent: Overlay.overlay
    modal: true
    x: 0
    y: 0
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    padding: 0
    focus: true
    closePolicy: Popup.CloseOnEscape
    onOpened: loader.load(root.search.id)

    PrismaLoader { id: loader }

    function _tell(message: var) {
        if (message !== null && root.opened)
            snacks.post(message, 5000, "", null, "transparent")
    }

    background: Rectangle { color: Theme.window }

    contentItem: Item {
        Accessible.role: Accessible.Dialog
        Accessible.name: "PRISMA flow diagram"

        ColumnLayout {
            anchors.fill: parent
            spacing: 0

            AppBar {
                Layout.fillWidth: true
                title: "PRISMA"
                subtitle: "Flow diagram"
                ToolButton {
                    objectName: "savePrismaSvg"
                    enabled: loader.isLoaded && !loader.isSaving
                    Accessible.name: "Save as SVG"
                    ToolTip.visible: hovered || visualFocus
                    ToolTip.text: "Save as SVG"
                    contentItem: Label {
                        text: "SVG"
                        color: Theme.appBarText
                        font.weight: Font.DemiBold
                        opacity: parent.enabled ? 1 : 0.5
                    }
                    onClicked: loader.saveSvg(root.search.id).then(root._tell)
                }
                ToolButton {
                    objectName: "savePrismaPng"
                    enabled: loader.isLoaded && !loader.isSaving
                    Accessible.name: "Save as PNG"
                    ToolTip.visible: hovered || visualFocus
                    ToolTip.text: "Save as PNG"
                    contentItem: Label {
                        text: "PNG"
                        color: Theme.appBarText
                        font.weight: Font.DemiBold
                        opacity: parent.enabled ? 1 : 0.5
                    }
                    onClicked: loader.savePng(diagram, root.search.id).then(root._tell)
                }
                ToolButton {
                    objectName: "closePrisma"
                    Accessible.name: "Close PRISMA"
                    ToolTip.visible: hovered || visualFocus
                    ToolTip.text: "Close (Esc)"
                    contentItem: Icon { name: "close"; color: Theme.appBarText }
                    onClicked: root.close()
                }
            }

            BusyIndicator {
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 48
                visible: loader.isLoading && !loader.isLoaded
                running: visible
                Accessible.name: "Loading the PRISMA counts"
            }
            ErrorBox {
                objectName: "prismaError"
                Layout.fillWidth: true
                Layout.margins: 16
                visible: loader.error.length > 0
                text: loader.error
            }

            Flickable {
                id: flick
                FocusFollower { flickable: flick }
                Layout.fillWidth: true
                Layout.fillHeight: true
                visible: loader.isLoaded
                contentWidth: Math.max(width, diagram.width + 32)
                contentHeight: diagram.height + 32
                boundsBehavior: Flickable.StopAtBounds
                clip: true
                ScrollBar.vertical: ScrollBar {}
                ScrollBar.horizontal: ScrollBar {}

                // What the PNG shows: the boxes on the window's colour, with the arrows between.
                Rectangle {
                    id: diagram
                    objectName: "prismaDiagram"
                    x: Math.max(16, (flick.width - width) / 2)
                    y: 16
                    width: Math.max(flow.implicitWidth, heading.implicitWidth) + 32
                    height: flow.y + flow.implicitHeight + 16
                    color: Theme.window

                    Text {
                        id: heading
                        objectName: "prismaHeading"
                        x: 16
                        y: 16
                        text: "Identification, screening and inclusion"
                        color: Theme.text
                        font.pixelSize: 18
                        font.weight: Font.DemiBold
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }

                    RowLayout {
                        id: flow
                        x: 16
                        y: heading.y + heading.height + 16
                        spacing: 32

                        Column {
                            Layout.alignment: Qt.AlignTop
                            spacing: 0
                            Repeater {
                                model: loader.rows
                                delegate: Column {
                                    id: stage
                                    required property var modelData
                                    required property int index
                                    spacing: 0
                                    Row {
                                        spacing: 0
                                        PrismaBox {
                                            id: kept
                                            objectName: "prismaKept_" + stage.index
                                            width: 300
                                            height: Math.max(implicitHeight, leaving.implicitHeight)
                                            lines: stage.modelData.left
                                        }
                                        // The records leaving the flow at this stage.
                                        Item {
                                            width: 40
                                            height: kept.height
                                            Rectangle {
                                                anchors.verticalCenter: parent.verticalCenter
                                                width: parent.width - 6
                                                height: 2
                                                color: Theme.mutedText
                                            }
                                            Icon {
                                                anchors.verticalCenter: parent.verticalCenter
                                                anchors.right: parent.right
                                                anchors.rightMargin: -12
                                                name: "arrow_right"
                                                size: 28
                                                color: Theme.mutedText
                                            }
                                        }
                                        PrismaBox {
                                            id: leaving
                                            objectName: "prismaLeaving_" + stage.index
                                            width: 300
                                            height: kept.height
                                            lines: stage.modelData.right
                                        }
                                    }
                                    Item {
                                        visible: stage.index + 1 < loader.rows.length
                                        width: 300
                                        height: 32
                                        Rectangle {
                                            anchors.horizontalCenter: parent.horizontalCenter
                                            width: 2
                                            height: parent.height - 6
                                            color: Theme.mutedText
                                        }
                                        Icon {
                                            anchors.horizontalCenter: parent.horizontalCenter
                                            anchors.bottom: parent.bottom
                                            anchors.bottomMargin: -12
                                            name: "arrow_drop_down"
                                            size: 28
                                            color: Theme.mutedText
                                        }
                                    }
                                }
                            }
                        }

                        PrismaBox {
                            objectName: "prismaCitationSearching"
                            Layout.alignment: Qt.AlignTop
                            Layout.preferredWidth: 260
                            visible: loader.citationSearching.length > 0
                            lines: loader.citationSearching
                        }
                    }
                }
            }
        }

        SnackBarHost {
            id: snacks
            objectName: "prismaSnack"
            anchors.fill: parent
            followsSnack: false
        }
    }
}
