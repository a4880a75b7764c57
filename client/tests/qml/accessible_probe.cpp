/*
 * Turns what Qt's accessibility interfaces report about an item into plain variants that a QML
 * test can compare. Reading one item, walking its descendants and triggering an action each look
 * the interface up afresh, so nothing is cached between calls. A null item or one without an
 * interface gives an empty or false result.
 */
#include "accessible_probe.h"

#include <QAccessible>
#include <QAccessibleActionInterface>

namespace {
// Maps the short names to those the action interface reports, so that act can look them up in
// actionNames(). Other names pass through unchanged and still work if the item offers them.
QString actionFor(const QString &action)
{
    if (action == QLatin1String("Press"))
        return QAccessibleActionInterface::pressAction();
    if (action == QLatin1String("Toggle"))
        return QAccessibleActionInterface::toggleAction();
    if (action == QLatin1String("Increase"))
        return QAccessibleActionInterface::increaseAction();
    if (action == QLatin1String("Decrease"))
        return QAccessibleActionInterface::decreaseAction();
    if (action == QLatin1String("SetFocus"))
        return QAccessibleActionInterface::setFocusAction();
    return action;
}
} // namespace

bool AccessibleProbe::isActive() const
{
    return QAccessible::isActive();
}

QVariantMap AccessibleProbe::describe(QObject *item) const
{
    QAccessibleInterface *iface = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    if (!iface || !iface->isValid())
        return {};
    const QAccessible::State state = iface->state();
    QVariantMap map{
        {QStringLiteral("name"), iface->text(QAccessible::Name)},
        {QStringLiteral("description"), iface->text(QAccessible::Description)},
        {QStringLiteral("value"), iface->text(QAccessible::Value)},
        {QStringLiteral("role"), int(iface->role())},
        {QStringLiteral("focusable"), bool(state.focusable)},
        {QStringLiteral("focused"), bool(state.focused)},
        {QStringLiteral("checkable"), bool(state.checkable)},
        {QStringLiteral("checked"), bool(state.checked)},
        {QStringLiteral("disabled"), bool(state.disabled)},
        {QStringLiteral("readOnly"), bool(state.readOnly)},
        {QStringLiteral("passwordEdit"), bool(state.passwordEdit)},
    };
    // The keys from here on exist only when the item has the matching interface, so a missing key
    // differs from an empty value.
    if (QAccessibleActionInterface *actions = iface->actionInterface())
        map.insert(QStringLiteral("actions"), actions->actionNames());
    if (QAccessibleValueInterface *value = iface->valueInterface()) {
        map.insert(QStringLiteral("current"), value->currentValue());
        map.insert(QStringLiteral("minimum"), value->minimumValue());
        map.insert(QStringLiteral("maximum"), value->maximumValue());
    }
    if (QAccessibleTextInterface *text = iface->textInterface())
        map.insert(QStringLiteral("shownText"), text->text(0, text->characterCount()));
    return map;
}

QVariantList AccessibleProbe::tree(QObject *item) const
{
    QVariantList nodes;
    QAccessibleInterface *root = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    if (!root || !root->isValid())
        return nodes;
    QList<QAccessibleInterface *> stack{root};
    // The bound cuts the list off at 2000 nodes, so a very large tree gives a truncated result.
    while (!stack.isEmpty() && nodes.size() < 2000) {
        QAccessibleInterface *node = stack.takeLast();
        // The root is only the starting point: an item without accessible children gives an empty
        // list.
        if (node != root) {
            nodes << QVariantMap{{QStringLiteral("name"), node->text(QAccessible::Name)},
                                 {QStringLiteral("role"), int(node->role())}};
        }
        // Pushed last to first because the stack is popped from its end: for children A, B, C the
        // order C, B, A brings out A and all its descendants before B.
        for (int i = node->childCount() - 1; i >= 0; --i) {
            if (QAccessibleInterface *child = node->child(i); child && child->isValid())
                stack << child;
        }
    }
    return nodes;
}

bool AccessibleProbe::act(QObject *item, const QString &action) const
{
    QAccessibleInterface *iface = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    QAccessibleActionInterface *actions = iface ? iface->actionInterface() : nullptr;
    const QString name = actionFor(action);
    // doAction() returns nothing, so the offer is checked first. True means that the action was
    // asked for, not that it had an effect.
    if (!actions || !actions->actionNames().contains(name))
        return false;
    actions->doAction(name);
    return true;
}
