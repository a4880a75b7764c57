#pragma once

#include "json.h"

#include <QString>

// One paid plan: a fixed length of access for a price in euros.
struct PlanModel
{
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
