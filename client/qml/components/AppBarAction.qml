import QtQuick
import QtQuick.Controls
import Quillory

// An app bar's icon button: the icon in the bar's text colour, dimmed while disabled; its
// name (Accessible.name) is also its tooltip unless `tip` says more.
ToolButton {
    id: root

    property string iconName
    property string tip

    ToolTip.visible: hovered || visualFocus
    ToolTip.text: root.tip.length > 0 ? root.tip : root.Accessible.name
    contentItem: Icon {
        name: root.iconName
        color: Theme.appBarText
        opacity: root.enabled ? 1 : 0.5
    }
}
