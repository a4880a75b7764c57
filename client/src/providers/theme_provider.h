#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoroQmlTask>

class DesktopAppearance;
class QSettings;
class QQmlEngine;
class QJSEngine;

// The appearance the user chose: follow the system, or force light or dark. Kept in
// the preferences under "theme_mode" ("dark" or "light"; no entry means the system's).
// The system's is the desktop's colour-scheme preference, or, when the desktop states
// none, the platform palette's.
class ThemeProvider : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(ThemeMode themeMode READ themeMode NOTIFY changed)
    Q_PROPERTY(bool isDark READ isDark NOTIFY changed)
public:
    enum ThemeMode { System, Light, Dark };
    Q_ENUM(ThemeMode)

    // `settings` defaults to the program's own preferences; the provider owns it.
    explicit ThemeProvider(QSettings *settings, QObject *parent = nullptr);
    ~ThemeProvider() override;

    // The program's instance, made at start-up; QML gets this same one.
    static ThemeProvider *instance();
    static ThemeProvider *create(QQmlEngine *, QJSEngine *);

    ThemeMode themeMode() const { return m_mode; }
    // The appearance in effect: the forced one, or the system's when following it.
    bool isDark() const;

    // Reads the stored mode; an absent or unknown entry (case matters) means System.
    void init();
    // Sets the mode at once, stores it, and only then tells the listeners.
    Q_INVOKABLE void setThemeMode(ThemeMode mode);
    // Dark goes to light; light and system go to dark.
    Q_INVOKABLE void toggleTheme();

signals:
    // The mode was set, or, while following the system, the system's appearance changed.
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool systemIsDark() const;
    // Tells the listeners when the system's appearance, as followed, has changed.
    void followSystem();

    QSettings *m_settings;
    DesktopAppearance *m_desktop;
    ThemeMode m_mode = ThemeMode::System;
    bool m_systemDark = false;
};
