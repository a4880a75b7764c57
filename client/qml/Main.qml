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
            const search = SearchProvider.searches.byId(searchId)
            if (search === null || !ApiService.isAuthenticated)
                return
            root.raise()
            root.requestActivate()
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
