import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Quillory

// The root view: the themes, the route stack and the snack bar host.
ApplicationWindow {
    id: root

    width: 1000
    height: 760
    minimumWidth: 360
    minimumHeight: 520
    visible: true
    title: "Quillory"
    color: Theme.window

    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.primary: Theme.primary
    Material.accent: Theme.primary
    Material.background: Theme.window
    Material.foreground: Theme.text

    // The style and the app's own colours switch together, under a cross-fade.
    ThemeFade {}

    // StackView takes a screen's address as text.
    function screenUrl(screen: string): string {
        return Qt.resolvedUrl(Router.screenFile(screen)).toString()
    }

    StackView {
        id: stack
        objectName: "routeStack"
        anchors.fill: parent
        focus: true
        initialItem: root.screenUrl("SplashScreen")
    }

    Connections {
        target: Router
        function onPushRequested(screen, properties) {
            stack.push(root.screenUrl(screen), properties)
        }
        function onReplaceRequested(screen, properties) {
            stack.replace(stack.currentItem, root.screenUrl(screen), properties)
        }
        function onReplaceAllRequested(screen, properties) {
            // No target: every screen in the stack goes.
            stack.replace(null, root.screenUrl(screen), properties)
        }
        function onPopRequested() {
            if (stack.depth > 1)
                stack.pop()
        }
    }

    // A session that ends, whoever ends it, takes all its screens with it at once.
    Connections {
        target: AuthProvider
        function onSignedOut() {
            Router.replaceAll("/login")
        }
    }

    // New papers from a search's re-runs are told to the desktop; opening the notice opens
    // the search's results, over whatever is shown.
    Connections {
        target: SearchProvider
        function onNewResultsFound(searchId, query, added) {
            DesktopNotifications.notifyNewPapers(searchId, query, added)
        }
    }
    Connections {
        target: DesktopNotifications
        function onActivated(searchId) {
            root.raise()
            root.requestActivate()
            const search = SearchProvider.searches.byId(searchId)
            const shown = stack.currentItem
            if (search === null || !ApiService.isAuthenticated || !shown)
                return
            if (shown.title === "Search Results" && shown.search.id === searchId)
                return
            // Only from the home shell or a search's results, which hold nothing unsaved: a
            // form being filled in or a screening under way stays as it is.
            if (stack.depth > 1 && shown.title !== "Search Results") {
                Snack.show(DesktopNotifications.newPapersText(search.newResults, search.searchQuery), 4000)
                return
            }
            if (stack.depth > 1)
                Router.replaceAll("/home")
            Router.push("/results", search)
        }
    }

    SnackBarHost {
        anchors.fill: parent
        anchors.bottomMargin: stack.currentItem && stack.currentItem.snackBarMargin !== undefined
                              ? stack.currentItem.snackBarMargin : 0
        z: 10
    }
}
