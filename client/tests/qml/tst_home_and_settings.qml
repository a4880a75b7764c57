import QtQuick
import QtTest
import Quillory
import QuilloryTest

AppHarness {
    name: "HomeAndSettings"

    function init() {
        start()
        signIn()
    }

    function cleanup() {
        AuthProvider.signOut()
        AuthProvider.clearError()
        stop()
    }

    function test_activeChipOnlyOnSearchesTab() {
        // The researcher has one pending and one processing search.
        tryCompare(SearchProvider, "activeCount", 2)
        verify(find("activeChip") === null)
        clickOn("Searches")
        const chip = waitFor("activeChip")
        compare(chip.label, "2 active")
        verify(find("newSearchButton") !== null)
        clickOn("Settings")
        wait(300)
        verify(find("activeChip") === null)
        verify(find("newSearchButton") === null)
    }

    function test_usernameSavedOnCheckMark() {
        clickOn("Settings")
        const field = waitFor("usernameField")
        compare(field.text, "Ada")
        verify(field.readOnly)
        field.trailingClicked()
        verify(!field.readOnly)
        field.text = "  Countess  "
        field.trailingClicked()
        tryVerify(() => find("Username updated") !== null, 5000)
        verify(field.readOnly)
        const sent = Stub.requests().filter(r => r.method === "PUT" && r.path === "/api/v1/user/profile")
        compare(sent[sent.length - 1].body, '{"username":"Countess"}')
    }

    function test_languageChoiceSendsOnlyTheLanguage() {
        clickOn("Settings")
        const box = waitFor("languageBox")
        compare(box.currentText, "English")
        box.activated(2)
        tryVerify(() => Stub.requests().some(r => r.method === "PUT" && r.body === '{"preferred_language":"fr"}'), 5000)
        compare(box.currentText, "Français")
    }

    function test_changePasswordReportsTheOutcome() {
        clickOn("Settings")
        clickOn("changePasswordRow")
        waitFor("changeButton")
        find("currentPasswordField").text = "old "
        find("newPasswordField").text = ""
        Stub.route("POST", "/user/change-password", 400, '{}')
        clickOn("changeButton")
        // The service said nothing, so the transport's own words are shown.
        tryVerify(() => find("Request failed") !== null, 5000)
        tryVerify(() => find("changeButton") === null, 3000) // the dialog closed
        const sent = Stub.requests().filter(r => r.path === "/api/v1/user/change-password")
        compare(sent[0].body, '{"current_password":"old ","new_password":""}')

        clickOn("changePasswordRow")
        waitFor("changeButton")
        compare(find("currentPasswordField").text, "") // a new dialog, empty again
        Stub.route("POST", "/user/change-password", 200, '{"message":"Password changed"}')
        clickOn("changeButton")
        tryVerify(() => find("Password changed successfully") !== null, 5000)
        verify(AuthProvider.hasUser) // still signed in
    }

    function test_referralCopied() {
        clickOn("Settings")
        clickOn("copyReferral")
        verify(waitFor("Referral code copied!") !== null)
    }

    function test_pricing() {
        clickOn("Settings")
        clickOn("upgradeRow")
        verify(waitFor("Payment Methods") !== null)
        verify(find("Best Value") !== null)
        verify(find("Current Plan") !== null)
        clickOn("Upgrade Now")
        verify(waitFor("To upgrade to 1 Day Pass, please visit the web app.") !== null)
    }
}
