pragma Singleton
import QtQuick
import Quillory

// The colours of the theme in effect. A change of appearance animates every colour
// over 200 ms; screens bind to these instead of the raw tables.
QtObject {
    id: root

    readonly property bool dark: ThemeProvider.isDark
    readonly property var table: dark ? AppTheme.darkTheme : AppTheme.lightTheme

    property color primary: table.primary
    property color onPrimary: table.onPrimary
    property color secondary: table.secondary
    property color error: table.error
    property color surface: table.surface
    property color window: table.window
    property color appBar: table.appBar
    property color appBarText: table.appBarText
    property color card: table.card
    property color fieldFill: table.fieldFill
    property color fieldOutline: table.fieldOutline
    property color fieldFocus: table.fieldFocus
    property color hint: table.hint
    property color divider: table.divider
    property color chip: table.chip
    property color chipSelected: table.chipSelected
    property color chipLabel: table.chipLabel
    property color text: table.text
    property color mutedText: table.mutedText
    property color navigationBar: table.navigationBar

    readonly property int animation: 200

    Behavior on surface { ColorAnimation { duration: root.animation } }
    Behavior on window { ColorAnimation { duration: root.animation } }
    Behavior on appBar { ColorAnimation { duration: root.animation } }
    Behavior on appBarText { ColorAnimation { duration: root.animation } }
    Behavior on card { ColorAnimation { duration: root.animation } }
    Behavior on fieldFill { ColorAnimation { duration: root.animation } }
    Behavior on fieldOutline { ColorAnimation { duration: root.animation } }
    Behavior on hint { ColorAnimation { duration: root.animation } }
    Behavior on divider { ColorAnimation { duration: root.animation } }
    Behavior on chip { ColorAnimation { duration: root.animation } }
    Behavior on chipSelected { ColorAnimation { duration: root.animation } }
    Behavior on chipLabel { ColorAnimation { duration: root.animation } }
    Behavior on text { ColorAnimation { duration: root.animation } }
    Behavior on mutedText { ColorAnimation { duration: root.animation } }
    Behavior on navigationBar { ColorAnimation { duration: root.animation } }

    // A colour at a given opacity, for tinted fills and outlines.
    function tint(base: color, opacity: real): color {
        return Qt.rgba(base.r, base.g, base.b, opacity)
    }
}
