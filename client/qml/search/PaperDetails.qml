import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillory

// What the detail sheet says of one paper: title, authors, its facts, abstract and DOI,
// and the buttons that open it.
ColumnLayout {
    id: root

    // One paper's roles by name, as PaperSortFilterModel.get gives them.
    property var paper: ({})
    readonly property string doi: root.paper.doi ? root.paper.doi : ""
    readonly property string venue: root.paper.venue ? root.paper.venue : ""
    readonly property string abstractText: root.paper.abstract ? root.paper.abstract : ""
    // A copy is under way.
    property bool copying: false
    // Papers from a service that does not number them cannot be named to be copied.
    readonly property bool copyable: root.paper.paperId !== undefined && root.paper.paperId !== null

    // A snowball from this paper is being started.
    property bool snowballing: false

    signal copyAsked(int format)
    // "backward" for its references, "forward" for the papers citing it.
    signal snowballAsked(string direction)

    spacing: 8

    Text {
        objectName: "sheetTitle"
        Layout.fillWidth: true
        text: root.paper.title ? root.paper.title : ""
        color: Theme.text
        font.pixelSize: 22
        font.weight: Font.Bold
        wrapMode: Text.Wrap
    }
    SheetSectionLabel {
        visible: authorsText.visible
        text: "Authors"
    }
    Text {
        id: authorsText
        objectName: "sheetAuthors"
        Layout.fillWidth: true
        visible: text.length > 0
        text: root.paper.authors ? root.paper.authors : ""
        Accessible.role: Accessible.StaticText
        Accessible.name: authorsText.text
        color: Theme.text
        font.pixelSize: 14
        wrapMode: Text.Wrap
    }
    Flow {
        Layout.fillWidth: true
        Layout.topMargin: 8
        spacing: 12
        DetailChip { iconName: "calendar_today"; text: root.paper.year ? root.paper.year : "" }
        DetailChip {
            objectName: "sheetCitations"
            iconName: "format_quote"
            text: (root.paper.citations !== undefined ? root.paper.citations : "") + " citations"
        }
        DetailChip { iconName: "source"; text: root.paper.source ? root.paper.source : "" }
        DetailChip {
            objectName: "sheetVenue"
            visible: root.venue.length > 0
            iconName: "menu_book"
            text: root.venue
        }
    }
    SheetSectionLabel {
        visible: abstractBody.visible
        text: "Abstract"
    }
    Text {
        id: abstractBody
        objectName: "sheetAbstract"
        Layout.fillWidth: true
        visible: root.abstractText.length > 0 && root.abstractText !== "N/A"
        text: root.abstractText
        Accessible.role: Accessible.StaticText
        Accessible.name: abstractBody.text
        color: Theme.text
        font.pixelSize: 14
        lineHeight: 1.25
        wrapMode: Text.Wrap
    }
    SheetSectionLabel {
        visible: root.doi.length > 0
        text: "DOI"
    }
    AbstractButton {
        objectName: "sheetDoi"
        Layout.fillWidth: true
        visible: root.doi.length > 0
        Accessible.name: "DOI " + root.doi
        Accessible.role: Accessible.Link
        onClicked: LinkOpener.openUrl(LinkOpener.doiAddress(root.doi))
        contentItem: Text {
            text: root.doi
            color: Theme.primaryText
            font.pixelSize: 14
            font.underline: true
            wrapMode: Text.WrapAnywhere
        }
        HoverHandler { cursorShape: Qt.PointingHandCursor }
    }
    RowLayout {
        Layout.fillWidth: true
        Layout.topMargin: 16
        spacing: 12
        SheetButton {
            objectName: "viewPaperButton"
            text: "View Paper"
            iconName: "open_in_new"
            enabled: (root.paper.url ? root.paper.url : "").length > 0
            onClicked: LinkOpener.openUrl(root.paper.url)
        }
        SheetButton {
            objectName: "viewPdfButton"
            visible: root.paper.hasPdf === true
            text: "View PDF"
            iconName: "picture_as_pdf"
            outlined: true
            // The PDF's own location, when it is a web address; a file
            // kept on the service's side has nothing to open here.
            onClicked: LinkOpener.openUrl(root.paper.pdfPath ? root.paper.pdfPath : "")
        }
    }
    RowLayout {
        Layout.fillWidth: true
        spacing: 12
        SheetButton {
            objectName: "copyBibtexButton"
            text: "Copy BibTeX"
            iconName: "content_copy"
            outlined: true
            enabled: root.copyable && !root.copying
            onClicked: root.copyAsked(PaperExport.BibTeX)
        }
        SheetButton {
            objectName: "copyRisButton"
            text: "Copy RIS"
            iconName: "content_copy"
            outlined: true
            enabled: root.copyable && !root.copying
            onClicked: root.copyAsked(PaperExport.Ris)
        }
    }
    RowLayout {
        Layout.fillWidth: true
        spacing: 12
        SheetButton {
            objectName: "referencesButton"
            text: "References"
            iconName: "account_tree"
            outlined: true
            enabled: root.copyable && !root.snowballing
            onClicked: root.snowballAsked("backward")
        }
        SheetButton {
            objectName: "citedByButton"
            text: "Cited by"
            iconName: "format_quote"
            outlined: true
            enabled: root.copyable && !root.snowballing
            onClicked: root.snowballAsked("forward")
        }
    }
}
