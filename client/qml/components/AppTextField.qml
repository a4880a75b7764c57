import QtQuick
import QtQuick.Controls
import Quillory

// A filled, outlined text field: rounded 12, a 1-pixel outline at rest and a 2-pixel
// accent outline when focused, a label that moves up once there is text or focus, an
// optional leading icon and trailing button, and the validation message beneath.
FocusScope {
    id: root

    property alias text: input.text
    property alias echoMode: input.echoMode
    property alias inputMethodHints: input.inputMethodHints
    property alias field: input
    property string label
    property string hint
    property string leadingIcon
    property string trailingIcon
    property string trailingName
    property string errorText
    property bool readOnly: false

    signal accepted
    signal trailingClicked

    implicitWidth: 280
    implicitHeight: input.height + (error.visible ? error.implicitHeight + 6 : 0)
    activeFocusOnTab: false

    TextField {
        id: input

        readonly property bool floated: activeFocus || text.length > 0

        width: parent.width
        height: 56
        focus: true
        // Read-only, not disabled: the text can still be selected and copied, and a screen
        // reader reads it out rather than calling it unavailable.
        readOnly: root.readOnly
        topPadding: 24
        bottomPadding: 8
        leftPadding: root.leadingIcon ? 48 : 16
        rightPadding: root.trailingIcon ? 48 : 16
        font.pixelSize: 16
        color: Theme.text
        selectionColor: Theme.tint(Theme.primary, 0.4)
        placeholderText: floated ? root.hint : ""
        placeholderTextColor: Theme.hint
        // Read by the app's own accessible interface for fields (Qt drops the name of a
        // password field), which also masks the text while the field hides it.
        property string accessibleLabel: root.label
        property string accessibleHint: root.errorText
        Accessible.name: root.label
        Accessible.description: root.errorText
        onAccepted: root.accepted()

        background: Rectangle {
            radius: 12
            color: Theme.fieldFill
            border.width: input.activeFocus ? 2 : 1
            border.color: input.activeFocus ? Theme.fieldFocus
                        : root.errorText ? Theme.error : Theme.fieldOutline
            opacity: input.readOnly ? 0.7 : 1
        }

        Icon {
            visible: root.leadingIcon.length > 0
            name: root.leadingIcon
            size: 22
            color: input.activeFocus ? Theme.primaryText : Theme.hint
            anchors.left: parent.left
            anchors.leftMargin: 14
            anchors.verticalCenter: parent.verticalCenter
        }

        Text {
            text: root.label
            x: input.leftPadding
            y: input.floated ? 7 : (input.height - height) / 2
            font.pixelSize: input.floated ? 12 : 16
            color: root.errorText && !input.activeFocus ? Theme.errorText
                 : input.activeFocus ? Theme.primaryText : Theme.hint
            Behavior on y { NumberAnimation { duration: 120 } }
            Behavior on font.pixelSize { NumberAnimation { duration: 120 } }
        }

    }

    ToolButton {
        objectName: root.objectName ? root.objectName + "Trailing" : ""
        visible: root.trailingIcon.length > 0
        anchors.right: input.right
        anchors.rightMargin: 4
        anchors.verticalCenter: input.verticalCenter
        // Reached by Tab, yet a click leaves the focus in the field.
        focusPolicy: Qt.TabFocus
        Accessible.name: root.trailingName
        ToolTip.visible: visualFocus
        ToolTip.text: root.trailingName
        contentItem: Icon { name: root.trailingIcon; size: 22; color: Theme.hint }
        onClicked: root.trailingClicked()
    }

    Text {
        id: error
        visible: root.errorText.length > 0
        anchors.top: input.bottom
        anchors.topMargin: 6
        x: 16
        width: parent.width - 32
        text: root.errorText
        color: Theme.errorText
        font.pixelSize: 12
        wrapMode: Text.Wrap
    }
}
