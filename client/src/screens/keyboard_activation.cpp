#include "screens/keyboard_activation.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

namespace {

bool isButton(const QObject *object)
{
    return object && object->inherits("QQuickAbstractButton");
}

} // namespace

void KeyboardActivation::install()
{
    static QPointer<KeyboardActivation> filter;
    if (filter || !qApp)
        return;
    filter = new KeyboardActivation(qApp);
    qApp->installEventFilter(filter);
}

bool KeyboardActivation::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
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
    if (!item || !isButton(item) || !item->window() || item->window()->activeFocusItem() != item)
        return false;
    QKeyEvent space(type, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), key->isAutoRepeat());
    QCoreApplication::sendEvent(item, &space);
    return true;
}
