pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillory

// The dark mode switch and the language choice.
AppCard {
    id: root

    // The language code the user chose, shown even when the list does not know it; read
    // from the user once, when the card is made.
    property string language: "en"
    Component.onCompleted: language = AuthProvider.hasUser ? AuthProvider.user.preferredLanguage : "en"

    function chooseLanguage(code: string) {
        language = code
        AuthProvider.updateProfile(null, code)
    }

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
