#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// Texts of the settings screen that depend on the user record and the appearance.
class SettingsTexts : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QVariantList languages READ languages CONSTANT)
public:
    using QObject::QObject;

    // The language list, in order: [{code, label}, ...].
    static QVariantList languages();

    // The first character of the display name, upper-cased; "?" without one.
    Q_INVOKABLE static QString avatarLetter(const QVariant &user);
    // The referral code, or "None".
    Q_INVOKABLE static QString referralCode(const QVariant &user);
    // "€" and the credits with two decimals ("€0.00" without a user).
    Q_INVOKABLE static QString credits(const QVariant &user);
    // "Following system setting", "Dark theme active" or "Light theme active".
    Q_INVOKABLE static QString themeSubtitle(int themeMode);
    // The drop-down's entry for a language code; an unknown code gets its own entry.
    Q_INVOKABLE static int languageIndex(const QString &code);
};
