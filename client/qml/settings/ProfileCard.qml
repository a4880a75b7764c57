pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Quillory

// Who is signed in: the avatar letter, the e-mail, the premium mark and the username,
// which the edit button unlocks and the check mark saves. The username is read from the
// user once, when the card is made.
AppCard {
    id: root

    // Whether the username is unlocked for editing.
    property bool editing: false
    readonly property var user: AuthProvider.user
    // The screen's guard for an answer that comes after the screen is gone.
    property var whileShown: callback => callback

    Component.onCompleted: username.text = AuthProvider.hasUser && AuthProvider.user.username !== null
                           ? AuthProvider.user.username : ""

    function toggleEditing() {
        if (!editing) {
            editing = true
            username.field.forceActiveFocus()
            return
        }
        AuthProvider.updateProfile(username.text.trim(), null).then(root.whileShown(function (ok) {
            if (ok)
                Snack.show("Username updated", 4000)
            root.editing = false
        }))
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 12
        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            width: 80
            height: 80
            radius: 40
            color: Theme.tint(Theme.primary, 0.2)
            Text {
                objectName: "avatarLetter"
                anchors.centerIn: parent
                text: SettingsTexts.avatarLetter(root.user)
                color: Theme.primaryText
                font.pixelSize: 32
                font.weight: Font.Bold
            }
        }
        Text {
            objectName: "emailLine"
            Layout.alignment: Qt.AlignHCenter
            text: AuthProvider.hasUser ? AuthProvider.user.email : ""
            color: Theme.text
            font.pixelSize: 14
        }
        AppChip {
            objectName: "premiumChip"
            Layout.alignment: Qt.AlignHCenter
            visible: root.user !== null && root.user.isPremium
            text: "Premium"
            iconName: "star"
            fill: Theme.tint(Theme.warning, 0.2)
            labelColor: Theme.warningText
            focusPolicy: Qt.NoFocus
        }
        AppTextField {
            id: username
            objectName: "usernameField"
            Layout.fillWidth: true
            label: "Username"
            readOnly: !root.editing
            trailingIcon: root.editing ? "check" : "edit"
            trailingName: root.editing ? "Save username" : "Edit username"
            onTrailingClicked: root.toggleEditing()
            onAccepted: if (root.editing) root.toggleEditing()
        }
    }
}
