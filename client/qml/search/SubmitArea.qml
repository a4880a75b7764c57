import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quillory

// The search state's error, if any, over the full-width "Start Search" button, which
// is disabled and busy while a search is being created.
ColumnLayout {
    id: root

    signal submit

    spacing: 12

    ErrorBox {
        objectName: "errorBox"
        Layout.fillWidth: true
        visible: SearchProvider.hasError
        text: SearchProvider.error
        showIcon: false
    }
    PrimaryButton {
        id: button
        objectName: "startSearchButton"
        Layout.fillWidth: true
        busy: SearchProvider.isCreating
        text: busy ? "Starting Search..." : "Start Search"
        onClicked: root.submit()
        contentItem: Item {
            implicitHeight: 22
            Row {
                anchors.centerIn: parent
                spacing: 8
                BusyIndicator {
                    Accessible.name: "Starting the search"
                    visible: button.busy
                    running: button.busy
                    width: 20
                    height: 20
                    padding: 0
                    Material.accent: Theme.primaryLabel
                    anchors.verticalCenter: parent.verticalCenter
                }
                Icon {
                    visible: !button.busy
                    name: "search"
                    size: 20
                    color: Theme.primaryLabel
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    text: button.text
                    font: button.font
                    color: Theme.primaryLabel
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
        }
    }
}
