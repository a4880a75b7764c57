import QtQuick
import QtQuick.Controls
import Quillory

// "Are you sure?" before signing out. Anything but "Sign Out" counts as Cancel.
Dialog {
    id: root

    signal confirmed

    title: "Sign Out"
    modal: true
    anchors.centerIn: Overlay.overlay
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    Overlay.modal: Rectangle { color: Theme.scrim }

    Label {
        text: "Are you sure you want to sign out?"
        color: Theme.text
        wrapMode: Text.Wrap
    }

    footer: Row {
        layoutDirection: Qt.RightToLeft
        padding: 8
        spacing: 8
        // Right to left: "Cancel" stands before "Sign Out".
        TextLink {
            objectName: "confirmSignOut"
            text: "Sign Out"
            labelColor: Theme.errorText
            onClicked: root.accept()
        }
        TextLink {
            objectName: "cancelSignOut"
            text: "Cancel"
            onClicked: root.reject()
        }
    }
    onAccepted: root.confirmed()
}
