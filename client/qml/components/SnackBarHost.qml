pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillory

// Shows snack bar messages at the bottom of the area it fills, one at a time; a new
// message replaces the one shown. The window's host shows what is posted to Snack; a
// screen may hold a host of its own for messages that leave with it.
Item {
    id: root

    // Whether this host shows the messages posted to the Snack singleton.
    property bool followsSnack: true
    property string text
    property string actionText
    property var action: null
    property color background: "transparent"
    readonly property bool shown: bar.visible
    // The room a shown message takes at the bottom, its margin included.
    readonly property real occupiedHeight: bar.visible ? bar.height + bar.anchors.bottomMargin : 0

    function dismiss() {
        timer.stop()
        bar.visible = false
    }

    // `timeout` in ms, 0 for a message that stays until its action is pressed.
    function post(text, timeout, actionText, action, background) {
        root.text = text
        root.actionText = actionText
        root.action = action
        root.background = background
        bar.visible = true
        if (timeout > 0) {
            timer.interval = timeout
            timer.restart()
        } else {
            timer.stop()
        }
    }

    Connections {
        target: Snack
        enabled: root.followsSnack
        function onPosted(text, timeout, actionText, action, background) {
            root.post(text, timeout, actionText, action, background)
        }
    }

    Timer {
        id: timer
        onTriggered: bar.visible = false
    }

    Rectangle {
        id: bar
        visible: false
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
        width: Math.min(parent.width - 32, 560)
        height: row.implicitHeight + 20
        radius: 8
        color: root.background.a > 0 ? root.background : Theme.snackBar
        opacity: visible ? 1 : 0
        Accessible.role: Accessible.AlertMessage
        Accessible.name: root.text

        RowLayout {
            id: row
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 8
            Text {
                objectName: "snackText"
                Layout.fillWidth: true
                text: root.text
                color: Theme.readableOn(bar.color)
                font.pixelSize: 14
                wrapMode: Text.Wrap
            }
            TextLink {
                visible: root.actionText.length > 0
                text: root.actionText
                labelColor: Theme.snackAction
                onClicked: {
                    const act = root.action
                    root.dismiss()
                    if (act)
                        act()
                }
            }
        }
    }
}
