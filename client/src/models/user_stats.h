#pragma once

#include "json.h"

#include <QStringList>

#include <array>

// The account's four counters as the statistics answer states them, each kept in the
// text form of whatever value came: the client computes none of them.
struct UserStats
{
    // The four keys, in the dashboard grid's order.
    static const std::array<const char *, 4> keys;

    // One text per key: integers in decimal, real numbers with their point (3.0 stays
    // 3.0), texts unchanged, and "0" for a missing or null value.
    QStringList values;

    // The counters when no answer has come.
    static UserStats none();
    // Throws RecordError when the answer is not an object.
    static UserStats fromJson(const Json &object);

    bool operator==(const UserStats &) const = default;
};
