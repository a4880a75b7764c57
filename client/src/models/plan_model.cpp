/*
 * Builds a plan record from JSON and words its length and price for display.
 */
#include "plan_model.h"

PlanModel PlanModel::fromJson(const Json &object)
{
    const StrictFields f(object, "plan");
    PlanModel p;
    p.id = f.text("id", QString());
    p.name = f.text("name", QString());
    p.days = f.integer("days", 0);
    p.price = f.real("price", 0.0);
    // Checked for its kind only: prices are always shown in euros.
    (void)f.text("currency", QStringLiteral("EUR"));
    return p;
}

QString PlanModel::durationLabel() const
{
    // Only these exact lengths get a name of their own: 14 gives "14 Days", and 0, the fallback
    // for a missing field, gives "0 Days".
    switch (days) {
    case 1: return QStringLiteral("1 Day");
    case 7: return QStringLiteral("1 Week");
    case 30: return QStringLiteral("1 Month");
    default: return QString::number(days) + QStringLiteral(" Days");
    }
}

QString PlanModel::priceFormatted() const
{
    return QStringLiteral("€") + QString::number(price, 'f', 2);
}
