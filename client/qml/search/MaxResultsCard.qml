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
        onMoved: root.maxResults = Math.trunc(slider.value)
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
