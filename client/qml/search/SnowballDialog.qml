pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillory

// Asks which way to follow the citations of a whole search's papers before a snowball
// starts: their references, the papers citing them, or both; then starts it.
Dialog {
    id: root

    // The search whose papers the snowball starts from, a `searchModel` value.
    required property var search
    readonly property int paperCount: root.search.totalResults
    property string direction: "both"
    property bool alive: true

    // A failure to tell on the screen below; a start is told by the window's snack bar.
    signal told(string message)

    Component.onDestruction: alive = false
    onAboutToShow: root.direction = "both"

    function _start() {
        SearchProvider.createSnowball(root.search.id, root.direction).then(function (id) {
            if (!root.alive)
                return
            if (id !== null)
                Snack.showColored("Search started! You can track progress in your searches.", 4000, Theme.success)
            else
                root.told(SearchProvider.hasError ? SearchProvider.error : "The search could not be started")
        })
    }

    title: "Snowball"
    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(480, parent ? parent.width - 48 : 480)
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    ColumnLayout {
        width: parent.width
        spacing: 4
        Label {
            objectName: "snowballQuestion"
            Layout.fillWidth: true
            text: "Find references, citing papers or both of the " + root.paperCount
                  + (root.paperCount === 1 ? " paper" : " papers") + " in this search"
            color: Theme.text
            wrapMode: Text.Wrap
        }
        Repeater {
            model: [
                { value: "backward", label: "References" },
                { value: "forward", label: "Citing papers" },
                { value: "both", label: "Both" },
            ]
            delegate: RadioButton {
                required property var modelData
                objectName: "snowball_" + modelData.value
                text: modelData.label
                checked: root.direction === modelData.value
                focus: checked
                onClicked: root.direction = modelData.value
            }
        }
    }

    footer: Row {
        layoutDirection: Qt.RightToLeft
        padding: 8
        spacing: 8
        // Right to left: "Cancel" stands before "Start".
        TextLink {
            objectName: "startSnowball"
            text: "Start"
            onClicked: {
                root._start()
                root.close()
            }
        }
        TextLink {
            objectName: "cancelSnowball"
            text: "Cancel"
            onClicked: root.close()
        }
    }
}
