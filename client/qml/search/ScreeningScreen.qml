pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillory

// Screening a search's papers by title and abstract, one at a time: I includes, E
// excludes (asking a reason), M marks maybe, U or Backspace undoes, the arrows move, and
// the next undecided paper follows at once while the decision is saved. A save that
// failed is shown until it is retried; leaving with decisions not saved asks first.
Page {
    id: root
    // What a screen reader calls the screen.
    title: "Screening"

    // The search screened, a `searchModel` value.
    required property var search
    property bool isMounted: true

    readonly property bool keysOn: root.visible && !reason.opened && !prisma.opened && !leaving.opened
                                   && session.current >= 0

    background: Rectangle { color: Theme.window }
    Component.onCompleted: session.load(root.search.id)
    Component.onDestruction: isMounted = false

    ScreeningSession {
        id: session
        alsoShownIn: SearchProvider.papers
    }

    function _leave() {
        if (session.unsavedCount > 0)
            leaving.open()
        else
            Router.pop()
    }

    function _decide(decision: string) {
        if (decision === "exclude") {
            reason.ask()
        } else {
            session.decide(decision)
            paper.forceActiveFocus()
        }
    }

    header: AppBar {
        title: "Screening"
        subtitle: SearchTexts.screenedText(session.screenedCount, session.count)
        showBack: true
        onBackClicked: root._leave()
        AppBarAction {
            objectName: "prismaButton"
            Accessible.name: "PRISMA"
            tip: "PRISMA flow diagram"
            iconName: "schema"
            onClicked: prisma.open()
        }
    }

    Shortcut { sequence: "I"; enabled: root.keysOn; onActivated: root._decide("include") }
    Shortcut { sequence: "E"; enabled: root.keysOn; onActivated: root._decide("exclude") }
    Shortcut { sequence: "M"; enabled: root.keysOn; onActivated: root._decide("maybe") }
    Shortcut { sequences: ["U", "Backspace"]; enabled: root.keysOn; onActivated: session.undo() }
    Shortcut { sequences: ["Left", "Up"]; enabled: root.keysOn; onActivated: session.previous() }
    Shortcut { sequences: ["Right", "Down"]; enabled: root.keysOn; onActivated: session.next() }

    ReasonDialog {
        id: reason
        recentReasons: session.recentReasons
        onChosen: text => session.decide("exclude", text)
        onClosed: paper.forceActiveFocus()
    }

    PrismaDialog {
        id: prisma
        search: root.search
        onClosed: paper.forceActiveFocus()
    }

    Dialog {
        id: leaving
        title: "Decisions not saved"
        modal: true
        anchors.centerIn: Overlay.overlay
        width: Math.min(440, parent ? parent.width - 48 : 440)
        closePolicy: Popup.CloseOnEscape
        Label {
            objectName: "unsavedText"
            width: parent.width
            text: session.unsavedCount === 1 ? "1 decision is not saved yet. Leave without it?"
                                             : session.unsavedCount + " decisions are not saved yet. Leave without them?"
            color: Theme.text
            wrapMode: Text.Wrap
        }
        footer: Row {
            layoutDirection: Qt.RightToLeft
            padding: 8
            spacing: 8
            TextLink {
                objectName: "leaveUnsaved"
                text: "Leave"
                onClicked: {
                    session.discardUnsaved()
                    leaving.close()
                    Router.pop()
                }
            }
            TextLink {
                objectName: "stayAndRetry"
                text: "Retry"
                focus: true
                onClicked: {
                    session.retry()
                    leaving.close()
                }
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ProgressBar {
            objectName: "screeningProgress"
            Layout.fillWidth: true
            from: 0
            to: Math.max(1, session.count)
            value: session.screenedCount
            indeterminate: session.isLoading && session.count === 0
            Accessible.name: SearchTexts.screenedText(session.screenedCount, session.count)
        }

        ErrorBox {
            objectName: "screeningLoadError"
            Layout.fillWidth: true
            Layout.margins: 16
            visible: session.error.length > 0
            text: session.error
        }

        // Failed saves stay here, with their retry, until they are saved or discarded.
        Rectangle {
            objectName: "saveFailure"
            Layout.fillWidth: true
            visible: session.failedCount > 0
            implicitHeight: failureRow.implicitHeight + 16
            color: Theme.tint(Theme.error, 0.10)
            Accessible.role: Accessible.AlertMessage
            Accessible.name: failureText.text
            RowLayout {
                id: failureRow
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 8
                Icon { name: "sync_problem"; size: 20; color: Theme.errorText }
                Text {
                    id: failureText
                    objectName: "saveFailureText"
                    Layout.fillWidth: true
                    text: (session.failedCount === 1 ? "1 decision could not be saved"
                                                     : session.failedCount + " decisions could not be saved")
                          + (session.saveError.length > 0 ? ": " + session.saveError : "")
                    color: Theme.errorText
                    wrapMode: Text.Wrap
                }
                TextLink {
                    objectName: "retrySaves"
                    text: "Retry"
                    labelColor: Theme.errorText
                    onClicked: {
                        session.retry()
                        paper.forceActiveFocus()
                    }
                }
            }
        }

        Text {
            objectName: "screeningDone"
            Layout.fillWidth: true
            Layout.topMargin: 12
            visible: session.count > 0 && session.screenedCount === session.count
            horizontalAlignment: Text.AlignHCenter
            text: "All " + session.count + " papers screened"
            color: Theme.successText
            font.pixelSize: 14
            font.weight: Font.DemiBold
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            BusyIndicator {
                anchors.centerIn: parent
                visible: session.isLoading && session.count === 0
                running: visible
                Accessible.name: "Loading papers"
            }
            EmptyView {
                anchors.centerIn: parent
                visible: !session.isLoading && session.count === 0 && session.error.length === 0
                iconName: "article"
                title: "No papers to screen"
            }
            ScreeningPaper {
                id: paper
                objectName: "screeningPaper"
                anchors.fill: parent
                visible: session.current >= 0
                focus: true
                paper: session.paper
                unsaved: session.currentUnsaved
            }
        }

        Text {
            objectName: "screeningPosition"
            Layout.fillWidth: true
            Layout.bottomMargin: 4
            visible: session.current >= 0
            horizontalAlignment: Text.AlignHCenter
            text: "Paper " + (session.current + 1) + " of " + session.count
            color: Theme.mutedText
            font.pixelSize: 12
        }

        ScreeningControls {
            Layout.fillWidth: true
            hasPaper: session.current >= 0
            canUndo: session.canUndo
            onDecided: decision => root._decide(decision)
            onUndoAsked: {
                session.undo()
                paper.forceActiveFocus()
            }
            onPreviousAsked: session.previous()
            onNextAsked: session.next()
        }
    }
}
