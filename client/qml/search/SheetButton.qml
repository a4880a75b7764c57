import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillory

// A wide button with an icon at the foot of the detail sheet, filled or outlined.
Button {
    id: button
    property string iconName
    property bool outlined: false
    Layout.fillWidth: true
    Layout.preferredWidth: 1
    Accessible.name: button.text
    font.pixelSize: 15
    font.weight: Font.DemiBold
    font.capitalization: Font.MixedCase
    topPadding: 12
    bottomPadding: 12
    contentItem: Item {
        implicitHeight: 22
        implicitWidth: buttonRow.implicitWidth
        Row {
            id: buttonRow
            anchors.centerIn: parent
            spacing: 8
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: button.iconName
                size: 20
                color: button.outlined ? Theme.primaryText : Theme.primaryLabel
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: button.text
                font: button.font
                color: button.outlined ? Theme.primaryText : Theme.primaryLabel
            }
        }
        opacity: button.enabled ? 1 : 0.6
    }
    background: Rectangle {
        implicitHeight: 46
        radius: 12
        color: button.outlined ? "transparent"
             : button.enabled ? Theme.primary : Theme.tint(Theme.primary, 0.4)
        border.width: button.outlined ? 1 : (button.visualFocus ? 2 : 0)
        border.color: button.outlined ? Theme.primary : Theme.primaryLabel
    }
}
