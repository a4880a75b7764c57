pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Quillory

// A sideways-scrolling row of filter chips. A tap selects a chip, or, on the selected
// one, falls back to `defaultValue`; `chosen` reports the new value either way.
Item {
    id: root

    // A list model with the roles label and value.
    required property var options
    property string selectedValue
    property string defaultValue
    property string accessibleName

    signal chosen(string value)

    implicitHeight: 52

    ListView {
        id: row
        anchors.fill: parent
        orientation: ListView.Horizontal
        spacing: 8
        leftMargin: 16
        rightMargin: 16
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: root.options
        Accessible.role: Accessible.List
        Accessible.name: root.accessibleName
        delegate: AppChip {
            required property string label
            required property string value
            anchors.verticalCenter: parent ? parent.verticalCenter : undefined
            text: label
            selected: value === root.selectedValue
            iconName: selected ? "check" : ""
            onClicked: root.chosen(selected ? root.defaultValue : value)
        }
    }
}
