#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <QQuickItem>

// Lets Enter and Return activate the focused button, check box, switch, menu entry or
// delegate the way Space does: Qt Quick Controls 6.4 answer Space only, while desktop
// users expect both. Text fields, combo boxes and anything else keep their own keys, and
// so does a button with a true `handlesEnter` property.
//
// A screen reader's Press on any of those acts as Space does too: Qt Quick 6.4 offers
// the action yet does nothing when asked for it, unless the item handles
// Accessible.onPressAction itself (which, once this is installed, none of ours should:
// the press would then happen twice).
class KeyboardActivation : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Installs one filter on the application; later calls do nothing.
    static void install();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void pressFromAccessibility();

private:
    void offerPress(QObject *button);
};

// Tab walks a parent's children in the order they were made, whatever their place on
// screen. A list's footer is made before the rows of a page that arrives later, and
// would be reached before them; this moves such an item behind a sibling.
class TabChain : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // Puts `item` right after the last of its siblings, unless it is there already.
    Q_INVOKABLE static void keepLast(QQuickItem *item);
};

// Tells when the keyboard, not the pointer, moved the focus: Tab, Shift+Tab, a shortcut,
// or any other move made while a key was being handled (Enter moving to the next field,
// the arrows in a menu, a screen reader's press). A press of the mouse focuses what it
// lands on too, but must not make a page scroll under the pointer; nor must the window
// coming back to the front.
class KeyboardFocus : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit KeyboardFocus(QObject *parent = nullptr);

signals:
    // `item` now holds the active focus, and the keyboard put it there.
    void moved(QQuickItem *item);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Which kind of input came last: focus changes that follow no input of their own
    // (a screen that opens, a popup that closes) belong to it.
    bool m_keyboardLast = false;
};
