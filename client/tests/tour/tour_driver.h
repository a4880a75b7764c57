#pragma once

#include <QDir>
#include <QObject>
#include <QPointF>
#include <QString>

#include <functional>

class QQuickItem;
class QQuickWindow;
class QQmlApplicationEngine;

// Drives the real root view the way a user does (clicks, typing) and saves pictures of
// the window, for the screenshot tour and the screen tests.
class TourDriver
{
public:
    TourDriver(QQmlApplicationEngine &engine, const QDir &output);

    QQuickWindow *window() const { return m_window; }

    // The visible item with this object name on the current screen, or null.
    QQuickItem *find(const QString &objectName, bool mustBeVisible = true) const;
    bool waitFor(const std::function<bool()> &condition, int timeoutMs = 10000);
    bool waitForItem(const QString &objectName, int timeoutMs = 10000);
    bool waitForText(const QString &text, int timeoutMs = 10000);
    QQuickItem *findText(const QString &text) const;

    void click(QQuickItem *item);
    bool clickName(const QString &objectName);
    bool clickText(const QString &text);
    void type(const QString &fieldName, const QString &text);
    void settle(int ms = 400);
    void shoot(const QString &name);

    // A step that must hold: when it does not, `what` is reported and counted.
    void check(bool ok, const char *what);
    int failures() const { return m_failures; }

private:
    QQmlApplicationEngine &m_engine;
    QQuickWindow *m_window = nullptr;
    QDir m_output;
    int m_failures = 0;
};
