/*
 * Finds items in the live QML scene by object name or text and sends the window real mouse and key
 * events. Lookups walk the item tree from the window's content item and see only what is there at
 * that moment, so a caller waits for an item first and clicks it afterwards. The waits and pauses
 * keep the event loop running, which lets animations and network answers go on. Failed checks add
 * up in a counter that the caller reads at the end.
 */
#include "tour_driver.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtTest/qtestkeyboard.h>

#include <cstdio>

namespace {
// isVisible() already takes the parents into account, but opacity() is the item's own value, so a
// page faded out by an ancestor is noticed only by walking up the chain.
bool isShown(const QQuickItem *item)
{
    for (const QQuickItem *i = item; i; i = i->parentItem()) {
        if (!i->isVisible() || i->opacity() <= 0.0) {
            return false;
        }
    }
    return true;
}

// Depth first, a parent before its children, and the first match wins. When several items share a
// name, as the rows of a list do, the earliest in the tree is returned.
QQuickItem *search(QQuickItem *root, const std::function<bool(QQuickItem *)> &match)
{
    if (!root) {
        return nullptr;
    }
    if (match(root)) {
        return root;
    }
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = search(child, match)) {
            return found;
        }
    }
    return nullptr;
}
} // namespace

// The first root object has to be a QQuickWindow. The cast gives null for any other type, and the
// methods below use the window without testing it.
TourDriver::TourDriver(QQmlApplicationEngine &engine, const QDir &output)
    : m_engine(engine)
    , m_output(output)
{
    if (!engine.rootObjects().isEmpty()) {
        m_window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    }
}

QQuickItem *TourDriver::find(const QString &objectName, bool mustBeVisible) const
{
    return search(m_window->contentItem(), [&](QQuickItem *item) {
        return item->objectName() == objectName && (!mustBeVisible || isShown(item));
    });
}

// Compares the whole text, case included. Items without a "text" property give an invalid value
// and are passed over.
QQuickItem *TourDriver::findText(const QString &text) const
{
    return search(m_window->contentItem(), [&](QQuickItem *item) {
        const QVariant value = item->property("text");
        return value.isValid() && value.toString() == text && isShown(item);
    });
}

bool TourDriver::waitFor(const std::function<bool()> &condition, int timeoutMs)
{
    return QTest::qWaitFor(condition, timeoutMs);
}

// The pause follows even when the item was not found, so each call takes at least 500 ms.
bool TourDriver::waitForItem(const QString &objectName, int timeoutMs)
{
    const bool found = waitFor([&] { return find(objectName) != nullptr; }, timeoutMs);
    settle(500); // let a page transition end before anything is clicked
    return found;
}

bool TourDriver::waitForText(const QString &text, int timeoutMs)
{
    return waitFor([&] { return findText(text) != nullptr; }, timeoutMs);
}

void TourDriver::click(QQuickItem *item)
{
    // Scroll the nearest scrolling ancestor so that the item is in view, as a user would.
    for (QQuickItem *p = item->parentItem(); p; p = p->parentItem()) {
        if (!p->inherits("QQuickFlickable")) {
            continue;
        }
        auto *content = p->property("contentItem").value<QQuickItem *>();
        // The item's top in the coordinates of the scrolled content, which makes it comparable
        // with contentY.
        const qreal top = item->mapToItem(content, QPointF(0, 0)).y();
        const qreal contentY = p->property("contentY").toReal();
        if (top < contentY || top + item->height() > contentY + p->height()) {
            const qreal maxY = qMax<qreal>(0, p->property("contentHeight").toReal() - p->height());
            // Puts the item a third of the way down the view, within the scroll range. With a view
            // of 600, content of 1200 and an item at 900, 900 - 200 = 700 is cut to the maximum of
            // 600.
            p->setProperty("contentY", qBound<qreal>(0, top - p->height() / 3, maxY));
            settle(200);
        }
        break;
    }
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(m_window, Qt::LeftButton, {}, centre.toPoint());
}

bool TourDriver::clickName(const QString &objectName)
{
    if (QQuickItem *item = find(objectName)) {
        click(item);
        return true;
    }
    std::fprintf(stderr, "tour: no visible item named %s\n", qPrintable(objectName));
    return false;
}

bool TourDriver::clickText(const QString &text)
{
    if (QQuickItem *item = findText(text)) {
        click(item);
        return true;
    }
    std::fprintf(stderr, "tour: no visible item reading \"%s\"\n", qPrintable(text));
    return false;
}

// Adds to what the field already holds; nothing is cleared first.
void TourDriver::type(const QString &fieldName, const QString &text)
{
    QQuickItem *field = find(fieldName);
    if (!field) {
        std::fprintf(stderr, "tour: no field named %s\n", qPrintable(fieldName));
        return;
    }
    // A composite field exposes its inner input as "field". Clicking that one gives it the focus;
    // a plain input is clicked itself.
    auto *input = field->property("field").value<QQuickItem *>();
    click(input ? input : field);
    for (const QChar c : text) {
        // The character travels as the event's text, so no key code has to be worked out for it.
        QTest::sendKeyEvent(QTest::Click, m_window, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

void TourDriver::settle(int ms)
{
    QTest::qWait(ms);
}

void TourDriver::shoot(const QString &name)
{
    settle(350); // let the 200 ms colour animations and transitions finish
    const QString path = m_output.filePath(name + QStringLiteral(".png"));
    if (!m_window->grabWindow().save(path)) {
        std::fprintf(stderr, "tour: could not save %s\n", qPrintable(path));
    } else {
        std::printf("%s\n", qPrintable(path));
    }
}

// Reports and carries on, so that one run shows as many problems as possible.
void TourDriver::check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "tour: %s\n", what);
        ++m_failures;
    }
}
