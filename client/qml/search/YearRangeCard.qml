import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillory

// The publication years: a two-thumb slider from 1990 to 2026, one step a year.
FormCard {
    id: root

    property real yearStart: 2018
    property real yearEnd: 2026

    heading: "Year Range"

    Text {
        objectName: "yearRangeText"
        text: Math.round(root.yearStart) + " - " + Math.round(root.yearEnd)
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        color: Theme.primaryText
        font.pixelSize: 15
        font.weight: Font.DemiBold
    }
    RangeSlider {
        id: slider
        objectName: "yearSlider"
        Layout.fillWidth: true
        from: 1990
        to: 2026
        stepSize: 1
        snapMode: RangeSlider.SnapAlways
        first.value: root.yearStart
        second.value: root.yearEnd
        Accessible.name: "Year Range"
        Accessible.description: "From " + Math.round(slider.first.value) + " to " + Math.round(slider.second.value)
                                + ", between " + slider.from + " and " + slider.to
        // A range slider's ends are plain items to the platform: their names carry the
        // values a screen reader has no other way to learn.
        first.handle.Accessible.role: Accessible.Slider
        first.handle.Accessible.name: "First year " + Math.round(slider.first.value)
        first.handle.Accessible.description: "From " + slider.from + " to " + Math.round(slider.second.value)
        second.handle.Accessible.role: Accessible.Slider
        second.handle.Accessible.name: "Last year " + Math.round(slider.second.value)
        second.handle.Accessible.description: "From " + Math.round(slider.first.value) + " to " + slider.to
        first.onMoved: {
            root.yearStart = slider.first.value
            root.yearEnd = slider.second.value
        }
        second.onMoved: {
            root.yearStart = slider.first.value
            root.yearEnd = slider.second.value
        }
        ToolTip {
            parent: slider.first.handle
            visible: slider.first.pressed
            text: Math.round(slider.first.value)
        }
        ToolTip {
            parent: slider.second.handle
            visible: slider.second.pressed
            text: Math.round(slider.second.value)
        }
    }
}
