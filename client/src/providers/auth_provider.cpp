/*
 * Keeps the signed-in user, the loading flag and the last error, and runs the account operations
 * as coroutines over ApiService. Sign-in and registration share signInWith, and these two and
 * profile updates finish in keepUser, which stores the outcome and emits changed. Because the
 * provider may be destroyed during a wait, operations that touch its members afterwards first
 * check a QPointer to it. Calls from QML enter through QmlAuthCalls, which forwards them to the
 * typed operations.
 */
#include "auth_provider.h"

#include "services/api_service.h"
#include "services/guarded.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QPointer>
#include <QQmlEngine>

namespace {
std::optional<QString> optionalText(const QVariant &value)
{
    // QML's undefined arrives as an invalid variant and its null as a null one; both mean that no
    // value was given.
    if (value.isNull() || !value.isValid()) {
        return std::nullopt;
    }
    return value.toString();
}
} // namespace

AuthProvider::AuthProvider(ApiService *api, QObject *parent)
    : QmlAuthCalls(parent)
    , m_api(api)
{
    // Another session's user must never be shown in this one.
    connect(m_api, &ApiService::sessionChanged, this, [this] {
        // With no user held, nothing that a view shows has changed, so no signal is sent.
        if (m_user) {
            m_user.reset();
            emit changed();
        }
    });
    connect(m_api, &ApiService::sessionExpired, this, [this] {
        // Set before the signals, so that a listener reacting to either one already finds the
        // text.
        m_error = sessionEndedText();
        emit changed();
        emit signedOut();
    });
}

AuthProvider *AuthProvider::instance()
{
    // The application owns the provider as its parent; when it deletes the provider, this pointer
    // turns null instead of dangling.
    static QPointer<AuthProvider> shared;
    if (!shared) {
        shared = new AuthProvider(ApiService::instance(), QCoreApplication::instance());
    }
    return shared;
}

AuthProvider *AuthProvider::create(QQmlEngine *, QJSEngine *)
{
    AuthProvider *provider = instance();
    // Keeps the QML engine from deleting an object that C++ code shares and the application owns.
    QJSEngine::setObjectOwnership(provider, QJSEngine::CppOwnership);
    return provider;
}

QCoro::Task<bool> AuthProvider::signInWith(QCoro::Task<ApiResult<UserModel>> call)
{
    QPointer<AuthProvider> self(this);
    m_isLoading = true;
    m_error.reset();
    emit changed();

    const ApiResult<UserModel> result = co_await guarded(std::move(call));
    // Nothing of the provider may be touched before this test; the result itself lives in the
    // coroutine's own frame.
    if (!self) {
        co_return false;
    }
    // Cleared before keepUser, whose changed signal then announces the end of loading together
    // with the outcome.
    m_isLoading = false;
    co_return keepUser(result);
}

bool AuthProvider::keepUser(const ApiResult<UserModel> &result)
{
    // A failure leaves the present user in place, so a refused profile update signs nobody out. A
    // success does not clear the error; callers reset it before they start.
    if (result.isSuccess()) {
        m_user = result.data;
    } else {
        m_error = result.error;
    }
    emit changed();
    return result.isSuccess();
}

QCoro::Task<bool> AuthProvider::login(const QString &email, const QString &password)
{
    co_return co_await signInWith(m_api->login(email, password));
}

QCoro::Task<bool> AuthProvider::registerUser(const QString &email, const QString &password,
                                             const std::optional<QString> &referralCode)
{
    co_return co_await signInWith(m_api->registerUser(email, password, referralCode));
}

QCoro::Task<bool> AuthProvider::updateProfile(const std::optional<QString> &username,
                                              const std::optional<QString> &language)
{
    QPointer<AuthProvider> self(this);
    // Noted before the wait and compared after it: if it reads 4 here and 5 later, the answer is
    // dropped, its error text included.
    const quint64 session = m_api->session();
    m_error.reset();
    const ApiResult<UserModel> result = co_await guarded(m_api->updateProfile(username, language));
    if (!self || m_api->session() != session) {
        co_return false; // asked for by an earlier session: its user is not this one
    }
    co_return keepUser(result);
}

QCoro::Task<bool> AuthProvider::changePassword(const QString &currentPassword, const QString &newPassword)
{
    QPointer<AuthProvider> self(this);
    const quint64 session = m_api->session();
    m_error.reset();
    const ApiResult<NoPayload> result = co_await guarded(m_api->changePassword(currentPassword, newPassword));
    if (!self || m_api->session() != session) {
        co_return false;
    }
    // The answer carries no user, so keepUser does not fit and the error is stored here.
    if (!result.isSuccess()) {
        m_error = result.error;
    }
    emit changed();
    co_return result.isSuccess();
}

QCoro::Task<> AuthProvider::logout()
{
    // Dropped before the service call, so that a sessionChanged raised by it finds no user and
    // emits nothing further.
    m_user.reset();
    // The token is dropped before the service client first waits, so the session is over
    // when this call returns; only the store's deletion is still under way.
    QCoro::Task<> deleting = m_api->logout();
    emit changed();
    emit signedOut();
    // No member is used after this wait, so no check that the provider still exists is needed.
    co_await std::move(deleting);
}

void AuthProvider::clearError()
{
    m_error.reset();
    emit changed();
}

// ---- QML face ----------------------------------------------------------------------------

QCoro::QmlTask QmlAuthCalls::login(const QString &email, const QString &password)
{
    // The cast relies on this object being an AuthProvider. It also selects the typed login, which
    // hides this one; without it the method would call itself.
    return static_cast<AuthProvider *>(this)->login(email, password);
}

QCoro::QmlTask QmlAuthCalls::registerUser(const QString &email, const QString &password,
                                          const QVariant &referralCode)
{
    return static_cast<AuthProvider *>(this)->registerUser(email, password, optionalText(referralCode));
}

QCoro::QmlTask QmlAuthCalls::updateProfile(const QVariant &username, const QVariant &language)
{
    return static_cast<AuthProvider *>(this)->updateProfile(optionalText(username), optionalText(language));
}

QCoro::QmlTask QmlAuthCalls::changePassword(const QString &currentPassword, const QString &newPassword)
{
    return static_cast<AuthProvider *>(this)->changePassword(currentPassword, newPassword);
}

QCoro::QmlTask QmlAuthCalls::logout()
{
    return static_cast<AuthProvider *>(this)->logout();
}
