pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillory

// One chart of the overview in a card: its heading, the chart, and the same numbers as a
// table that "Show table" puts in the chart's place, for reading them out or copying.
AppCard {
    id: root

    required property string heading
    // [{label, papers}] or [{label, value}], what the table lists.
    required property var entries
    // The chart itself.
    default property alias chart: chartArea.data
    property bool showTable: false

    Layout.fillWidth: true
    implicitHeight: column.implicitHeight + 32

    ColumnLayout {
        id: column
        anchors.fill: parent
        spacing: 12
        RowLayout {
            Layout.fillWidth: true
            Text {
                Layout.fillWidth: true
                text: root.heading
                color: Theme.text
                font.pixelSize: 16
                font.weight: Font.DemiBold
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            TextLink {
                objectName: "tableToggle_" + root.heading
                visible: root.entries.length > 0
                text: root.showTable ? "Show chart" : "Show table"
                onClicked: root.showTable = !root.showTable
            }
        }
        Text {
            visible: root.entries.length === 0
            text: "Nothing to show"
            color: Theme.mutedText
            font.pixelSize: 13
        }
        Item {
            id: chartArea
            Layout.fillWidth: true
            visible: !root.showTable && root.entries.length > 0
            implicitHeight: childrenRect.height
        }
        ColumnLayout {
            objectName: "table_" + root.heading
            Layout.fillWidth: true
            visible: root.showTable
            spacing: 0
            Accessible.role: Accessible.Table
            Accessible.name: root.heading
            Repeater {
                model: root.showTable ? root.entries : []
                delegate: Rectangle {
                    id: row
                    required property var modelData
                    required property int index
                    readonly property string valueText: row.modelData.papers !== undefined
                                                        ? String(row.modelData.papers) : row.modelData.value
                    Layout.fillWidth: true
                    implicitHeight: 32
                    color: row.activeFocus ? Theme.tint(Theme.primary, 0.12)
                                           : row.index % 2 ? "transparent" : Theme.tint(Theme.text, 0.04)
                    activeFocusOnTab: true
                    Accessible.role: Accessible.Row
                    Accessible.name: row.modelData.label + ": " + row.valueText
                    RowLayout {
                        anchors.fill: parent
                        anchors.leftMargin: 8
                        anchors.rightMargin: 8
                        Text {
                            Layout.fillWidth: true
                            text: row.modelData.label
                            color: Theme.text
                            font.pixelSize: 13
                            elide: Text.ElideRight
                        }
                        Text {
                            objectName: "tableValue"
                            text: row.valueText
                            color: Theme.text
                            font.pixelSize: 13
                            font.weight: Font.DemiBold
                        }
                    }
                }
            }
        }
    }
}
