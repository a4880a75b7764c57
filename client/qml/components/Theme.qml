pragma Singleton
import QtQuick
import Quillory

// The colours of the theme in effect; screens bind to these instead of the raw tables.
// A change of appearance switches every colour at once, together with the Material
// style, so the two never disagree; a window with a ThemeFade cross-fades over it.
//
// Brand colours (primary, secondary, error, warning, info, success, neutral) are for
// fills, outlines and accents. Text and icons drawn in them take the "…Text" role,
// which keeps WCAG AA contrast on the window, cards and their tints.
QtObject {
    id: root

    // The appearance shown. It follows ThemeProvider.isDark; while a ThemeFade is
    // there, it waits for show() so that the old look can be grabbed first.
    property bool dark: ThemeProvider.isDark
    // How many windows cross-fade; they hear switchRequested() and then call show().
    property int fadeHolders: 0
    signal switchRequested()

    // Typed, so that the QML tools know every role the tables have.
    readonly property themeColors table: dark ? AppTheme.darkTheme : AppTheme.lightTheme

    readonly property color primary: table.primary
    readonly property color primaryText: table.primaryText
    // Labels on the brand fills. (A QML name may not start with "on" and a capital: it
    // would be read as a signal handler and never bound.)
    readonly property color primaryLabel: table.onPrimary
    readonly property color secondary: table.secondary
    readonly property color secondaryText: table.secondaryText
    readonly property color error: table.error
    readonly property color errorText: table.errorText
    readonly property color errorLabel: table.onError
    readonly property color warning: table.warning
    readonly property color warningText: table.warningText
    readonly property color warningLabel: table.onWarning
    readonly property color info: table.info
    readonly property color infoText: table.infoText
    readonly property color success: table.success
    readonly property color successText: table.successText
    readonly property color neutral: table.neutral
    readonly property color neutralText: table.neutralText
    readonly property color surface: table.surface
    readonly property color window: table.window
    readonly property color appBar: table.appBar
    readonly property color appBarText: table.appBarText
    readonly property color card: table.card
    readonly property color cardOutline: table.cardOutline
    readonly property color cardShadow: table.cardShadow
    readonly property color fieldFill: table.fieldFill
    readonly property color fieldOutline: table.fieldOutline
    readonly property color fieldFocus: table.fieldFocus
    readonly property color hint: table.hint
    readonly property color divider: table.divider
    readonly property color chip: table.chip
    readonly property color chipSelected: table.chipSelected
    readonly property color chipLabel: table.chipLabel
    readonly property color text: table.text
    readonly property color mutedText: table.mutedText
    readonly property color navigationBar: table.navigationBar

    // The same in both appearances.
    readonly property color brand: table.brand
    readonly property color splashBackground: table.splashBackground
    readonly property color splashText: table.splashText
    readonly property color splashMutedText: table.splashMutedText
    readonly property color snackBar: table.snackBar
    readonly property color snackAction: table.snackAction
    readonly property color deleteSwipe: table.deleteSwipe
    readonly property color deleteSwipeIcon: table.deleteSwipeIcon
    readonly property color sheetHandle: table.sheetHandle
    readonly property color scrim: table.scrim
    readonly property color sheetScrim: table.sheetScrim
    readonly property color fabShadow: table.fabShadow
    // The light veil over a pressed or hovered filled button.
    readonly property color buttonVeil: table.buttonVeil

    // The length of a change of appearance, in milliseconds.
    readonly property int animation: 200

    // Switches to the appearance ThemeProvider asks for.
    function show() {
        pending.stop()
        root.dark = ThemeProvider.isDark
    }

    // A colour at a given opacity, for tinted fills and outlines.
    function tint(base: color, opacity: real): color {
        return Qt.rgba(base.r, base.g, base.b, opacity)
    }

    // Text and icons in a search status's colour; AppTheme.statusColor is its fill.
    function statusText(status: string): color {
        return AppTheme.statusTextColor(status, root.dark)
    }

    // Black or white, whichever reads better on an opaque fill.
    function readableOn(fill: color): color {
        return AppTheme.readableOn(fill)
    }

    // A grab that never completes (a minimised window) must not hold the switch.
    property Timer pending: Timer {
        interval: 400
        onTriggered: root.show()
    }

    property Connections follower: Connections {
        target: ThemeProvider
        function onChanged() {
            if (ThemeProvider.isDark === root.dark)
                return
            if (root.fadeHolders > 0) {
                root.pending.restart()
                root.switchRequested()
            } else {
                root.show()
            }
        }
    }

    // From here on `dark` changes only through show().
    Component.onCompleted: root.dark = ThemeProvider.isDark
}
