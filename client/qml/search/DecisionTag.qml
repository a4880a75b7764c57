import QtQuick
import Quillory

// A paper's screening decision as a small tag: included in green, excluded in red (with
// its reason), maybe in amber; nothing when undecided.
MetaChip {
    id: root

    // "include", "exclude", "maybe" or "".
    property string decision
    property string reason

    visible: root.decision.length > 0
    iconName: root.decision === "include" ? "check_circle" : root.decision === "exclude" ? "cancel" : "help_outline"
    text: SearchTexts.decisionText(root.decision) + (root.reason.length > 0 ? ": " + root.reason : "")
    tint: root.decision === "include" ? Theme.success : root.decision === "exclude" ? Theme.error : Theme.warning
    ink: root.decision === "include" ? Theme.successText : root.decision === "exclude" ? Theme.errorText
                                                                                    : Theme.warningText
}
