pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Quillory

// The four orders of the results, the current one checked.
Menu {
    id: root

    property string sortKey

    signal chosen(string key)

    component SortItem: MenuItem {
        id: item
        required property string key
        objectName: "sort_" + key
        Accessible.name: item.text
        Accessible.checkable: true
        Accessible.checked: item.key === root.sortKey
        contentItem: Row {
            spacing: 12
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: item.key === root.sortKey ? "check" : ""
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
        onTriggered: root.chosen(item.key)
    }

    SortItem { text: "Relevance"; key: "relevance" }
    SortItem { text: "Most Cited"; key: "citations" }
    SortItem { text: "Newest First"; key: "year" }
    SortItem { text: "Title A-Z"; key: "title" }
}
