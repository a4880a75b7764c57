import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillory

// The three advanced filters behind a toggle. Closing the section only hides the
// fields: their texts stay and are still sent. "Min Citations" starts empty at each
// opening, while the minimum read from it last stays.
FormCard {
    id: root

    property bool open: false
    property alias authorFilter: author.text
    property alias excludeKeywords: exclude.text
    // The number read from "Min Citations", or null.
    property var minCitations: null
    property bool clearingMinimum: false

    onOpenChanged: {
        if (!open)
            return
        clearingMinimum = true
        minimum.text = ""
        clearingMinimum = false
    }

    ItemDelegate {
        id: toggle
        objectName: "advancedToggle"
        Layout.fillWidth: true
        Layout.margins: -8
        padding: 8
        Accessible.name: "Advanced Filters"
        Accessible.role: Accessible.Button
        Accessible.checkable: true
        Accessible.checked: root.open
        onClicked: root.open = !root.open
        contentItem: RowLayout {
            spacing: 12
            Icon { name: "tune"; color: Theme.primaryText }
            Text {
                Layout.fillWidth: true
                text: "Advanced Filters"
                color: Theme.text
                font.pixelSize: 16
                font.weight: Font.Bold
            }
            Icon { name: root.open ? "expand_less" : "expand_more"; color: Theme.mutedText }
        }
    }
    AppTextField {
        id: author
        objectName: "authorFilterField"
        Layout.fillWidth: true
        visible: root.open
        label: "Author Filter"
        hint: "Filter by specific author name"
        leadingIcon: "person_outline"
        onAccepted: minimum.field.forceActiveFocus()
    }
    AppTextField {
        id: minimum
        objectName: "minCitationsField"
        Layout.fillWidth: true
        visible: root.open
        label: "Min Citations"
        hint: "Minimum citation count"
        leadingIcon: "format_quote"
        inputMethodHints: Qt.ImhFormattedNumbersOnly
        onTextChanged: {
            if (!root.clearingMinimum)
                root.minCitations = SearchTexts.minCitations(minimum.text)
        }
        onAccepted: exclude.field.forceActiveFocus()
    }
    AppTextField {
        id: exclude
        objectName: "excludeKeywordsField"
        Layout.fillWidth: true
        visible: root.open
        label: "Exclude Keywords"
        hint: "Words to exclude, comma-separated"
        leadingIcon: "block"
    }
}
