import QtQuick
import QtQuick.Controls
import Quillory

// "Are you sure?" before a search is deleted. Anything but "Delete" answers no.
Dialog {
    id: root

    // The search to delete, taken when the dialog opens.
    property int searchId: -1
    property bool confirmedDelete: false

    signal answered(bool yes)

    title: "Delete Search"
    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(440, parent ? parent.width - 48 : 440)
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    Label {
        width: parent.width
        text: "Are you sure you want to delete this search and all its results?"
        color: Theme.text
        wrapMode: Text.Wrap
    }

    footer: Row {
        layoutDirection: Qt.RightToLeft
        padding: 8
        spacing: 8
        // Right to left: "Cancel" stands before "Delete".
        TextLink {
            objectName: "confirmDelete"
            text: "Delete"
            labelColor: Theme.errorText
            onClicked: {
                root.confirmedDelete = true
                root.close()
            }
        }
        TextLink {
            objectName: "cancelDelete"
            text: "Cancel"
            focus: true
            onClicked: root.close()
        }
    }
    onClosed: root.answered(root.confirmedDelete)
}
