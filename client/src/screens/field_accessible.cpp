/*
 * Describes a labelled text input to the platform's accessibility layer and carries out the edits
 * and focus requests that come back. The factory makes one object for a matching item, and Qt then
 * calls its methods, which read the item's live QML properties by name and keep no copy. Text
 * leaves through readableText(), which masks it while hidesText() holds; edits enter through
 * replaceText(), which also serves insertion and deletion.
 */
#include "screens/field_accessible.h"

#include <QQuickWindow>

namespace {

// TextInput.EchoMode: Normal, NoEcho, Password, PasswordEchoOnEdit.
constexpr int normalEcho = 0;

// Qt asks with the object's own class name first and then with those of its bases. Only the first
// is answered, and a null result leaves the object to the other factories.
QAccessibleInterface *fieldFactory(const QString &key, QObject *object)
{
    if (!object || key != QLatin1String(object->metaObject()->className()))
        return nullptr;
    // The first test makes the cast below valid, since a QQuickTextInput is a QQuickItem; the
    // second leaves out inputs that declare no label.
    if (!object->inherits("QQuickTextInput") || object->metaObject()->indexOfProperty("accessibleLabel") < 0)
        return nullptr;
    return new FieldAccessible(static_cast<QQuickItem *>(object));
}

} // namespace

FieldAccessible::FieldAccessible(QQuickItem *item)
    : QAccessibleObject(item)
{ }

void FieldAccessible::install()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(fieldFactory);
}

QQuickItem *FieldAccessible::item() const
{
    // QAccessibleObject holds its object through a guarded pointer, so this turns null once the
    // item is destroyed, while a client may still hold the interface.
    return static_cast<QQuickItem *>(object());
}

bool FieldAccessible::hidesText() const
{
    // A field on its way out hides nothing more, but shows nothing either.
    if (!item())
        return true;
    // Any mode but Normal hides the text, so PasswordEchoOnEdit stays masked here even while the
    // field shows what is being typed.
    return item()->property("echoMode").toInt() != normalEcho;
}

QString FieldAccessible::readableText() const
{
    if (!item())
        return {};
    const QString text = item()->property("text").toString();
    if (!hidesText())
        return text;
    const QString mask = item()->property("passwordCharacter").toString();
    // One mask character stands for each character of the text, so "abc" gives three bullets and
    // offsets mean the same in both. Only the first character of passwordCharacter is used.
    return QString(text.size(), mask.isEmpty() ? QChar(u'\u2022') : mask.at(0));
}

QAccessibleInterface *FieldAccessible::parent() const
{
    if (!item())
        return nullptr;
    // The nearest ancestor the platform lists: the window's content item is shown as
    // the window itself.
    QQuickItem *parent = item()->parentItem();
    if (!parent)
        return nullptr;
    if (QQuickWindow *w = item()->window(); w && parent == w->contentItem())
        return QAccessible::queryAccessibleInterface(w);
    return QAccessible::queryAccessibleInterface(parent);
}

QAccessibleInterface *FieldAccessible::child(int) const
{
    return nullptr;
}

int FieldAccessible::childCount() const
{
    return 0;
}

int FieldAccessible::indexOfChild(const QAccessibleInterface *) const
{
    return -1;
}

QWindow *FieldAccessible::window() const
{
    return item() ? item()->window() : nullptr;
}

QRect FieldAccessible::rect() const
{
    if (!item() || !item()->window() || !item()->isVisible())
        return {};
    // Clients expect screen coordinates, hence the mapping to global; fractions of the size are
    // cut, so a width of 120.7 gives 120.
    const QPointF topLeft = item()->mapToGlobal(QPointF(0, 0));
    return QRect(topLeft.toPoint(), QSize(int(item()->width()), int(item()->height())));
}

QString FieldAccessible::text(QAccessible::Text type) const
{
    if (!item())
        return {};
    switch (type) {
    case QAccessible::Name: return item()->property("accessibleLabel").toString();
    case QAccessible::Description: return item()->property("accessibleHint").toString();
    case QAccessible::Value: return readableText();
    default: return {};
    }
}

QAccessible::Role FieldAccessible::role() const
{
    return QAccessible::EditableText;
}

QAccessible::State FieldAccessible::state() const
{
    QAccessible::State state;
    if (!item()) {
        // Tells the client that the item behind this interface is gone.
        state.invalid = true;
        return state;
    }
    const bool enabled = item()->isEnabled();
    state.focusable = enabled;
    state.focused = item()->hasActiveFocus();
    state.disabled = !enabled;
    state.invisible = !item()->isVisible();
    // A disabled field counts as read-only, which matches writable(): what is announced as
    // editable is what replaceText() accepts.
    state.readOnly = item()->property("readOnly").toBool() || !enabled;
    state.editable = !state.readOnly;
    state.passwordEdit = hidesText();
    state.selectableText = true;
    return state;
}

void *FieldAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // Each interface base has its own address within the object, so the cast must come before the
    // conversion to void*; a bare `this` would point the caller at the wrong base.
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    if (type == QAccessible::EditableTextInterface)
        return static_cast<QAccessibleEditableTextInterface *>(this);
    if (type == QAccessible::ActionInterface)
        return static_cast<QAccessibleActionInterface *>(this);
    return nullptr;
}

void FieldAccessible::selection(int selectionIndex, int *startOffset, int *endOffset) const
{
    *startOffset = 0;
    *endOffset = 0;
    // A text input has a single selection, number 0; other indexes get the empty range 0 to 0.
    if (item() && selectionIndex == 0) {
        *startOffset = item()->property("selectionStart").toInt();
        *endOffset = item()->property("selectionEnd").toInt();
    }
}

int FieldAccessible::selectionCount() const
{
    if (!item())
        return 0;
    // With nothing selected, both ends are equal.
    return item()->property("selectionStart").toInt() != item()->property("selectionEnd").toInt() ? 1 : 0;
}

void FieldAccessible::addSelection(int startOffset, int endOffset)
{
    // As there is one selection only, adding one replaces whatever was selected.
    setSelection(0, startOffset, endOffset);
}

void FieldAccessible::removeSelection(int)
{
    QMetaObject::invokeMethod(item(), "deselect");
}

void FieldAccessible::setSelection(int, int startOffset, int endOffset)
{
    QMetaObject::invokeMethod(item(), "select", Q_ARG(int, startOffset), Q_ARG(int, endOffset));
}

int FieldAccessible::cursorPosition() const
{
    if (!item())
        return 0;
    return item()->property("cursorPosition").toInt();
}

void FieldAccessible::setCursorPosition(int position)
{
    if (item())
        item()->setProperty("cursorPosition", position);
}

QString FieldAccessible::text(int startOffset, int endOffset) const
{
    // The end is exclusive: offsets 2 and 5 give three characters, masked ones while the field
    // hides its text.
    return readableText().mid(startOffset, endOffset - startOffset);
}

int FieldAccessible::characterCount() const
{
    return int(readableText().size());
}

QRect FieldAccessible::characterRect(int) const
{
    return {};
}

int FieldAccessible::offsetAtPoint(const QPoint &) const
{
    return -1;
}

void FieldAccessible::scrollToSubstring(int, int) { }

QString FieldAccessible::attributes(int offset, int *startOffset, int *endOffset) const
{
    *startOffset = offset;
    *endOffset = offset;
    return {};
}

bool FieldAccessible::writable() const
{
    return item() && item()->isEnabled() && !item()->property("readOnly").toBool();
}

void FieldAccessible::deleteText(int startOffset, int endOffset)
{
    replaceText(startOffset, endOffset, QString());
}

void FieldAccessible::insertText(int offset, const QString &text)
{
    replaceText(offset, offset, text);
}

void FieldAccessible::replaceText(int startOffset, int endOffset, const QString &text)
{
    // An edit of a disabled, read-only or vanished field is dropped without a word to the caller.
    if (!writable())
        return;
    QString current = item()->property("text").toString();
    const int size = int(current.size());
    // Offsets out of range (AT-SPI's -1 means "to the end") are clamped, not refused.
    const int start = qBound(0, startOffset, size);
    // In a text of 5 characters, 2 to -1 becomes 2 to 5, and 4 to 2 becomes the empty range 4 to
    // 4, so the length is never negative.
    const int end = endOffset < 0 ? size : qBound(start, endOffset, size);
    if (hidesText()) {
        // Setting the whole text makes Qt announce the old and the new text in the clear to
        // every listener on the accessibility bus; an edit in place, as typing makes, tells
        // no text. The screens still hear of the change through the text's own signal.
        if (end > start)
            QMetaObject::invokeMethod(item(), "remove", Q_ARG(int, start), Q_ARG(int, end));
        // The removal comes first, so that the new text lands at start, where the old one stood.
        if (!text.isEmpty())
            QMetaObject::invokeMethod(item(), "insert", Q_ARG(int, start), Q_ARG(QString, text));
    } else {
        current.replace(start, end - start, text);
        // Through the property, so that the screens hear of the change as they do of typing.
        item()->setProperty("text", current);
    }
    // Leaves the cursor behind the new text, as typing would: "abc" put in at 2 leaves it at 5.
    item()->setProperty("cursorPosition", start + int(text.size()));
}

QStringList FieldAccessible::actionNames() const
{
    return item() && item()->isEnabled() ? QStringList{setFocusAction()} : QStringList{};
}

void FieldAccessible::doAction(const QString &actionName)
{
    // Also gives focus to the enclosing focus scopes, which setting the item's own focus would
    // not. The reason is neither Tab nor mouse, so KeyboardFocus judges this move by the last
    // input.
    if (item() && actionName == setFocusAction() && item()->isEnabled())
        item()->forceActiveFocus(Qt::OtherFocusReason);
}

QStringList FieldAccessible::keyBindingsForAction(const QString &) const
{
    return {};
}
