pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillory

// A search's papers at a glance, over the results screen: per year, per source and per
// exact set of sources, the leading venues and authors, and the spread of citations, each
// with its numbers as a table. Choosing a source's bar shows its papers in the list.
Popup {
    id: root

    required property var search

    // A source's bar was chosen; the dialog closes.
    signal sourceChosen(string name)

    parent: Overlay.overlay
    modal: true
    x: 0
    y: 0
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    padding: 0
    focus: true
    closePolicy: Popup.CloseOnEscape
    onOpened: loader.load(root.search.id)

    OverviewLoader { id: loader }

    background: Rectangle { color: Theme.window }

    contentItem: ColumnLayout {
        spacing: 0
        Accessible.role: Accessible.Dialog
        Accessible.name: "Overview"

        AppBar {
            Layout.fillWidth: true
            title: "Overview"
            subtitle: loader.isLoaded ? loader.papers + " papers" : ""
            ToolButton {
                objectName: "closeOverview"
                Accessible.name: "Close overview"
                ToolTip.visible: hovered || visualFocus
                ToolTip.text: "Close (Esc)"
                contentItem: Icon { name: "close"; color: Theme.appBarText }
                onClicked: root.close()
            }
        }

        BusyIndicator {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 48
            visible: loader.isLoading && !loader.isLoaded
            running: visible
            Accessible.name: "Loading the overview"
        }
        ErrorBox {
            objectName: "overviewError"
            Layout.fillWidth: true
            Layout.margins: 16
            visible: loader.error.length > 0
            text: loader.error
        }

        Flickable {
            id: flick
            objectName: "overviewCharts"
            FocusFollower { flickable: flick }
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: loader.isLoaded
            contentHeight: charts.implicitHeight + 32
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            ScrollBar.vertical: ScrollBar {}

            ColumnLayout {
                id: charts
                width: Math.min(flick.width - 32, 900)
                x: (flick.width - width) / 2
                y: 16
                spacing: 16

                ChartCard {
                    heading: "Papers per year"
                    entries: loader.years
                    YearColumns { entries: loader.years }
                }
                ChartCard {
                    heading: "Sources"
                    entries: loader.sources
                    BarList {
                        objectName: "sourceBars"
                        entries: loader.sources
                        choosable: true
                        onChosen: entry => {
                            root.sourceChosen(entry.label)
                            root.close()
                        }
                    }
                }
                ChartCard {
                    heading: "Found by"
                    entries: loader.combinations
                    BarList { entries: loader.combinations }
                }
                ChartCard {
                    heading: "Top venues"
                    entries: loader.venues
                    BarList { entries: loader.venues }
                }
                ChartCard {
                    heading: "Top authors"
                    entries: loader.authors
                    BarList { entries: loader.authors }
                }
                ChartCard {
                    heading: "Citations"
                    entries: loader.citations.concat([{ label: "Without a count", value: String(loader.citationsMissing) }])
                    Column {
                        width: parent ? parent.width : 0
                        CitationSpread {
                            id: spread
                            entries: loader.citations
                        }
                        Text {
                            visible: !spread.drawn
                            text: "No paper has a citation count"
                            color: Theme.mutedText
                            font.pixelSize: 13
                        }
                    }
                }
                Text {
                    objectName: "openAccessLine"
                    Layout.fillWidth: true
                    text: loader.openAccess + " of " + loader.papers + " papers have a PDF"
                    color: Theme.text
                    font.pixelSize: 14
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }
    }
}
