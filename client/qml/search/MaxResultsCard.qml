import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillory

// How many papers to ask for: 10 to 500 in steps of 10.
FormCard {
    id: root

    property int maxResults: 100

    heading: "Max Results: " + root.maxResults

    Slider {
        id: slider
        objectName: "maxResultsSlider"
        Layout.fillWidth: true
        from: 10
        to: 500
        stepSize: 10
        snapMode: Slider.SnapAlways
        value: root.maxResults
        Accessible.name: "Max Results"
        // Qt's accessible value reads the range under these names, not from/to.
        readonly property real minimumValue: from
        readonly property real maximumValue: to
        Accessible.description: slider.from + " to " + slider.to + " in steps of " + slider.stepSize
        onMoved: root.maxResults = Math.trunc(slider.value)
        // A screen reader's step moves the choice, as an arrow key does.
        Accessible.onIncreaseAction: {
            slider.increase()
            root.maxResults = Math.trunc(slider.value)
        }
        Accessible.onDecreaseAction: {
            slider.decrease()
            root.maxResults = Math.trunc(slider.value)
        }
        ToolTip {
            parent: slider.handle
            visible: slider.pressed
            text: root.maxResults
        }
    }
    Text {
        text: "Higher numbers take longer but find more papers"
        color: Theme.mutedText
        font.pixelSize: 12
    }
}
