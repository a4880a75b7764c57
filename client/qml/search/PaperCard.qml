import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillory

// One shown paper: its place in the shown list, title, authors, and the year,
// citations (amber above 100), source and PDF tags. A tap or Enter opens its details;
// a long press or Space picks it (`picked`), and in selection mode a check box takes
// the place of its position.
AbstractButton {
    id: root

    required property int index
    required property string title
    required property string authors
    required property string year
    required property string citations
    required property real citationCount
    required property string source
    required property bool hasPdf
    // How a snowball's paper is linked to the seeds ("Cited by 7 of your papers"), or "".
    property string seedLinks: ""
    // The screening decision ("include", "exclude", "maybe" or "") and its reason.
    property string decision: ""
    property string decisionReason: ""
    // Added by a re-run of the search and not seen yet.
    property bool isNew: false
    property bool selecting: false
    property bool selected: false
    // Enter opens the paper while Space picks it, so Enter is not made a Space here.
    readonly property bool handlesEnter: true

    signal picked()

    padding: 16
    onPressAndHold: root.picked()
    Keys.onSpacePressed: event => {
        event.accepted = true
        if (!event.isAutoRepeat)
            root.picked()
    }
    Keys.onReturnPressed: root.clicked()
    Keys.onEnterPressed: root.clicked()
    Accessible.role: root.selecting ? Accessible.CheckBox : Accessible.Button
    Accessible.checkable: root.selecting
    Accessible.checked: root.selected
    // A screen reader toggles a check box rather than pressing it: in selection mode that picks.
    Accessible.onToggleAction: root.clicked()
    Accessible.name: root.title
    Accessible.description: [root.isNew ? "New" : "", SearchTexts.decisionText(root.decision), root.seedLinks, root.authors, root.year, root.citations + " citations", root.source]
                            .filter(t => t.length > 0).join(", ")

    background: CardBackground {
        control: root
    }

    contentItem: ColumnLayout {
        spacing: 8
        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            Icon {
                objectName: "paperCheck"
                Layout.alignment: Qt.AlignTop
                visible: root.selecting
                name: root.selected ? "check_box" : "check_box_outline_blank"
                color: root.selected ? Theme.primaryText : Theme.mutedText
            }
            Rectangle {
                Layout.alignment: Qt.AlignTop
                visible: !root.selecting
                implicitWidth: 28
                implicitHeight: 28
                radius: 14
                color: Theme.tint(Theme.primary, 0.10)
                Text {
                    objectName: "paperPosition"
                    anchors.centerIn: parent
                    text: root.index + 1
                    color: Theme.primaryText
                    font.pixelSize: 11
                    font.weight: Font.Bold
                }
            }
            Text {
                objectName: "paperTitle"
                Layout.fillWidth: true
                text: root.title
                color: Theme.text
                font.pixelSize: 15
                font.weight: Font.DemiBold
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
            }
        }
        Text {
            objectName: "seedLinks"
            Layout.fillWidth: true
            visible: root.seedLinks.length > 0
            text: root.seedLinks
            color: Theme.primaryText
            font.pixelSize: 12
            font.weight: Font.DemiBold
            elide: Text.ElideRight
        }
        Text {
            Layout.fillWidth: true
            visible: root.authors.length > 0
            text: root.authors
            color: Theme.mutedText
            font.pixelSize: 12
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Flow {
            Layout.fillWidth: true
            spacing: 8
            // Flow has one spacing; lines 4 apart come from the chips' own margins.
            MetaChip { iconName: "calendar_today"; text: root.year }
            MetaChip {
                objectName: "citationsChip"
                iconName: "format_quote"
                text: root.citations
                tint: root.citationCount > 100 ? Theme.warning : "transparent"
                ink: Theme.warningText
            }
            MetaChip { iconName: "source"; text: root.source }
            MetaChip {
                objectName: "newTag"
                visible: root.isNew
                iconName: "fiber_new"
                text: "New"
                tint: Theme.info
                ink: Theme.infoText
            }
            DecisionTag {
                objectName: "decisionTag"
                decision: root.decision
                reason: root.decisionReason
            }
            MetaChip {
                visible: root.hasPdf
                iconName: "picture_as_pdf"
                text: "PDF"
                tint: Theme.success
                ink: Theme.successText
            }
        }
    }
}
