pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillory

// The account's rows: password, referral code and credits, subscription and upgrade.
AppCard {
    id: root

    readonly property var user: AuthProvider.user

    signal changePasswordAsked()

    function copyReferralCode(code: string) {
        Clipboard.copy(code)
        Snack.show("Referral code copied!", 4000)
    }

    padding: 0
    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        SettingsRow {
            objectName: "changePasswordRow"
            text: "Change Password"
            iconName: "lock_outline"
            onClicked: root.changePasswordAsked()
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
