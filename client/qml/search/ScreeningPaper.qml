pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillory

// The paper being screened, whole: its title, authors, year, venue and source, its
// decision if it has one, and its abstract, which scrolls with Page Up and Page Down. It
// takes the keyboard focus, so a screen reader reads the paper as it changes.
FocusScope {
    id: root

    // Every role of the paper (see PaperListModel), or an empty object.
    property var paper: ({})
    // Its decision is not saved yet: the save failed.
    property bool unsaved: false

    readonly property string decision: root.paper.decision ?? ""

    Keys.onPressed: event => {
        if (event.key === Qt.Key_PageDown || event.key === Qt.Key_PageUp) {
            const step = (event.key === Qt.Key_PageDown ? 1 : -1) * flick.height * 0.9
            flick.contentY = Math.max(0, Math.min(flick.contentHeight - flick.height, flick.contentY + step))
            event.accepted = true
        }
    }

    Flickable {
        id: flick
        objectName: "screeningAbstract"
        anchors.fill: parent
        contentHeight: reading.height + 16
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}

        // The paper as one item: its name is what a screen reader says when it comes.
        Item {
            id: reading
            focus: true
            x: 0
            width: flick.width
            height: column.implicitHeight + 56
            Accessible.role: Accessible.Document
            Accessible.name: (root.paper.title ?? "") + (root.decision ? ", " + SearchTexts.decisionText(root.decision) : "")
            Accessible.description: [root.paper.authors ?? "", root.paper.year ?? "", root.paper.venue ?? "",
                                     root.paper.abstract ?? ""].filter(t => t && t.length > 0).join(". ")

            Rectangle {
                x: column.x - 24
                y: column.y - 20
                width: column.width + 48
                height: column.implicitHeight + 40
                radius: 16
                color: Theme.card
                border.color: Theme.cardOutline
                border.width: 1
            }

            ColumnLayout {
                id: column
                x: Math.max(40, (parent.width - width) / 2)
                y: 36
                width: Math.min(parent.width - 80, 780)
                spacing: 10

                Text {
                    objectName: "screeningTitle"
                    Layout.fillWidth: true
                    text: root.paper.title ?? ""
                    color: Theme.text
                    font.pixelSize: 20
                    font.weight: Font.DemiBold
                    wrapMode: Text.Wrap
                }
                Text {
                    objectName: "screeningAuthors"
                    Layout.fillWidth: true
                    visible: text.length > 0
                    text: root.paper.authors ?? ""
                    color: Theme.mutedText
                    font.pixelSize: 14
                    wrapMode: Text.Wrap
                }
                Flow {
                    Layout.fillWidth: true
                    spacing: 8
                    MetaChip { iconName: "calendar_today"; text: root.paper.year ?? "" }
                    MetaChip {
                        objectName: "screeningVenue"
                        visible: (root.paper.venue ?? "").length > 0
                        iconName: "menu_book"
                        text: root.paper.venue ?? ""
                    }
                    MetaChip { iconName: "source"; text: root.paper.source ?? "" }
                    DecisionTag {
                        objectName: "screeningDecision"
                        decision: root.decision
                        reason: root.paper.decisionReason ?? ""
                    }
                    MetaChip {
                        objectName: "screeningUnsaved"
                        visible: root.unsaved
                        iconName: "sync_problem"
                        text: "Not saved"
                        tint: Theme.error
                        ink: Theme.errorText
                    }
                }
                Text {
                    objectName: "screeningAbstractText"
                    Layout.fillWidth: true
                    Layout.topMargin: 6
                    text: (root.paper.abstract ?? "").length > 0 ? root.paper.abstract : "No abstract available."
                    color: (root.paper.abstract ?? "").length > 0 ? Theme.text : Theme.mutedText
                    font.pixelSize: 15
                    lineHeight: 1.25
                    wrapMode: Text.Wrap
                }
            }
        }
    }

    // A new paper starts at its top; a change of the same paper's decision keeps its place.
    readonly property var paperId: root.paper.paperId ?? null
    onPaperIdChanged: flick.contentY = 0
}
