import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillory

// Sign-in with e-mail and password. Validation runs only when the user signs in.
Page {
    id: root
    // What a screen reader calls the screen.
    title: "Sign In"

    property bool isMounted: true
    property bool passwordHidden: true
    property string emailError
    property string passwordError

    Component.onDestruction: isMounted = false
    background: Rectangle { color: Theme.window }

    function handleLogin() {
        emailError = AuthValidators.emailError(email.text)
        passwordError = AuthValidators.passwordError(password.text)
        if (emailError || passwordError)
            return
        AuthProvider.clearError()
        AuthProvider.login(email.text.trim(), password.text).then(function (ok) {
            if (ok && root && root.isMounted)
                Router.replace("/home")
        })
    }

    FormColumn {
        anchors.fill: parent

        Icon {
            Layout.alignment: Qt.AlignHCenter
            name: "school"
            size: 72
            color: Theme.primary
        }
        Label {
            Layout.fillWidth: true
            text: "Quillory"
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 28
            font.weight: Font.Bold
            color: Theme.text
        }
        Label {
            Layout.fillWidth: true
            Layout.topMargin: -8
            text: "Sign in to your account"
            horizontalAlignment: Text.AlignHCenter
            color: Theme.mutedText
        }
        ErrorBox {
            objectName: "errorBox"
            Layout.fillWidth: true
            visible: AuthProvider.hasError
            text: AuthProvider.error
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
            hint: "••••••••"
            leadingIcon: "lock_outline"
            echoMode: root.passwordHidden ? TextInput.Password : TextInput.Normal
            trailingIcon: root.passwordHidden ? "visibility" : "visibility_off"
            trailingName: root.passwordHidden ? "Show password" : "Hide password"
            errorText: root.passwordError
            onTrailingClicked: root.passwordHidden = !root.passwordHidden
            onAccepted: root.handleLogin()
        }
        PrimaryButton {
            objectName: "signInButton"
            Layout.fillWidth: true
            text: "Sign In"
            busy: AuthProvider.isLoading
            onClicked: root.handleLogin()
        }
        Row {
            Layout.alignment: Qt.AlignHCenter
            Label {
                anchors.verticalCenter: parent.verticalCenter
                text: "Don't have an account? "
                color: Theme.text
            }
            TextLink {
                objectName: "signUpLink"
                text: "Sign Up"
                onClicked: Router.push("/register")
            }
        }
    }
}
