#pragma once

#include <QAccessibleObject>
#include <QPointer>
#include <QQuickItem>

// What a screen reader learns about the app's text fields. Qt Quick 6.4 drops the
// accessible name of any field flagged as a password edit, so a password field would be
// announced as an unnamed edit box; this keeps its label as the name and gives out only
// the masked text while the field hides what it holds.
//
// It answers for text inputs that declare an `accessibleLabel` property (and, for the
// description, `accessibleHint`); every other item keeps Qt's own interface.
class FieldAccessible : public QAccessibleObject,
                        public QAccessibleTextInterface,
                        public QAccessibleEditableTextInterface,
                        public QAccessibleActionInterface
{
public:
    explicit FieldAccessible(QQuickItem *item);

    // Installs the factory once; must run before the first window is made.
    static void install();

    QAccessibleInterface *parent() const override;
    QAccessibleInterface *child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QWindow *window() const override;
    QRect rect() const override;
    QString text(QAccessible::Text type) const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    void *interface_cast(QAccessible::InterfaceType type) override;

    // QAccessibleTextInterface
    void selection(int selectionIndex, int *startOffset, int *endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint &point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int *startOffset, int *endOffset) const override;

    // QAccessibleEditableTextInterface: offsets count characters of the real text, which
    // the masked text matches one for one.
    void deleteText(int startOffset, int endOffset) override;
    void insertText(int offset, const QString &text) override;
    void replaceText(int startOffset, int endOffset, const QString &text) override;

    // QAccessibleActionInterface
    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;
    QStringList keyBindingsForAction(const QString &actionName) const override;

private:
    QQuickItem *item() const;
    bool hidesText() const;
    // The text as it may be read out: masked while the field hides it.
    QString readableText() const;
    bool writable() const;
};
