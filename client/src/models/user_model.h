#pragma once

#include "json.h"

#include <QString>

#include <optional>

// The signed-in account as the service describes it. Immutable: a change on the
// service arrives as a new record.
struct UserModel
{
    qint64 id = 0;
    QString email;
    std::optional<QString> username;
    bool isAdmin = false;
    bool isActive = true;
    std::optional<QString> createdAt;
    std::optional<QString> accessUntil;
    bool hasSubscription = false;
    qint64 freeSearchesToday = 100; // free searches left today
    QString preferredLanguage = QStringLiteral("en");
    std::optional<QString> referralCode;
    double referralCredits = 0.0;
    bool isPublic = false;
    std::optional<qint64> institutionId;

    // Strict about JSON kinds; throws RecordError and makes no partial record.
    static UserModel fromJson(const Json &object);
    Json toJson() const;

    // The name to greet the user by: the username when present (even empty),
    // otherwise the part of the e-mail before its first "@".
    QString displayName() const;

    bool operator==(const UserModel &) const = default;
};
