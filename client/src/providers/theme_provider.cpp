/*
 * Decides between dark and light from the chosen mode and, in system mode, from the desktop.
 * systemIsDark() asks the portal's preference first and the application palette second;
 * followSystem() repeats that when either reports a change. The constructor does not read the
 * stored mode, so init() must be called before a saved choice counts.
 */
#include "theme_provider.h"

#include "desktop_appearance.h"

#include <QDBusConnection>
#include <QEvent>
#include <QGuiApplication>
#include <QJSEngine>
#include <QPalette>
#include <QPointer>
#include <QSettings>

namespace {
const QString kThemeKey = QStringLiteral("theme_mode");
}

// Owns the settings object, whether passed in or made here, and deletes it in the destructor; a
// caller must pass one made with `new` and not delete it.
ThemeProvider::ThemeProvider(QSettings *settings, QObject *parent)
    : QObject(parent)
    , m_settings(settings ? settings : new QSettings)
    , m_desktop(new DesktopAppearance(QDBusConnection::sessionBus(), this))
{
    // The portal's reply cannot have arrived yet, so this first value rests on the palette;
    // followSystem() compares against it.
    m_systemDark = systemIsDark();
    connect(m_desktop, &DesktopAppearance::preferenceChanged, this, &ThemeProvider::followSystem);
    // The palette decides when the desktop states no preference.
    if (QCoreApplication::instance()) {
        QCoreApplication::instance()->installEventFilter(this);
    }
}

bool ThemeProvider::eventFilter(QObject *watched, QEvent *event)
{
    // A filter on the application object sees the events of other objects too, so `watched` is
    // checked as well.
    if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange) {
        followSystem();
    }
    return QObject::eventFilter(watched, event);
}

void ThemeProvider::followSystem()
{
    const bool dark = systemIsDark();
    if (dark == m_systemDark) {
        return;
    }
    // Kept up to date in the fixed modes too, although nothing is signalled then.
    m_systemDark = dark;
    if (m_mode == ThemeMode::System) {
        emit changed();
    }
}

ThemeProvider::~ThemeProvider()
{
    delete m_settings;
}

ThemeProvider *ThemeProvider::instance()
{
    // The application, as parent, may delete the provider; the QPointer then turns null instead of
    // dangling.
    static QPointer<ThemeProvider> shared;
    if (!shared) {
        shared = new ThemeProvider(nullptr, QCoreApplication::instance());
    }
    return shared;
}

ThemeProvider *ThemeProvider::create(QQmlEngine *, QJSEngine *)
{
    ThemeProvider *provider = instance();
    // Without this the QML engine would take ownership and delete an object that instance() still
    // hands out.
    QJSEngine::setObjectOwnership(provider, QJSEngine::CppOwnership);
    return provider;
}

bool ThemeProvider::isDark() const
{
    switch (m_mode) {
    case ThemeMode::Dark: return true;
    case ThemeMode::Light: return false;
    case ThemeMode::System: break;
    }
    return systemIsDark();
}

bool ThemeProvider::systemIsDark() const
{
    switch (m_desktop->preference()) {
    case DesktopAppearance::PreferDark: return true;
    case DesktopAppearance::PreferLight: return false;
    case DesktopAppearance::NoPreference: break;
    }
    // A dark platform palette has a dark window colour.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        // Lightness runs from 0 to 255: a window colour of #202020 gives 32 and is dark, #f0f0f0
        // gives 240 and is light.
        return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
    }
    return false;
}

void ThemeProvider::init()
{
    const QString stored = m_settings->value(kThemeKey).toString();
    if (stored == QLatin1String("dark")) {
        m_mode = ThemeMode::Dark;
    } else if (stored == QLatin1String("light")) {
        m_mode = ThemeMode::Light;
    } else {
        // A missing or unknown value means System, which is why setThemeMode() can store that mode
        // by removing the key.
        m_mode = ThemeMode::System;
    }
    emit changed();
}

void ThemeProvider::setThemeMode(ThemeMode mode)
{
    m_mode = mode;
    switch (mode) {
    case ThemeMode::Dark: m_settings->setValue(kThemeKey, QStringLiteral("dark")); break;
    case ThemeMode::Light: m_settings->setValue(kThemeKey, QStringLiteral("light")); break;
    case ThemeMode::System: m_settings->remove(kThemeKey); break;
    }
    m_settings->sync();
    emit changed();
}

void ThemeProvider::toggleTheme()
{
    setThemeMode(m_mode == ThemeMode::Dark ? ThemeMode::Light : ThemeMode::Dark);
}
