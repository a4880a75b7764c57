/*
 * Reads the desktop's colour-scheme setting over D-Bus and keeps it as a three-way preference. The
 * constructor subscribes to the change signal and then sends one asynchronous read. Both the reply
 * and later signals go through take(), which maps the raw value with preferenceOf() and signals
 * when the result differs from the one held. The reply, good or bad, also marks the object as
 * answered.
 */
#include "desktop_appearance.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcTheme, "quillory.theme", QtInfoMsg)

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kGroup = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");

DesktopAppearance::Preference preferenceOf(QVariant value)
{
    // Read() wraps the setting in a second variant (SettingChanged does not); unwrap
    // as many as come.
    while (value.metaType() == QMetaType::fromType<QDBusVariant>()) {
        value = qvariant_cast<QDBusVariant>(value).variant();
    }
    // Other types are not converted: a string "1" or an invalid variant gives NoPreference.
    const int type = value.metaType().id();
    if (type != QMetaType::UInt && type != QMetaType::Int) {
        return DesktopAppearance::NoPreference;
    }
    switch (value.toLongLong()) {
    case 1: return DesktopAppearance::PreferDark;
    case 2: return DesktopAppearance::PreferLight;
    default: return DesktopAppearance::NoPreference;
    }
}
} // namespace

DesktopAppearance::DesktopAppearance(const QDBusConnection &bus, QObject *parent)
    : QObject(parent)
{
    // connect() is not const, so a copy is needed; copies refer to the same underlying connection.
    QDBusConnection connection = bus;
    if (connection.isConnected()) {
        // Listen before asking, so that a change between the two is not lost; the
        // portal answers and signals in the order things happen.
        connection.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), {kGroup, kKey},
                           QString(), this, SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    }
    QDBusMessage read = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
    read << kGroup << kKey;
    // As a child of this object the watcher goes with it, so the callback cannot run on a
    // destroyed `this`.
    auto *watcher = new QDBusPendingCallWatcher(connection.asyncCall(read), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *call;
        if (reply.isError()) {
            // No bus, no portal, or a portal without the setting: no preference stated.
            qCDebug(lcTheme) << "no colour scheme from the desktop:" << reply.error().name()
                             << reply.error().message();
        } else {
            // Taken before m_answered is set, so whoever handles answered() already finds the
            // final preference.
            take(QVariant::fromValue(reply.value()));
            qCDebug(lcTheme) << "desktop colour scheme:" << m_preference;
        }
        m_answered = true;
        emit answered();
    });
}

void DesktopAppearance::onSettingChanged(const QString &group, const QString &key, const QDBusVariant &value)
{
    if (group != kGroup || key != kKey) {
        return;
    }
    if (take(value.variant())) {
        qCDebug(lcTheme) << "desktop colour scheme changed to" << m_preference;
    }
}

bool DesktopAppearance::take(const QVariant &value)
{
    const Preference preference = preferenceOf(value);
    // The start value is NoPreference, so a first reply of 0 signals nothing, while a first reply
    // of 1 signals once.
    if (preference == m_preference) {
        return false;
    }
    m_preference = preference;
    emit preferenceChanged();
    return true;
}
