/*
 * Reads the account record from JSON, writes it back under the same keys, and derives the name to
 * show for it.
 */
#include "user_model.h"

UserModel UserModel::fromJson(const Json &object)
{
    const StrictFields f(object, "user");
    UserModel u;
    // The fallbacks from here on match the header's initialisers, such as active and 100 free
    // searches; a default changed in one place must change in the other.
    u.id = f.integer("id", 0);
    u.email = f.text("email", QString());
    u.username = f.optionalText("username");
    u.isAdmin = f.boolean("is_admin", false);
    u.isActive = f.boolean("is_active", true);
    u.createdAt = f.optionalText("created_at");
    u.accessUntil = f.optionalText("access_until");
    u.hasSubscription = f.boolean("has_subscription", false);
    u.freeSearchesToday = f.integer("free_searches_today", 100);
    u.preferredLanguage = f.text("preferred_language", QStringLiteral("en"));
    u.referralCode = f.optionalText("referral_code");
    u.referralCredits = f.real("referral_credits", 0.0);
    u.isPublic = f.boolean("is_public", false);
    u.institutionId = f.optionalInteger("institution_id");
    return u;
}

Json UserModel::toJson() const
{
    // Derived values such as displayName and isPremium are not written, since they follow from the
    // stored fields.
    Json o = Json::object();
    o["id"] = static_cast<std::int64_t>(id);
    o["email"] = jsonText(email);
    o["username"] = jsonText(username);
    o["is_admin"] = isAdmin;
    o["is_active"] = isActive;
    o["created_at"] = jsonText(createdAt);
    o["access_until"] = jsonText(accessUntil);
    o["has_subscription"] = hasSubscription;
    o["free_searches_today"] = static_cast<std::int64_t>(freeSearchesToday);
    o["preferred_language"] = jsonText(preferredLanguage);
    o["referral_code"] = jsonText(referralCode);
    o["referral_credits"] = referralCredits;
    o["is_public"] = isPublic;
    o["institution_id"] = jsonInteger(institutionId);
    return o;
}

QString UserModel::displayName() const
{
    if (username) {
        return *username;
    }
    // Without an "@" the index is -1 and the whole text serves as the name. For "ann@lab" it is 3,
    // which leaves "ann"; a leading "@" leaves an empty name.
    const qsizetype at = email.indexOf(QLatin1Char('@'));
    return at < 0 ? email : email.left(at);
}
