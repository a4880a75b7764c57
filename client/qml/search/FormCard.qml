import QtQuick
import QtQuick.Layouts
import Quillory

// A card of the new-search form: a bold heading over its own column of content.
AppCard {
    id: root

    property string heading
    default property alias content: column.data

    ColumnLayout {
        id: column
        anchors.fill: parent
        spacing: 12
        Text {
            visible: root.heading.length > 0
            text: root.heading
            Accessible.role: Accessible.Heading
            Accessible.name: text
            color: Theme.text
            font.pixelSize: 16
            font.weight: Font.Bold
        }
    }
}
