pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Quillory

// A chip that narrows the papers to one screening decision, or to those still undecided;
// a tap opens the choices, the current one checked.
AppChip {
    id: root

    // "all", "undecided", "include", "exclude" or "maybe".
    property string value: "all"

    signal chosen(string value)

    readonly property var choices: [
        { value: "all", label: "All decisions" },
        { value: "undecided", label: "Undecided" },
        { value: "include", label: "Included" },
        { value: "exclude", label: "Excluded" },
        { value: "maybe", label: "Maybe" },
    ]

    text: root.choices.find(c => c.value === root.value).label
    selected: root.value !== "all"
    iconName: "filter_list"
    Accessible.name: "Decision filter: " + root.text
    Accessible.role: Accessible.ButtonMenu
    onClicked: menu.popup(root, 0, root.height)

    Menu {
        id: menu
        Repeater {
            model: root.choices
            delegate: MenuItem {
                id: item
                required property var modelData
                objectName: "decision_" + modelData.value
                text: modelData.label
                Accessible.name: item.text
                Accessible.checkable: true
                Accessible.checked: item.modelData.value === root.value
                contentItem: Row {
                    spacing: 12
                    Icon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: item.modelData.value === root.value ? "check" : ""
                        size: 18
                        color: Theme.primary
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: item.text
                        color: Theme.text
                        font.pixelSize: 14
                    }
                }
                onTriggered: root.chosen(item.modelData.value)
            }
        }
    }
}
