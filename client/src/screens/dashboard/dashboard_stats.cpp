/*
 * Fetches the user's counters in a coroutine that publishes them through one change signal, and
 * builds the welcome card's lines purely from their arguments.
 */
#include "dashboard_stats.h"

#include "models/user_model.h"
#include "services/api_service.h"
#include "services/guarded.h"

#include <QPointer>

QCoro::QmlTask DashboardStats::load()
{
    // The pointer is a parameter, not a capture: the coroutine frame keeps its parameters across
    // the wait, while the temporary lambda and its captures would be gone.
    return [](QPointer<DashboardStats> self) -> QCoro::Task<> {
        const QPointer<ApiService> api = ApiService::instance();
        // Noted before the wait, so a session change meanwhile shows up as a different number.
        const quint64 session = api->session();
        const ApiResult<UserStats> result = co_await guarded(api->getUserStats());
        if (!self || !api || api->session() != session) {
            co_return; // the dashboard is gone, or the counters are another session's
        }
        if (result.isSuccess() && result.data) {
            self->m_stats = *result.data;
        }
        self->m_isLoading = false;
        emit self->changed();
    }(this);
}

QString DashboardTexts::greeting(const QVariant &user)
{
    const QString name
        = user.canConvert<UserModel>() ? user.value<UserModel>().displayName() : QStringLiteral("Researcher");
    return QStringLiteral("Welcome, ") + name + QStringLiteral("!");
}

QString DashboardTexts::accountLine(const QVariant &user)
{
    if (user.canConvert<UserModel>() && user.value<UserModel>().isPremium()) {
        return QStringLiteral("Premium Member");
    }
    // Reached by non-premium users too, so 3 left gives "3 free searches left today".
    const qint64 left = user.canConvert<UserModel>() ? user.value<UserModel>().freeSearchesToday : 0;
    return QString::number(left) + QStringLiteral(" free searches left today");
}

QString DashboardTexts::searchSubtitle(const QString &status, qint64 totalResults, const QString &yearRange)
{
    // The count has no digit grouping: 1200 reads "1200 papers".
    return status.toUpper() + QStringLiteral(" • ") + QString::number(totalResults)
        + QStringLiteral(" papers • ") + yearRange;
}
