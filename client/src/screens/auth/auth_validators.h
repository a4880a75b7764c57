#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The rules of the sign-in and registration forms. Each answers the message to show
// under its field, or an empty text when the field is valid.
class AuthValidators : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // Required (blank counts as empty), then an "@" and a "." anywhere.
    Q_INVOKABLE static QString emailError(const QString &email);
    // Sign-in: anything but the empty text, blanks included.
    Q_INVOKABLE static QString passwordError(const QString &password);
    // Registration: required, then at least 6 characters as typed.
    Q_INVOKABLE static QString newPasswordError(const QString &password);
    Q_INVOKABLE static QString confirmationError(const QString &password, const QString &confirmation);
};
