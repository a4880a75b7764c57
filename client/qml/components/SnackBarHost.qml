pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillory

// Shows the messages posted to Snack at the bottom of the window, one at a time; a new
// message replaces the one shown.
Item {
    id: root

    property string text
    property string actionText
    property var action: null
    property color background: "transparent"
    readonly property bool shown: bar.opacity > 0

    function dismiss() {
        timer.stop()
        bar.visible = false
    }

    Connections {
        target: Snack
        function onPosted(text, timeout, actionText, action, background) {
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
        color: root.background.a > 0 ? root.background : "#323232"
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
                color: "white"
                font.pixelSize: 14
                wrapMode: Text.Wrap
            }
            TextLink {
                visible: root.actionText.length > 0
                text: root.actionText
                labelColor: "#B3ADFF"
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
