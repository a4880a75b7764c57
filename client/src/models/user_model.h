#pragma once

#include "json.h"
#include "qml_value.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The signed-in account as the service describes it. Immutable: a change on the
// service arrives as a new record. QML reads it as the value type `userModel`;
// absent optional fields read as null there.
struct UserModel
{
    Q_GADGET
    QML_VALUE_TYPE(userModel)
    Q_PROPERTY(qint64 id MEMBER id CONSTANT)
    Q_PROPERTY(QString email MEMBER email CONSTANT)
    Q_PROPERTY(QVariant username READ usernameValue CONSTANT)
    Q_PROPERTY(QString displayName READ displayName CONSTANT)
    Q_PROPERTY(bool isPremium READ isPremium CONSTANT)
    Q_PROPERTY(bool isAdmin MEMBER isAdmin CONSTANT)
    Q_PROPERTY(bool isActive MEMBER isActive CONSTANT)
    Q_PROPERTY(QVariant createdAt READ createdAtValue CONSTANT)
    Q_PROPERTY(QVariant accessUntil READ accessUntilValue CONSTANT)
    Q_PROPERTY(bool hasSubscription MEMBER hasSubscription CONSTANT)
    Q_PROPERTY(qint64 freeSearchesToday MEMBER freeSearchesToday CONSTANT)
    Q_PROPERTY(QString preferredLanguage MEMBER preferredLanguage CONSTANT)
    Q_PROPERTY(QVariant referralCode READ referralCodeValue CONSTANT)
    Q_PROPERTY(double referralCredits MEMBER referralCredits CONSTANT)
    Q_PROPERTY(bool isPublic MEMBER isPublic CONSTANT)
    Q_PROPERTY(QVariant institutionId READ institutionIdValue CONSTANT)

public:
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
    // A paying user: subscribed, or with an access date (never compared with today).
    bool isPremium() const { return hasSubscription || accessUntil.has_value(); }

    QVariant usernameValue() const { return qmlValue(username); }
    QVariant createdAtValue() const { return qmlValue(createdAt); }
    QVariant accessUntilValue() const { return qmlValue(accessUntil); }
    QVariant referralCodeValue() const { return qmlValue(referralCode); }
    QVariant institutionIdValue() const { return qmlValue(institutionId); }

    bool operator==(const UserModel &) const = default;
};
