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
        AuthProvider.logout()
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
        waitFor("usernameField")
        verify(find("activeChip") === null)
        verify(find("newSearchButton") === null)
    }

    function test_signOutLabelCentred() {
        clickOn("Settings")
        const button = waitFor("signOutButton")
        const label = findIn(button, "Sign Out")
        const icon = label.parent.children[0]
        const left = icon.mapToItem(button, 0, 0).x
        const right = button.width - label.mapToItem(button, label.width, 0).x
        fuzzyCompare(left, right, 1)
    }

    function test_usernameSavedOnCheckMark() {
        clickOn("Settings")
        const field = waitFor("usernameField")
        compare(field.text, "Ada")
        verify(field.readOnly)
        clickOn("usernameFieldTrailing") // the edit icon unlocks the field...
        tryVerify(() => !field.readOnly && field.field.activeFocus, 3000)
        typeInto(field, "  Countess  ")
        clickOn("usernameFieldTrailing") // ...and the check mark saves and locks it
        tryVerify(() => find("Username updated") !== null, 5000)
        verify(field.readOnly)
        const sent = Stub.requests().filter(r => r.method === "PUT" && r.path === "/api/v1/user/profile")
        compare(sent[sent.length - 1].body, '{"username":"Countess"}')
    }

    function test_languageChoiceSendsOnlyTheLanguage() {
        clickOn("Settings")
        const box = waitFor("languageBox")
        compare(box.currentText, "English")
        clickOn(box)
        clickOn("Français")
        tryVerify(() => Stub.requests().some(r => r.method === "PUT" && r.body === '{"preferred_language":"fr"}'), 5000)
        compare(box.currentText, "Français")
    }

    function test_changePasswordReportsTheOutcome() {
        clickOn("Settings")
        clickOn("changePasswordRow")
        waitFor("changeButton")
        typeInto("currentPasswordField", "old ")
        typeInto("newPasswordField", "")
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
        Clipboard.copy("what the user had")
        clickOn("Settings")
        clickOn("copyReferral")
        verify(waitFor("Referral code copied!") !== null)
        tryVerify(() => Stub.clipboardText() === "ADA-7Q2K", 3000)
    }

    function test_noReferralCodeCopiesNothing() {
        Clipboard.copy("what the user had")
        // Sign in again as a user without a code.
        AuthProvider.logout()
        tryVerify(() => !AuthProvider.hasUser && !ApiService.isAuthenticated, 5000)
        stop()
        start()
        Stub.route("POST", "/auth/login", 200, JSON.stringify({ token: "t", user: {
            id: 1, email: "ada.lovelace@cam.ac.uk", username: "Ada", referral_code: null } }))
        signIn()
        clickOn("Settings")
        const copy = waitFor("copyReferral")
        compare(find("referralRow").subtitle, "None")
        verify(!copy.enabled)
        mouseClick(copy)
        compare(Stub.clipboardText(), "what the user had")
        compare(find("Referral code copied!"), null)
    }

    function test_pricing() {
        clickOn("Settings")
        clickOn("upgradeRow")
        verify(waitFor("Payment Methods") !== null)
        verify(find("Best Value") !== null)
        verify(find("Current Plan") !== null)
        const upgrade = find("Upgrade Now")
        compare(upgrade.background.height, 48)
        compare(upgrade.height, 48)
        const methods = find("paymentMethods")
        const card = methods.parent
        fuzzyCompare(methods.x + methods.width / 2, card.width / 2, 1) // centred in its card
        clickOn("Upgrade Now")
        verify(waitFor("To upgrade to 1 Day Pass, please visit the web app.") !== null)
    }
}
