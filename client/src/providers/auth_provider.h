#pragma once

#include "models/qml_value.h"
#include "models/user_model.h"
#include "services/api_result.h"

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <QCoroQmlTask>
#include <QCoroTask>

#include <optional>

class ApiService;
class QQmlEngine;
class QJSEngine;

// The account operations as QML calls them: AuthProvider's own operations under their
// own names, each promise settling with the operation's answer. AuthProvider's typed
// operations hide these from C++ callers, so one name means one operation everywhere.
class QmlAuthCalls : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    Q_INVOKABLE QCoro::QmlTask login(const QString &email, const QString &password);
    // A null or absent `referralCode` is not sent.
    Q_INVOKABLE QCoro::QmlTask registerUser(const QString &email, const QString &password,
                                            const QVariant &referralCode = {});
    // A null value is not sent.
    Q_INVOKABLE QCoro::QmlTask updateProfile(const QVariant &username, const QVariant &language);
    Q_INVOKABLE QCoro::QmlTask changePassword(const QString &currentPassword, const QString &newPassword);
    Q_INVOKABLE QCoro::QmlTask logout();
};

// The observable state of the account: who is signed in, whether a sign-in or
// registration is under way, and the text of the last failure. Every field change
// that a view must show is announced by one `changed` signal.
//
// Naming: each operation has one name, in C++ and QML alike, and it is the name of the
// ApiService call it makes, except that the service's `get` reads `load` here and a
// `Search` before `Results` is dropped (SearchProvider follows the same rule). Here that
// leaves every name as the service's: login, registerUser, updateProfile, changePassword
// and logout call the service operations of the same names.
class AuthProvider : public QmlAuthCalls
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QVariant user READ userValue NOTIFY changed)
    Q_PROPERTY(bool hasUser READ hasUser NOTIFY changed)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
    Q_PROPERTY(QString error READ errorText NOTIFY changed)
    Q_PROPERTY(bool hasError READ hasError NOTIFY changed)
public:
    explicit AuthProvider(ApiService *api, QObject *parent = nullptr);

    // The program's instance, made at start-up; QML gets this same one.
    static AuthProvider *instance();
    static AuthProvider *create(QQmlEngine *, QJSEngine *);

    const std::optional<UserModel> &user() const { return m_user; }
    QVariant userValue() const { return qmlValue(m_user); }
    bool hasUser() const { return m_user.has_value(); }
    bool isLoading() const { return m_isLoading; }
    const std::optional<QString> &error() const { return m_error; }
    QString errorText() const { return m_error.value_or(QString()); }
    bool hasError() const { return m_error.has_value(); }

    QCoro::Task<bool> login(const QString &email, const QString &password);
    QCoro::Task<bool> registerUser(const QString &email, const QString &password,
                                   const std::optional<QString> &referralCode = {});
    QCoro::Task<bool> updateProfile(const std::optional<QString> &username,
                                    const std::optional<QString> &language);
    QCoro::Task<bool> changePassword(const QString &currentPassword, const QString &newPassword);
    // Ends the session at once (the views leave for sign-in without waiting for the
    // credential store), then waits for the stored token to be deleted.
    QCoro::Task<> logout();
    Q_INVOKABLE void clearError();

    // Shown on the sign-in screen after the service refused the session's token.
    static QString sessionEndedText()
    {
        return QStringLiteral("Your session has ended. Please sign in again.");
    }

signals:
    void changed();
    // The session ended, by the user's sign-out or because the service no longer accepts
    // it: every screen of the session goes, and sign-in is shown alone.
    void signedOut();

private:
    QCoro::Task<bool> signInWith(QCoro::Task<ApiResult<UserModel>> call);
    // Keeps the user of a successful answer, or its error text; then tells the listeners.
    bool keepUser(const ApiResult<UserModel> &result);

    ApiService *m_api;
    std::optional<UserModel> m_user;
    bool m_isLoading = false;
    std::optional<QString> m_error;
};
