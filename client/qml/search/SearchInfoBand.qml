import QtQuick
import QtQuick.Layouts
import Quillory

// The open search's query and years, on a faint accent band.
Rectangle {
    id: root

    property string query
    property string yearRange

    implicitHeight: row.implicitHeight + 24
    color: Theme.tint(Theme.primary, 0.05)
    Accessible.role: Accessible.StaticText
    Accessible.name: root.yearRange.length > 0 ? root.query + ", " + root.yearRange : root.query

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        spacing: 12
        Text {
            objectName: "infoQuery"
            Layout.fillWidth: true
            text: root.query
            color: Theme.text
            font.pixelSize: 14
            font.weight: Font.Medium
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
        Rectangle {
            // A search without years of its own (a snowball) shows none.
            visible: root.yearRange.length > 0
            implicitWidth: years.implicitWidth + 16
            implicitHeight: 24
            radius: 12
            color: Theme.chip
            Text {
                id: years
                anchors.centerIn: parent
                text: root.yearRange
                color: Theme.chipLabel
                font.pixelSize: 12
            }
        }
    }
}
