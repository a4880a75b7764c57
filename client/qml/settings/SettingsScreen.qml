pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillory

// Profile, appearance, account and about, then sign-out. The username and language
// are read from the user once, when the screen is made.
ScrollColumnPage {
    id: root
    // What a screen reader calls the screen.
    title: "Settings"

    maxWidth: 720
    columnSpacing: 8

    function showChangePasswordDialog() {
        const dialog = passwordDialog.createObject(root, {
            whenAnswered: root.whileShown(function (ok) {
                Snack.show(ok ? "Password changed successfully"
                              : (AuthProvider.hasError ? AuthProvider.error : "Failed to change password"), 4000)
            })
        })
        dialog.closed.connect(dialog.destroy)
        dialog.open()
    }

    function signOut() {
        const dialog = signOutDialog.createObject(root)
        dialog.closed.connect(dialog.destroy)
        // Signing out takes the user to sign-in at once (see the root view).
        dialog.confirmed.connect(root.whileShown(function () {
            AuthProvider.logout()
        }))
        dialog.open()
    }

    Component { id: passwordDialog; ChangePasswordDialog {} }
    Component { id: signOutDialog; SignOutDialog {} }

    SectionTitle { text: "Profile" }
    ProfileCard {
        Layout.fillWidth: true
        whileShown: root.whileShown
    }

    SectionTitle { text: "Appearance" }
    AppearanceCard { Layout.fillWidth: true }

    SectionTitle { text: "Account" }
    AccountCard {
        Layout.fillWidth: true
        onChangePasswordAsked: root.showChangePasswordDialog()
    }

    SectionTitle { text: "About" }
    AppCard {
        Layout.fillWidth: true
        padding: 0
        ColumnLayout {
            anchors.fill: parent
            spacing: 0
            SettingsRow {
                text: "Version"
                focusPolicy: Qt.NoFocus
                iconName: "info_outline"
                subtitle: "1.0.0"
                hoverEnabled: false
            }
            Divider {}
            SettingsRow {
                text: "Help & Support"
                iconName: "help_outline"
                Icon { name: "chevron_right"; color: Theme.mutedText }
            }
        }
    }

    Button {
        objectName: "signOutButton"
        Layout.fillWidth: true
        Layout.topMargin: 8
        topPadding: 14
        bottomPadding: 14
        flat: true
        Accessible.name: "Sign Out"
        onClicked: root.signOut()
        // The row is centred inside a full-width content item; anchoring the
        // content item itself is ignored by the control, which sizes it.
        contentItem: Item {
            implicitHeight: signOutRow.implicitHeight
            Row {
                id: signOutRow
                spacing: 8
                anchors.centerIn: parent
                Icon { name: "logout"; color: Theme.errorText; anchors.verticalCenter: parent.verticalCenter }
                Text {
                    text: "Sign Out"
                    color: Theme.errorText
                    font.pixelSize: 16
                    font.weight: Font.DemiBold
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
        }
        background: Rectangle {
            radius: 12
            color: parent.down ? Theme.tint(Theme.error, 0.08) : "transparent"
            border.color: Theme.errorText
            border.width: parent.visualFocus ? 2 : 1
        }
    }
    Item { Layout.preferredHeight: 24 }
}
