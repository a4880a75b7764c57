pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Quillory

// The four orders of the results, the current one checked.
Menu {
    id: root

    property int sortKey

    signal chosen(int key)

    component SortItem: MenuItem {
        id: item
        required property int key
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

    SortItem { objectName: "sort_relevance"; text: "Relevance"; key: PaperSortFilterModel.Relevance }
    SortItem { objectName: "sort_citations"; text: "Most Cited"; key: PaperSortFilterModel.Citations }
    SortItem { objectName: "sort_year"; text: "Newest First"; key: PaperSortFilterModel.Year }
    SortItem { objectName: "sort_title"; text: "Title A-Z"; key: PaperSortFilterModel.Title }
}
