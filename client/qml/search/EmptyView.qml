import QtQuick
import QtQuick.Layouts
import Quillory

// A centred icon, title and optional hint for a list with nothing to show.
ColumnLayout {
    id: root

    property string iconName
    property string title
    property string hint

    spacing: 8
    Accessible.role: Accessible.StaticText
    Accessible.name: root.hint ? root.title + ". " + root.hint : root.title

    Icon {
        Layout.alignment: Qt.AlignHCenter
        name: root.iconName
        size: 64
        color: Theme.mutedText
    }
    Text {
        Layout.alignment: Qt.AlignHCenter
        text: root.title
        color: Theme.text
        font.pixelSize: 16
        font.weight: Font.Medium
    }
    Text {
        objectName: "emptyHint"
        Layout.alignment: Qt.AlignHCenter
        visible: root.hint.length > 0
        text: root.hint
        color: Theme.mutedText
        font.pixelSize: 12
    }
}
