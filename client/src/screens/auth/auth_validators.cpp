/*
 * Stateless checks on the text as typed; they call nothing of each other, so a form may run them
 * in any order and as often as the text changes.
 */
#include "auth_validators.h"

QString AuthValidators::emailError(const QString &email)
{
    if (email.trimmed().isEmpty()) {
        return QStringLiteral("Email is required");
    }
    // The two characters may stand in either order: "a.b@c" passes, while "a@b" gets the message.
    if (email.contains(QLatin1Char('@')) && email.contains(QLatin1Char('.'))) {
        return {};
    }
    return QStringLiteral("Enter a valid email");
}

QString AuthValidators::passwordError(const QString &password)
{
    return password.isEmpty() ? QStringLiteral("Password is required") : QString();
}

QString AuthValidators::newPasswordError(const QString &password)
{
    if (password.isEmpty()) {
        return QStringLiteral("Password is required");
    }
    if (password.size() < 6) {
        return QStringLiteral("At least 6 characters");
    }
    return {};
}

QString AuthValidators::confirmationError(const QString &password, const QString &confirmation)
{
    return confirmation == password ? QString() : QStringLiteral("Passwords do not match");
}
