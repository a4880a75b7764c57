/*
 * Fetches the plans from the service and hands them to QML as variants; load() stores the result,
 * then emits changed() so that both properties are read again.
 */
#include "plans_loader.h"

#include "services/api_service.h"
#include "services/guarded.h"

#include <QPointer>

QVariantList PlansLoader::plans() const
{
    QVariantList list;
    for (const PlanModel &plan : m_plans) {
        list << QVariant::fromValue(plan);
    }
    return list;
}

QCoro::QmlTask PlansLoader::load()
{
    return [](QPointer<PlansLoader> self) -> QCoro::Task<> {
        const ApiResult<QList<PlanModel>> result = co_await guarded(ApiService::instance()->getPlans());
        // The screen may have closed during the wait, taking this object with it.
        if (!self) {
            co_return;
        }
        if (result.isSuccess()) {
            // A success without data counts as an empty list.
            self->m_plans = result.data.value_or(QList<PlanModel>());
        }
        self->m_isLoading = false;
        emit self->changed();
    }(this);
}

QString PlansLoader::upgradeMessage(const QString &planName)
{
    return QStringLiteral("To upgrade to ") + planName + QStringLiteral(", please visit the web app.");
}
