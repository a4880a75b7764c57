pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillory

// The bottom navigation bar: one destination per entry of `items`
// ({label, icon, selectedIcon}), the selected one marked with a tinted pill.
Rectangle {
    id: root

    property var items: []
    property int currentIndex: 0

    signal selected(int index)

    implicitHeight: 72
    color: Theme.navigationBar

    Rectangle {
        anchors.top: parent.top
        width: parent.width
        height: 1
        color: Theme.divider
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0
        Repeater {
            model: root.items
            delegate: AbstractButton {
                id: destination
                required property var modelData
                required property int index
                readonly property bool current: destination.index === root.currentIndex

                Layout.fillWidth: true
                Layout.fillHeight: true
                // Set once complete: a control of Qt 6.4 puts its own role (a button) over
                // one given as a property when it completes.
                Component.onCompleted: Accessible.role = Accessible.PageTab
                Accessible.name: destination.modelData.label
                Accessible.selected: destination.current
                ToolTip.visible: destination.modelData.shortcut !== undefined
                                 && (destination.hovered || destination.visualFocus)
                ToolTip.text: destination.modelData.label + " (" + destination.modelData.shortcut + ")"
                ToolTip.delay: 500
                onClicked: {
                    if (!destination.current)
                        root.selected(destination.index)
                }
                contentItem: Column {
                    spacing: 4
                    topPadding: 12
                    Rectangle {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 64
                        height: 32
                        radius: 16
                        color: destination.current ? Theme.chipSelected : "transparent"
                        border.width: destination.visualFocus ? 2 : 0
                        border.color: Theme.primary
                        Icon {
                            anchors.centerIn: parent
                            name: destination.current ? destination.modelData.selectedIcon
                                                      : destination.modelData.icon
                            color: destination.current ? Theme.primaryText : Theme.mutedText
                        }
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: destination.modelData.label
                        font.pixelSize: 12
                        font.weight: destination.current ? Font.DemiBold : Font.Normal
                        color: destination.current ? Theme.primaryText : Theme.mutedText
                    }
                }
            }
        }
    }
}
