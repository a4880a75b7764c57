#pragma once

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>

// The desktop's light-or-dark preference, as the freedesktop settings portal tells it
// (setting "color-scheme" of "org.freedesktop.appearance"), followed while it changes.
// Qt 6.4 has no colour-scheme hint of its own, so GNOME and KDE users' choice is only
// known this way.
class DesktopAppearance : public QObject
{
    Q_OBJECT
public:
    // The portal's own values.
    enum Preference { NoPreference = 0, PreferDark = 1, PreferLight = 2 };
    Q_ENUM(Preference)

    // Asks the portal on `bus` without waiting for the answer. Until it comes, and for
    // good without a bus or a portal, or when it fails, the preference is NoPreference.
    explicit DesktopAppearance(const QDBusConnection &bus, QObject *parent = nullptr);

    Preference preference() const { return m_preference; }
    bool isAnswered() const { return m_answered; }

signals:
    void preferenceChanged();
    // The first answer, or the failure to get one, is in.
    void answered();

private slots:
    void onSettingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    // Returns whether the preference changed.
    bool take(const QVariant &value);

    Preference m_preference = NoPreference;
    bool m_answered = false;
};
