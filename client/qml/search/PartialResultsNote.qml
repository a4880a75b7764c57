import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillory

// One line above a search's papers naming the sources that failed for it, so the user
// knows the list is partial; the reasons show on hover and to screen readers.
Rectangle {
    id: root

    property string text
    property string reasons

    visible: text.length > 0
    implicitHeight: visible ? row.implicitHeight + 16 : 0
    color: Theme.tint(Theme.error, 0.08)
    Accessible.role: Accessible.StaticText
    Accessible.name: root.text
    Accessible.description: root.reasons

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        spacing: 8
        Icon {
            name: "warning"
            size: 18
            color: Theme.errorText
        }
        Text {
            objectName: "partialResultsNote"
            Layout.fillWidth: true
            text: root.text
            color: Theme.text
            font.pixelSize: 13
            elide: Text.ElideRight
        }
    }

    HoverHandler { id: hover }
    ToolTip.visible: hover.hovered && root.reasons.length > 0
    ToolTip.text: root.reasons
}
