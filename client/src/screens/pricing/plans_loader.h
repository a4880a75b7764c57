#pragma once

#include "models/plan_model.h"

#include <QList>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroQmlTask>

// The pricing screen's plans, loaded once from the service. A failed load simply
// ends with no paid plans.
class PlansLoader : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
    Q_PROPERTY(QVariantList plans READ plans NOTIFY changed)
public:
    using QObject::QObject;

    bool isLoading() const { return m_isLoading; }
    QVariantList plans() const;

    Q_INVOKABLE QCoro::QmlTask load();
    // "To upgrade to <name>, please visit the web app."
    Q_INVOKABLE static QString upgradeMessage(const QString &planName);

signals:
    void changed();

private:
    bool m_isLoading = true;
    QList<PlanModel> m_plans;
};
