pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Quillory

// The results' filters in one row: the source chips, the papers a re-run added (while there
// are any), and the screening decision.
RowLayout {
    id: root

    // The source chips' model (label, value).
    required property var sources
    property string sourceFilter: "all"
    property string decisionFilter: "all"
    property bool newOnly: false
    property real newResults: 0

    signal sourceChosen(string value)
    signal decisionChosen(string value)
    signal newOnlyToggled()

    spacing: 0

    FilterChipBar {
        objectName: "sourceFilters"
        Layout.fillWidth: true
        implicitHeight: 48
        accessibleName: "Source filter"
        options: root.sources
        selectedValue: root.sourceFilter
        defaultValue: "all"
        onChosen: value => root.sourceChosen(value)
    }
    AppChip {
        objectName: "newFilter"
        Layout.rightMargin: 8
        visible: root.newResults > 0 || root.newOnly
        text: "New (" + root.newResults + ")"
        selected: root.newOnly
        iconName: root.newOnly ? "check" : "fiber_new"
        onClicked: root.newOnlyToggled()
    }
    DecisionFilter {
        objectName: "decisionFilter"
        Layout.rightMargin: 16
        value: root.decisionFilter
        onChosen: value => root.decisionChosen(value)
    }
}
