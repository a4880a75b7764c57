import QtQuick
import QtQuick.Controls
import Quillory

// AppTextField's look for a text that may run long: it wraps and grows up to `maxLines`
// lines, then scrolls. It stays one paragraph: Enter moves on instead of breaking the
// line, and pasted line breaks become spaces.
FocusScope {
    id: root

    property alias text: input.text
    property alias field: input
    property string label
    property string hint
    property string leadingIcon
    property string errorText
    property int maxLines: 3

    signal accepted

    readonly property real lineHeight: Math.ceil(input.font.pixelSize * 1.35)
    readonly property real fieldHeight: Math.max(56, Math.min(input.implicitHeight,
                                                              input.topPadding + input.bottomPadding
                                                              + root.maxLines * root.lineHeight))

    implicitWidth: 280
    implicitHeight: frame.height + (error.visible ? error.implicitHeight + 6 : 0)
    activeFocusOnTab: false

    Rectangle {
        id: frame
        width: parent.width
        height: root.fieldHeight
        radius: 12
        color: Theme.fieldFill
        border.width: input.activeFocus ? 2 : 1
        border.color: input.activeFocus ? Theme.fieldFocus : root.errorText ? Theme.error : Theme.fieldOutline

        Icon {
            visible: root.leadingIcon.length > 0
            name: root.leadingIcon
            size: 22
            color: input.activeFocus ? Theme.primaryText : Theme.hint
            x: 14
            y: 17
        }

        Text {
            readonly property bool floated: input.activeFocus || input.text.length > 0
            text: root.label
            x: input.leftPadding
            y: floated ? 7 : (56 - height) / 2
            width: parent.width - x - 16
            elide: Text.ElideRight
            font.pixelSize: floated ? 12 : 16
            color: root.errorText && !input.activeFocus ? Theme.errorText
                 : input.activeFocus ? Theme.primaryText : Theme.hint
            Behavior on y { NumberAnimation { duration: 120 } }
            Behavior on font.pixelSize { NumberAnimation { duration: 120 } }
        }

        Flickable {
            id: flick
            anchors.fill: parent
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { policy: flick.contentHeight > flick.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }

            TextArea.flickable: TextArea {
                id: input
                focus: true
                wrapMode: TextEdit.Wrap
                topPadding: 24
                bottomPadding: 8
                leftPadding: root.leadingIcon ? 48 : 16
                rightPadding: 16
                font.pixelSize: 16
                color: Theme.text
                selectionColor: Theme.tint(Theme.primary, 0.4)
                placeholderText: activeFocus || text.length > 0 ? root.hint : ""
                placeholderTextColor: Theme.hint
                background: null
                Accessible.name: root.label
                Accessible.description: root.errorText

                Keys.onReturnPressed: event => root.accepted()
                Keys.onEnterPressed: event => root.accepted()
                // Tab leaves the field, as in every other field of a form. Shift+Tab comes
                // as Backtab from a keyboard, yet as Tab with Shift from tools that type
                // for the user; Qt Quick takes both as going back.
                Keys.onTabPressed: event => {
                    const back = (event.modifiers & Qt.ShiftModifier) !== 0
                    nextItemInFocusChain(!back).forceActiveFocus(back ? Qt.BacktabFocusReason : Qt.TabFocusReason)
                }
                Keys.onBacktabPressed: event => nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
                onTextChanged: {
                    if (/[\r\n]/.test(text)) {
                        const at = cursorPosition
                        text = text.replace(/\r\n|[\r\n]/g, " ")
                        cursorPosition = Math.min(at, text.length)
                    }
                }
            }
        }
    }

    Text {
        id: error
        visible: root.errorText.length > 0
        anchors.top: frame.bottom
        anchors.topMargin: 6
        x: 16
        width: parent.width - 32
        text: root.errorText
        color: Theme.errorText
        font.pixelSize: 12
        wrapMode: Text.Wrap
    }
}
