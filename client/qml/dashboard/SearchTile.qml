import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillory

// A recent search: status badge, query, "STATUS • N papers • years", chevron.
AbstractButton {
    id: root

    required property string searchQuery
    required property string status
    required property int totalResults
    required property string yearRange

    padding: 0
    Accessible.name: root.searchQuery
    Accessible.description: subtitle.text
    // A ring that shows where the keyboard focus is, drawn over the content.
    Rectangle {
        anchors.fill: parent
        z: 2
        radius: 12
        visible: root.visualFocus
        color: "transparent"
        border.width: 2
        border.color: Theme.fieldFocus
    }

    contentItem: AppCard {
        padding: 12
        RowLayout {
            anchors.fill: parent
            spacing: 16
            StatusAvatar { status: root.status }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Text {
                    Layout.fillWidth: true
                    text: root.searchQuery
                    color: Theme.text
                    font.pixelSize: 16
                    font.weight: Font.Medium
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                Text {
                    id: subtitle
                    Layout.fillWidth: true
                    text: DashboardTexts.searchSubtitle(root.status, root.totalResults, root.yearRange)
                    color: Theme.mutedText
                    font.pixelSize: 12
                    elide: Text.ElideRight
                }
            }
            Icon { name: "chevron_right"; color: Theme.mutedText }
        }
    }
    background: null
}
