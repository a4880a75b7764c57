import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillory

// Asks for the current and the new password and hands both, exactly as typed, to the
// account state. The outcome is reported by the screen that opened the dialog.
Dialog {
    id: root

    // Called with true or false once the service has answered.
    property var whenAnswered: null
    // While the request runs: a second press would send it again, and the refusal of
    // the repeat would replace the outcome of the first.
    property bool busy: false

    title: "Change Password"
    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(420, Overlay.overlay ? Overlay.overlay.width - 32 : 420)
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    Overlay.modal: Rectangle { color: Theme.scrim }

    ColumnLayout {
        anchors.fill: parent
        spacing: 12
        AppTextField {
            id: current
            objectName: "currentPasswordField"
            Layout.fillWidth: true
            label: "Current Password"
            echoMode: TextInput.Password
            focus: true
        }
        AppTextField {
            id: next
            objectName: "newPasswordField"
            Layout.fillWidth: true
            label: "New Password"
            echoMode: TextInput.Password
        }
    }

    footer: Row {
        layoutDirection: Qt.RightToLeft
        padding: 8
        spacing: 8
        // Right to left: "Cancel" stands before "Change".
        TextLink {
            objectName: "changeButton"
            text: "Change"
            busy: root.busy
            onClicked: {
                const answer = root.whenAnswered
                const dialog = root
                root.busy = true
                AuthProvider.changePassword(current.text, next.text).then(function (ok) {
                    if (dialog)
                        dialog.busy = false
                    if (dialog && dialog.opened)
                        dialog.close()
                    if (answer)
                        answer(ok)
                })
            }
        }
        TextLink {
            text: "Cancel"
            onClicked: root.reject()
        }
    }
}
