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
        first.handle.Accessible.name: "First year"
        second.handle.Accessible.name: "Last year"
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
