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

    property bool editing: false
    property string language: "en"
    readonly property var user: AuthProvider.user

    maxWidth: 720
    columnSpacing: 8
    Component.onCompleted: {
        username.text = AuthProvider.hasUser && AuthProvider.user.username !== null
                ? AuthProvider.user.username : ""
        language = AuthProvider.hasUser ? AuthProvider.user.preferredLanguage : "en"
    }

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

    function copyReferralCode(code: string) {
        Clipboard.copy(code)
        Snack.show("Referral code copied!", 4000)
    }

    function chooseLanguage(code: string) {
        language = code
        AuthProvider.updateProfile(null, code)
    }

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
    AppCard {
        Layout.fillWidth: true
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

    SectionTitle { text: "Appearance" }
    AppCard {
        Layout.fillWidth: true
        padding: 0
        ColumnLayout {
            anchors.fill: parent
            spacing: 0
            SettingsRow {
                objectName: "darkModeRow"
                text: "Dark Mode"
                iconName: ThemeProvider.themeMode === ThemeProvider.Dark ? "dark_mode" : "light_mode"
                subtitle: SettingsTexts.themeSubtitle(ThemeProvider.themeMode)
                // The row is the one stop for keys and screen readers (its subtitle
                // tells the mode); the switch only shows the state and takes clicks.
                onClicked: ThemeProvider.toggleTheme()
                Switch {
                    objectName: "darkModeSwitch"
                    checked: ThemeProvider.themeMode === ThemeProvider.Dark
                    focusPolicy: Qt.NoFocus
                    Accessible.name: "Dark Mode"
                    onToggled: {
                        ThemeProvider.toggleTheme()
                        // The switch follows the stored mode, not the click.
                        checked = Qt.binding(() => ThemeProvider.themeMode === ThemeProvider.Dark)
                    }
                }
            }
            Divider {}
            SettingsRow {
                objectName: "languageRow"
                text: "Language"
                iconName: "language"
                hoverEnabled: false
                Accessible.description: languageBox.currentText
                // The row is the keyboard stop; activating it opens the choices.
                onClicked: {
                    languageBox.forceActiveFocus(Qt.OtherFocusReason)
                    languageBox.popup.open()
                }
                ComboBox {
                    id: languageBox
                    objectName: "languageBox"
                    readonly property int known: SettingsTexts.languageIndex(root.language)
                    Accessible.name: "Language"
                    // The style shows the choice in a read-only field of its own.
                    contentItem.Accessible.name: "Language"
                    focusPolicy: Qt.NoFocus
                    implicitWidth: 160
                    textRole: "label"
                    valueRole: "code"
                    // A code outside the list is shown as it is, as an extra entry.
                    model: known >= 0 ? SettingsTexts.languages
                                      : SettingsTexts.languages.concat([{ code: root.language, label: root.language }])
                    currentIndex: known >= 0 ? known : model.length - 1
                    onActivated: index => {
                        const code = model[index].code
                        if (code !== root.language)
                            root.chooseLanguage(code)
                    }
                }
            }
        }
    }

    SectionTitle { text: "Account" }
    AppCard {
        Layout.fillWidth: true
        padding: 0
        ColumnLayout {
            anchors.fill: parent
            spacing: 0
            SettingsRow {
                objectName: "changePasswordRow"
                text: "Change Password"
                iconName: "lock_outline"
                onClicked: root.showChangePasswordDialog()
                Icon { name: "chevron_right"; color: Theme.mutedText }
            }
            Divider {}
            SettingsRow {
                objectName: "referralRow"
                text: "Referral Code"
                iconName: "card_giftcard"
                subtitle: SettingsTexts.referralCode(root.user)
                hoverEnabled: false
                // Activating the row copies, as its button does.
                onClicked: if (copyReferral.enabled) root.copyReferralCode(copyReferral.code)
                ToolButton {
                    id: copyReferral
                    // Copying nothing would wipe what the user had on the clipboard.
                    readonly property string code: AuthProvider.hasUser
                            && AuthProvider.user.referralCode !== null ? AuthProvider.user.referralCode : ""
                    objectName: "copyReferral"
                    enabled: code.length > 0
                    Accessible.name: "Copy referral code"
                    focusPolicy: Qt.NoFocus
                    contentItem: Icon {
                        name: "content_copy"
                        color: Theme.mutedText
                        opacity: copyReferral.enabled ? 1 : 0.38
                    }
                    onClicked: root.copyReferralCode(code)
                }
            }
            Divider {}
            SettingsRow {
                objectName: "creditsRow"
                text: "Referral Credits"
                // Information only: no stop for the keyboard.
                focusPolicy: Qt.NoFocus
                iconName: "payments"
                subtitle: SettingsTexts.credits(root.user)
                hoverEnabled: false
            }
            Divider { visible: subscription.visible }
            SettingsRow {
                id: subscription
                objectName: "subscriptionRow"
                visible: AuthProvider.hasUser && AuthProvider.user.accessUntil !== null
                text: "Subscription"
                focusPolicy: Qt.NoFocus
                iconName: "calendar_today"
                subtitle: visible ? "Active until " + AuthProvider.user.accessUntil : ""
                hoverEnabled: false
            }
            Divider {}
            SettingsRow {
                objectName: "upgradeRow"
                text: "Upgrade Plan"
                iconName: "shopping_cart"
                onClicked: Router.push("/pricing")
                Icon { name: "chevron_right"; color: Theme.mutedText }
            }
        }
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
