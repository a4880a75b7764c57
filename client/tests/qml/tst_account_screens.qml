import QtQuick
import QtTest
import Quillory
import QuilloryTest

AppHarness {
    name: "AccountScreens"

    function init() {
        start()
    }

    function cleanup() {
        AuthProvider.logout()
        AuthProvider.clearError()
        ThemeProvider.setThemeMode(ThemeProvider.Light)
        stop()
    }

    function test_signInRefused() {
        Stub.route("POST", "/auth/login", 401, '{"error":"Invalid email or password"}')
        waitFor("signInButton", 10000)
        typeInto("emailField", "  ada@x.org  ")
        typeInto("passwordField", " pw ")
        clickOn("signInButton")
        const box = waitFor("errorBox")
        compare(box.text, "Invalid email or password")
        const sent = Stub.requests().filter(r => r.path === "/api/v1/auth/login")
        compare(sent.length, 1)
        compare(sent[0].body, '{"email":"ada@x.org","password":" pw "}')
        verify(find("signInButton") !== null) // still on the sign-in screen
    }

    function test_signInValidationSendsNothing() {
        clickOn(waitFor("signInButton", 10000))
        verify(waitFor("Email is required") !== null)
        verify(find("Password is required") !== null)
        typeInto("emailField", "ada.x@org")
        typeInto("passwordField", "x")
        clickOn("signInButton")
        tryVerify(() => find("welcomeCard") !== null, 5000)
        compare(Stub.count("POST", "/auth/login"), 1)
    }

    function test_registrationValidation() {
        clickOn(waitFor("signUpLink", 10000))
        waitFor("createButton")
        typeInto("emailField", "ada@x")
        typeInto("passwordField", "12345")
        typeInto("confirmationField", "12345 ")
        clickOn("createButton")
        verify(waitFor("Enter a valid email") !== null)
        verify(find("At least 6 characters") !== null)
        verify(find("Passwords do not match") !== null)
        compare(Stub.count("POST", "/auth/register"), 0)

        typeInto("emailField", "ada@x.org")
        typeInto("passwordField", "      ")
        typeInto("confirmationField", "      ")
        typeInto("referralField", "   ")
        clickOn("createButton")
        waitFor("welcomeCard")
        const sent = Stub.requests().filter(r => r.path === "/api/v1/auth/register")
        compare(sent[0].body, '{"email":"ada@x.org","password":"      "}')
    }

    function test_signOutConfirmation() {
        signIn()
        clickOn("Settings")
        clickOn("signOutButton")
        clickOn("cancelSignOut")
        tryVerify(() => find("cancelSignOut") === null, 3000)
        verify(find("signOutButton") !== null)
        verify(AuthProvider.hasUser)

        clickOn("signOutButton")
        clickOn("confirmSignOut")
        waitFor("signInButton")
        verify(!AuthProvider.hasUser)
        verify(!ApiService.isAuthenticated)
    }

    // Sign-in takes the place of every screen at once, before the credential store has
    // answered, and the home shell on its way out opens nothing more.
    function test_signOutLeavesAtOnce() {
        signIn()
        clickOn("Settings")
        clickOn("signOutButton")
        mouseClick(waitFor("confirmSignOut"))
        const stack = routeStack()
        compare(stack.currentItem.title, "Sign In")
        keySequence("Ctrl+N")
        tryVerify(() => !stack.busy, 5000)
        compare(stack.depth, 1)
        compare(stack.currentItem.title, "Sign In")
        verify(!AuthProvider.hasUser)
        verify(!ApiService.isAuthenticated)
    }

    function test_themeToggleSequence() {
        ThemeProvider.setThemeMode(ThemeProvider.System)
        signIn()
        clickOn("Settings")
        const subtitle = () => find("darkModeRow").subtitle
        compare(subtitle(), "Following system setting")
        clickOn("darkModeSwitch")
        tryCompare(ThemeProvider, "themeMode", ThemeProvider.Dark)
        compare(subtitle(), "Dark theme active")
        verify(find("darkModeSwitch").checked)
        clickOn("darkModeSwitch")
        tryCompare(ThemeProvider, "themeMode", ThemeProvider.Light)
        compare(subtitle(), "Light theme active")
        verify(!find("darkModeSwitch").checked)
    }

    function test_dashboardShowsCountersAsTheyCome() {
        Stub.route("GET", "/user/stats", 200, '{"total_searches":7}')
        signIn()
        tryVerify(() => find("statValue") !== null, 5000)
        const values = []
        const grid = find("welcomeCard").parent
        function collect(item) {
            if (item.objectName === "statValue")
                values.push(item.text)
            for (let i = 0; i < item.children.length; ++i)
                collect(item.children[i])
        }
        collect(grid)
        compare(values, ["7", "0", "0", "0"])
        compare(find("greeting").text, "Welcome, Ada!")
        compare(find("accountLine").text, "87 free searches left today")
    }
}
