import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillory

// Account creation: e-mail, password twice and an optional referral code.
Page {
    id: root
    // What a screen reader calls the screen.
    title: "Create Account"

    property bool isMounted: true
    property bool passwordHidden: true
    property bool confirmationHidden: true
    property string emailError
    property string passwordError
    property string confirmationError

    Component.onDestruction: isMounted = false
    background: Rectangle { color: Theme.window }

    header: AppBar {
        title: "Create Account"
        showBack: true
        onBackClicked: Router.pop()
    }

    function handleRegister() {
        emailError = AuthValidators.emailError(email.text)
        passwordError = AuthValidators.newPasswordError(password.text)
        confirmationError = AuthValidators.confirmationError(password.text, confirmation.text)
        if (emailError || passwordError || confirmationError)
            return
        AuthProvider.clearError()
        const code = referral.text.trim()
        AuthProvider.registerUser(email.text.trim(), password.text, code.length > 0 ? code : null).then(function (ok) {
            if (ok && root && root.isMounted)
                Router.replace("/home")
        })
    }

    FormColumn {
        anchors.fill: parent

        Icon {
            Layout.alignment: Qt.AlignHCenter
            name: "person_add"
            size: 56
            color: Theme.primary
        }
        Label {
            Layout.fillWidth: true
            text: "Join Quillory"
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 24
            font.weight: Font.Bold
            color: Theme.text
        }
        Label {
            Layout.fillWidth: true
            Layout.topMargin: -8
            text: "Get 100 free searches per day"
            horizontalAlignment: Text.AlignHCenter
            color: Theme.mutedText
        }
        ErrorBox {
            objectName: "errorBox"
            Layout.fillWidth: true
            visible: AuthProvider.hasError
            text: AuthProvider.error
            showIcon: false
        }
        AppTextField {
            id: email
            objectName: "emailField"
            Layout.fillWidth: true
            label: "Email"
            hint: "researcher@university.edu"
            leadingIcon: "mail_outline"
            inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
            errorText: root.emailError
            focus: true
            onAccepted: password.field.forceActiveFocus()
        }
        AppTextField {
            id: password
            objectName: "passwordField"
            Layout.fillWidth: true
            label: "Password"
            hint: "At least 6 characters"
            leadingIcon: "lock_outline"
            echoMode: root.passwordHidden ? TextInput.Password : TextInput.Normal
            trailingIcon: root.passwordHidden ? "visibility" : "visibility_off"
            trailingName: root.passwordHidden ? "Show password" : "Hide password"
            errorText: root.passwordError
            onTrailingClicked: root.passwordHidden = !root.passwordHidden
            onAccepted: confirmation.field.forceActiveFocus()
        }
        AppTextField {
            id: confirmation
            objectName: "confirmationField"
            Layout.fillWidth: true
            label: "Confirm Password"
            hint: "Repeat your password"
            leadingIcon: "lock_outline"
            echoMode: root.confirmationHidden ? TextInput.Password : TextInput.Normal
            trailingIcon: root.confirmationHidden ? "visibility" : "visibility_off"
            trailingName: root.confirmationHidden ? "Show confirmation" : "Hide confirmation"
            errorText: root.confirmationError
            onTrailingClicked: root.confirmationHidden = !root.confirmationHidden
            onAccepted: referral.field.forceActiveFocus()
        }
        AppTextField {
            id: referral
            objectName: "referralField"
            Layout.fillWidth: true
            label: "Referral Code (optional)"
            hint: "Enter referral code"
            leadingIcon: "card_giftcard"
        }
        PrimaryButton {
            objectName: "createButton"
            Layout.fillWidth: true
            text: "Create Account"
            busy: AuthProvider.isLoading
            onClicked: root.handleRegister()
        }
        Row {
            Layout.alignment: Qt.AlignHCenter
            Label {
                anchors.verticalCenter: parent.verticalCenter
                text: "Already have an account? "
                color: Theme.text
            }
            TextLink {
                text: "Sign In"
                onClicked: Router.pop()
            }
        }
    }
}
