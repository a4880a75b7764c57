import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillory

// One shown paper: its place in the shown list, title, authors, and the year,
// citations (amber above 100), source and PDF tags. A tap opens its details.
AbstractButton {
    id: root

    required property int index
    required property string title
    required property string authors
    required property string year
    required property string citations
    required property real citationCount
    required property string source
    required property bool hasPdf

    padding: 16
    Accessible.name: root.title
    Accessible.description: [root.authors, root.year, root.citations + " citations", root.source]
                            .filter(t => t.length > 0).join(", ")

    background: CardBackground {
        control: root
    }

    contentItem: ColumnLayout {
        spacing: 8
        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            Rectangle {
                Layout.alignment: Qt.AlignTop
                width: 28
                height: 28
                radius: 14
                color: Theme.tint(Theme.primary, 0.10)
                Text {
                    objectName: "paperPosition"
                    anchors.centerIn: parent
                    text: root.index + 1
                    color: Theme.primaryText
                    font.pixelSize: 11
                    font.weight: Font.Bold
                }
            }
            Text {
                objectName: "paperTitle"
                Layout.fillWidth: true
                text: root.title
                color: Theme.text
                font.pixelSize: 15
                font.weight: Font.DemiBold
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
            }
        }
        Text {
            Layout.fillWidth: true
            visible: root.authors.length > 0
            text: root.authors
            color: Theme.mutedText
            font.pixelSize: 12
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Flow {
            Layout.fillWidth: true
            spacing: 8
            // Flow has one spacing; lines 4 apart come from the chips' own margins.
            MetaChip { iconName: "calendar_today"; text: root.year }
            MetaChip {
                objectName: "citationsChip"
                iconName: "format_quote"
                text: root.citations
                tint: root.citationCount > 100 ? Theme.warning : "transparent"
                ink: Theme.warningText
            }
            MetaChip { iconName: "source"; text: root.source }
            MetaChip {
                visible: root.hasPdf
                iconName: "picture_as_pdf"
                text: "PDF"
                tint: Theme.success
                ink: Theme.successText
            }
        }
    }
}
