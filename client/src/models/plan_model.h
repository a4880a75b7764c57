#pragma once

#include "json.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// One paid plan: a fixed length of access for a price in euros. QML reads it as the
// value type `planModel`.
struct PlanModel
{
    Q_GADGET
    QML_VALUE_TYPE(planModel)
    Q_PROPERTY(QString id MEMBER id CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    Q_PROPERTY(qint64 days MEMBER days CONSTANT)
    Q_PROPERTY(double price MEMBER price CONSTANT)
    Q_PROPERTY(QString durationLabel READ durationLabel CONSTANT)
    Q_PROPERTY(QString priceFormatted READ priceFormatted CONSTANT)

public:
    QString id;
    QString name;
    qint64 days = 0;
    double price = 0.0;

    // Strict about JSON kinds ("currency" must be text when present but is not kept);
    // throws RecordError and makes no partial record.
    static PlanModel fromJson(const Json &object);

    // "1 Day", "1 Week", "1 Month" for exactly 1, 7 and 30 days, otherwise "N Days".
    QString durationLabel() const;
    // The euro sign and the price with two decimals, no space: "€9.50".
    QString priceFormatted() const;

    bool operator==(const PlanModel &) const = default;
};
