import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Quillory

// The entry after the last paper: "Load More", or a ring while a page loads.
Item {
    id: root

    property bool loading: false

    signal loadMore

    implicitHeight: button.implicitHeight + 24

    Button {
        id: button
        objectName: "loadMoreButton"
        anchors.centerIn: parent
        enabled: !root.loading
        text: "Load More"
        flat: true
        font.capitalization: Font.MixedCase
        font.weight: Font.DemiBold
        Accessible.name: "Load More"
        onClicked: root.loadMore()
        contentItem: Item {
            implicitWidth: label.implicitWidth
            implicitHeight: Math.max(label.implicitHeight, 20)
            Text {
                id: label
                anchors.centerIn: parent
                visible: !root.loading
                text: button.text
                font: button.font
                color: Theme.primaryText
            }
            BusyIndicator {
                Accessible.name: "Loading more papers"
                anchors.centerIn: parent
                visible: root.loading
                running: root.loading
                width: 20
                height: 20
                padding: 0
            }
        }
    }
}
