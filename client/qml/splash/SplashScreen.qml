import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Quillory

// The first screen: the emblem fades and springs in while the stored session is
// restored, then the sign-in or home screen takes its place. Its colours are fixed.
Page {
    id: root
    // What a screen reader calls the screen.
    title: "Quillory"

    property bool isMounted: true
    Component.onDestruction: isMounted = false

    background: Rectangle { color: Theme.splashBackground }

    Column {
        id: content
        anchors.centerIn: parent
        spacing: 0
        opacity: 0
        scale: 0.5

        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 100
            height: 100
            radius: 50
            color: Theme.tint(Theme.brand, 0.2)
            Icon {
                anchors.centerIn: parent
                name: "school"
                size: 56
                color: Theme.brand
            }
        }
        Item { width: 1; height: 24 }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Quillory"
            color: Theme.splashText
            font.pixelSize: 28
            font.weight: Font.Bold
            font.letterSpacing: 1.0
        }
        Item { width: 1; height: 8 }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Academic Paper Search Engine"
            color: Theme.splashMutedText
            font.pixelSize: 14
        }
        Item { width: 1; height: 40 }
        BusyIndicator {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 24
            height: 24
            padding: 0
            running: true
            Material.accent: Theme.brand
            Accessible.name: "Restoring your session"
        }
    }

    ParallelAnimation {
        running: true
        NumberAnimation {
            target: content
            property: "opacity"
            from: 0
            to: 1
            duration: 1500
            easing.type: Easing.Bezier
            easing.bezierCurve: [0.42, 0.0, 1.0, 1.0, 1.0, 1.0]
        }
        NumberAnimation {
            target: content
            property: "scale"
            from: 0.5
            to: 1.0
            duration: 1500
            easing.type: Easing.OutElastic
            easing.amplitude: 1.0
            easing.period: 0.4
        }
    }

    Timer {
        interval: 2000
        running: true
        onTriggered: ApiService.restoreSession().then(function () {
            // A refused token has already taken the user to sign-in (see the root view).
            if (!root || !root.isMounted || root.StackView.status !== StackView.Active)
                return
            Router.replace(ApiService.isAuthenticated ? "/home" : "/login")
        })
    }
}
