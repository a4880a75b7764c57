import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillory

// A settings list row: leading icon, title, optional subtitle, trailing items.
ItemDelegate {
    id: root

    property string iconName
    property color iconColor: Theme.mutedText
    property string subtitle
    default property alias trailing: trailingRow.data

    Layout.fillWidth: true
    padding: 12
    leftPadding: 16
    rightPadding: 8
    // Delegates take no keyboard focus by default; a settings row is a button a user
    // operates.
    focusPolicy: Qt.StrongFocus
    Accessible.name: root.text
    Accessible.description: root.subtitle
    // The style's ripple alone is too faint to find the keyboard focus by.
    Rectangle {
        parent: root.background
        anchors.fill: parent
        anchors.margins: 2
        radius: 8
        visible: root.visualFocus
        color: "transparent"
        border.width: 2
        border.color: Theme.fieldFocus
    }

    contentItem: RowLayout {
        spacing: 16
        Icon { name: root.iconName; color: root.iconColor }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                Layout.fillWidth: true
                text: root.text
                color: Theme.text
                font.pixelSize: 16
            }
            Text {
                objectName: "subtitle"
                Layout.fillWidth: true
                visible: root.subtitle.length > 0
                text: root.subtitle
                color: Theme.mutedText
                font.pixelSize: 13
                elide: Text.ElideRight
            }
        }
        Row {
            id: trailingRow
            spacing: 4
            Layout.alignment: Qt.AlignVCenter
        }
    }
}
