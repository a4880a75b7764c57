#include "screens/keyboard_activation.h"

#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

namespace {

bool isButton(const QObject *object)
{
    // The button class is private to Qt Quick, so it is matched by name; inherits() covers the
    // types derived from it.
    return object && object->inherits("QQuickAbstractButton");
}

// What QML's Accessible attached object is made of; its class is private to Qt Quick.
constexpr const char *accessibleAttachedClass = "QQuickAccessibleAttached";
constexpr const char *pressOffered = "quilloryPressOffered";

// A button that gives Enter and Space meanings of their own (a card that Enter opens and
// Space picks) says so with a `handlesEnter` property.
bool handlesEnter(const QObject *item)
{
    return item->property("handlesEnter").toBool();
}

// What a press means: Space, or Enter for a button that handles Enter itself.
void sendPress(QQuickItem *item)
{
    const bool enter = handlesEnter(item);
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent press(type, enter ? Qt::Key_Return : Qt::Key_Space, Qt::NoModifier,
                        enter ? QStringLiteral("\r") : QStringLiteral(" "));
        QCoreApplication::sendEvent(item, &press);
    }
}

} // namespace

void KeyboardActivation::install()
{
    // The application owns the filter. The guarded pointer clears when the application goes, so a
    // later one in the same process gets its own filter.
    static QPointer<KeyboardActivation> filter;
    if (filter || !qApp)
        return;
    filter = new KeyboardActivation(qApp);
    qApp->installEventFilter(filter);
}

bool KeyboardActivation::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::ChildAdded && isButton(watched)) {
        // The new child is still being made; what it is shows once it is complete.
        QMetaObject::invokeMethod(
            this,
            [this, button = QPointer<QObject>(watched)] {
                if (button)
                    offerPress(button);
            },
            Qt::QueuedConnection);
        return false;
    }
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return false;
    if (key->modifiers() & ~Qt::KeypadModifier)
        return false;
    // Key events reach the window first, then the focused item: answer only once, for
    // the item itself.
    auto *item = qobject_cast<QQuickItem *>(watched);
    if (!item || !isButton(item) || !item->window() || item->window()->activeFocusItem() != item
        || handlesEnter(item))
        return false;
    QKeyEvent space(type, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), key->isAutoRepeat());
    QCoreApplication::sendEvent(item, &space);
    return true;
}

void KeyboardActivation::offerPress(QObject *button)
{
    for (QObject *child : button->children()) {
        // A button is scanned again for each child it gains; the mark keeps a child from being
        // connected twice, which would make one press act twice.
        if (qstrcmp(child->metaObject()->className(), accessibleAttachedClass) != 0
            || child->property(pressOffered).toBool())
            continue;
        child->setProperty(pressOffered, true);
        // Once its press signal has a receiver, Qt hands the action to the attached
        // object instead of dropping it.
        connect(child, SIGNAL(pressAction()), this, SLOT(pressFromAccessibility()));
    }
}

void KeyboardActivation::pressFromAccessibility()
{
    auto *item = qobject_cast<QQuickItem *>(sender() ? sender()->parent() : nullptr);
    if (item && item->isEnabled() && item->isVisible())
        sendPress(item);
}

void TabChain::keepLast(QQuickItem *item)
{
    QQuickItem *parent = item ? item->parentItem() : nullptr;
    if (!parent)
        return;
    const QList<QQuickItem *> siblings = parent->childItems();
    // Children made as footer, row 1, row 2 become row 1, row 2, footer.
    if (!siblings.isEmpty() && siblings.constLast() != item)
        item->stackAfter(siblings.constLast());
}

KeyboardFocus::KeyboardFocus(QObject *parent)
    : QObject(parent)
{
    if (qApp)
        qApp->installEventFilter(this);
}

bool KeyboardFocus::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::Shortcut: m_keyboardLast = true; break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
    case QEvent::Wheel: m_keyboardLast = false; break;
    case QEvent::FocusIn: {
        auto *item = qobject_cast<QQuickItem *>(watched);
        if (!item)
            break;
        switch (static_cast<QFocusEvent *>(event)->reason()) {
        case Qt::TabFocusReason:
        case Qt::BacktabFocusReason:
        case Qt::ShortcutFocusReason: emit moved(item); break;
        case Qt::MouseFocusReason:
        case Qt::ActiveWindowFocusReason: break;
        default:
            // Enter that moves to the next field arrives here: its key press set the flag before
            // the focus changed.
            if (m_keyboardLast)
                emit moved(item);
        }
        break;
    }
    default: break;
    }
    return false;
}
