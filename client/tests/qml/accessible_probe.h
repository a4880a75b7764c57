#pragma once

#include <QObject>
#include <QVariantList>
#include <QVariantMap>

// What an assistive technology learns about an item, read through the same interfaces
// the platform bridge reads, and the actions it can ask for.
class AccessibleProbe : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Whether the platform's accessibility is switched on: controls fill in their roles
    // and names only from then on.
    Q_INVOKABLE bool isActive() const;

    // {name, description, value, role, focusable, focused, checkable, checked, disabled,
    //  readOnly, passwordEdit, actions, current, minimum, maximum}; empty without an
    // interface.
    Q_INVOKABLE QVariantMap describe(QObject *item) const;
    // What a screen reader reaches under the item, walking its accessible children:
    // [{name, role}], depth first.
    Q_INVOKABLE QVariantList tree(QObject *item) const;
    // Asks for the named action ("Press", "Toggle", "Increase", "Decrease", "SetFocus")
    // as a screen reader would; false when the item does not offer it.
    Q_INVOKABLE bool act(QObject *item, const QString &action) const;
};
