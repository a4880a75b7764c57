import QtQuick
import QtQuick.Controls.Material
import QtTest
import Quillory
import QuilloryTest

// A change of appearance: the Material style and the app's own colours switch together
// under a cross-fade, which lets input through and leaves nothing behind.
AppHarness {
    name: "ThemeFade"

    function init() {
        ThemeProvider.setThemeMode(ThemeProvider.Light)
        start()
        signIn()
    }

    function cleanup() {
        AuthProvider.logout()
        stop()
        ThemeProvider.setThemeMode(ThemeProvider.Light)
    }

    function test_styleAndColoursSwitchTogether() {
        ThemeProvider.setThemeMode(ThemeProvider.Dark)
        tryVerify(() => find("themeFade") !== null, 3000, "no cross-fade")
        // Under the picture everything has switched already, nothing is half-way.
        verify(Theme.dark)
        compare(window.Material.theme, Material.Dark)
        verify(Qt.colorEqual(window.color, AppTheme.darkTheme.window))
        verify(Qt.colorEqual(find("greeting").color, AppTheme.darkTheme.text))
        tryVerify(() => find("themeFade") === null, 3000, "the picture stayed")

        ThemeProvider.setThemeMode(ThemeProvider.Light)
        tryVerify(() => find("themeFade") !== null, 3000, "no cross-fade back")
        compare(window.Material.theme, Material.Light)
        verify(Qt.colorEqual(window.color, AppTheme.lightTheme.window))
        tryVerify(() => find("themeFade") === null, 3000, "the picture stayed")
    }

    function test_inputPassesThroughTheFade() {
        ThemeProvider.setThemeMode(ThemeProvider.Dark)
        tryVerify(() => find("themeFade") !== null, 3000, "no cross-fade")
        // At once, while the picture lies over the navigation bar.
        mouseClick(find("Settings"))
        tryVerify(() => find("usernameField") !== null, 3000, "the tap did not reach the navigation bar")
        tryVerify(() => find("themeFade") === null, 3000, "the picture stayed")
    }
}
