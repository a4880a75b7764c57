import QtQuick
import QtQuick.Controls
import Quillory

// Cross-fades its window from one appearance to the other. Before the theme switches,
// the whole scene (screens and popups) is grabbed and laid on top as a picture; the
// theme then switches at once underneath, and the picture fades out over
// Theme.animation ms and is destroyed. The picture takes no input.
Item {
    id: root

    // The picture being faded out, if any.
    property Item veil: null

    Component.onCompleted: Theme.fadeHolders += 1
    Component.onDestruction: Theme.fadeHolders -= 1

    Connections {
        target: Theme
        function onSwitchRequested() {
            root.crossFade()
        }
    }

    function crossFade() {
        const window = root.Window.window
        // The overlay's parent is the scene's root: the screens and the popups.
        const scene = root.Overlay.overlay ? root.Overlay.overlay.parent : null
        if (!window || !window.visible || window.visibility === Window.Minimized || !scene) {
            Theme.show()
            return
        }
        const ratio = window.screen ? window.screen.devicePixelRatio : 1
        const grabbing = scene.grabToImage(function (grab) {
            // Switched back, or shown without a picture, meanwhile.
            if (ThemeProvider.isDark === Theme.dark)
                return
            if (root.veil)
                root.veil.destroy()
            // Set once: the grab result may go before the picture does.
            root.veil = picture.createObject(root.Overlay.overlay, { source: grab.url })
            Theme.show()
        }, Qt.size(Math.ceil(scene.width * ratio), Math.ceil(scene.height * ratio)))
        if (!grabbing)
            Theme.show()
    }

    Component {
        id: picture
        Image {
            id: image
            objectName: "themeFade"
            anchors.fill: parent
            z: 1000000
            // The picture is used once; keep it out of the shared cache.
            cache: false
            NumberAnimation on opacity {
                from: 1
                to: 0
                duration: Theme.animation
                onFinished: image.destroy()
            }
        }
    }
}
