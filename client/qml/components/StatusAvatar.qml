import QtQuick
import Quillory

// A round badge in a search status's colour, holding the status icon.
Rectangle {
    id: root

    property string status
    property int size: 40

    width: size
    height: size
    radius: size / 2
    color: Theme.tint(AppTheme.statusColor(root.status), 0.2)
    Icon {
        anchors.centerIn: parent
        name: AppTheme.statusIcon(root.status)
        size: root.size * 0.55
        color: Theme.statusText(root.status)
    }
}
