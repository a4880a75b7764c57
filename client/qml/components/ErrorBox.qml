import QtQuick
import QtQuick.Layouts
import Quillory

// A failure text in a tinted, rounded box; with or without the error icon.
Rectangle {
    id: root

    property string text
    property bool showIcon: true

    implicitHeight: row.implicitHeight + 24
    radius: 12
    color: Theme.tint(Theme.error, 0.10)
    border.color: Theme.tint(Theme.error, 0.30)
    border.width: 1
    Accessible.role: Accessible.AlertMessage
    Accessible.name: root.text

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 12
        spacing: 8
        Icon {
            visible: root.showIcon
            name: "error_outline"
            size: 20
            color: Theme.errorText
            Layout.alignment: Qt.AlignTop
        }
        Text {
            Layout.fillWidth: true
            text: root.text
            color: Theme.errorText
            wrapMode: Text.Wrap
            font.pixelSize: 14
        }
    }
}
