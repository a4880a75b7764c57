/*
 * Supplies the small texts of the settings screen, computed afresh on each call with no state
 * kept. Two kinds of input arrive from QML, a user record inside a QVariant and a plain number or
 * code. Whatever does not hold a user record falls back to a fixed text or to zero, so the screen
 * can ask before anyone has signed in.
 */
#include "settings_texts.h"

#include "models/user_model.h"
#include "providers/theme_provider.h"

QVariantList SettingsTexts::languages()
{
    const auto entry = [](const char *code, const QString &label) {
        return QVariantMap{{QStringLiteral("code"), QLatin1String(code)}, {QStringLiteral("label"), label}};
    };
    return {entry("en", QStringLiteral("English")), entry("de", QStringLiteral("Deutsch")),
            entry("fr", QStringLiteral("Français")), entry("es", QStringLiteral("Español"))};
}

QString SettingsTexts::avatarLetter(const QVariant &user)
{
    if (!user.canConvert<UserModel>()) {
        return QStringLiteral("?");
    }
    const QString name = user.value<UserModel>().displayName();
    return name.isEmpty() ? QStringLiteral("?") : name.left(1).toUpper();
}

QString SettingsTexts::referralCode(const QVariant &user)
{
    if (!user.canConvert<UserModel>()) {
        return QStringLiteral("None");
    }
    return user.value<UserModel>().referralCode.value_or(QStringLiteral("None"));
}

QString SettingsTexts::credits(const QVariant &user)
{
    // A missing user counts as 0.0, so both cases share one format: 12.5 becomes "€12.50".
    const double credits = user.canConvert<UserModel>() ? user.value<UserModel>().referralCredits : 0.0;
    return QStringLiteral("€") + QString::number(credits, 'f', 2);
}

QString SettingsTexts::themeSubtitle(int themeMode)
{
    switch (ThemeProvider::ThemeMode(themeMode)) {
    case ThemeProvider::ThemeMode::Dark: return QStringLiteral("Dark theme active");
    case ThemeProvider::ThemeMode::Light: return QStringLiteral("Light theme active");
    case ThemeProvider::ThemeMode::System: break;
    }
    return QStringLiteral("Following system setting");
}

// The position follows the order of languages(), so "de" gives 1; the comparison is
// case-sensitive, and "DE" gives -1 like any code not listed.
int SettingsTexts::languageIndex(const QString &code)
{
    const QVariantList list = languages();
    for (int i = 0; i < list.size(); ++i) {
        if (list.at(i).toMap().value(QStringLiteral("code")).toString() == code) {
            return i;
        }
    }
    return -1;
}
