/*
 * Turns Qt values into wire JSON and reads single fields out of a JSON record without converting
 * between kinds. Each typed read in StrictFields first asks present(), which folds an absent key
 * and JSON null into one null pointer, then checks the kind and either returns the value or leaves
 * through wrongKind(). The reads with a fallback for integers and text only add the default to
 * their optional counterparts.
 */
#include "json.h"

#include <limits>

QString jsonKindName(const Json &value)
{
    switch (value.type()) {
    case Json::value_t::null: return QStringLiteral("null");
    case Json::value_t::object: return QStringLiteral("an object");
    case Json::value_t::array: return QStringLiteral("an array");
    case Json::value_t::string: return QStringLiteral("text");
    case Json::value_t::boolean: return QStringLiteral("a boolean");
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return QStringLiteral("an integer");
    case Json::value_t::number_float: return QStringLiteral("a real number");
    default: return QStringLiteral("an unknown value");
    }
}

Json jsonText(const QString &text)
{
    return text.toStdString();
}

// An empty optional becomes JSON null, while an empty string stays an empty JSON string.
Json jsonText(const std::optional<QString> &text)
{
    return text ? Json(text->toStdString()) : Json(nullptr);
}

Json jsonInteger(const std::optional<qint64> &value)
{
    return value ? Json(static_cast<std::int64_t>(*value)) : Json(nullptr);
}

// Keeps a reference to the object and the bare name pointer, so both must outlive the reader.
// Checking for an object here lets every later read call find() without testing again.
StrictFields::StrictFields(const Json &object, const char *recordName)
    : m_object(object)
    , m_recordName(recordName)
{
    if (!object.is_object()) {
        throw RecordError(QStringLiteral("the %1 record is %2, not an object")
                              .arg(QLatin1String(recordName), jsonKindName(object))
                              .toStdString());
    }
}

const Json *StrictFields::present(const char *key) const
{
    const auto it = m_object.find(key);
    if (it == m_object.end() || it->is_null()) {
        return nullptr;
    }
    // Points into the caller's JSON, so it is valid only while that object is unchanged.
    return &*it;
}

// Always throws, which is why callers use the value right after their check without an else
// branch.
void StrictFields::wrongKind(const char *key, const char *expected, const Json &value) const
{
    throw RecordError(QStringLiteral("\"%1\" of the %2 record should be %3, not %4")
                          .arg(QLatin1String(key), QLatin1String(m_recordName), QLatin1String(expected),
                               jsonKindName(value))
                          .toStdString());
}

std::optional<qint64> StrictFields::optionalInteger(const char *key) const
{
    const Json *value = present(key);
    if (!value) {
        return std::nullopt;
    }
    // Tested first because is_number_integer() is also true for unsigned values. The parser stores
    // non-negative integers as unsigned, so 9223372036854775808, one above the qint64 maximum,
    // arrives here and must be refused before the cast would turn it negative.
    if (value->is_number_unsigned()) {
        const auto number = value->get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max())) {
            wrongKind(key, "an integer within 64 bits", *value);
        }
        return static_cast<qint64>(number);
    }
    // A real number fails here even when whole: 5.0 throws.
    if (!value->is_number_integer()) {
        wrongKind(key, "an integer", *value);
    }
    return value->get<std::int64_t>();
}

qint64 StrictFields::integer(const char *key, qint64 fallback) const
{
    return optionalInteger(key).value_or(fallback);
}

double StrictFields::real(const char *key, double fallback) const
{
    const Json *value = present(key);
    if (!value) {
        return fallback;
    }
    // Accepts integers too, so 5 reads as 5.0, unlike the integer reads, which refuse the reverse.
    if (!value->is_number()) {
        wrongKind(key, "a number", *value);
    }
    return value->get<double>();
}

bool StrictFields::boolean(const char *key, bool fallback) const
{
    const Json *value = present(key);
    if (!value) {
        return fallback;
    }
    if (!value->is_boolean()) {
        wrongKind(key, "a boolean", *value);
    }
    return value->get<bool>();
}

std::optional<QString> StrictFields::optionalText(const char *key) const
{
    const Json *value = present(key);
    if (!value) {
        return std::nullopt;
    }
    if (!value->is_string()) {
        wrongKind(key, "text", *value);
    }
    return QString::fromStdString(value->get_ref<const std::string &>());
}

QList<QPair<QString, QString>> StrictFields::textPairs(const char *key) const
{
    QList<QPair<QString, QString>> pairs;
    const Json *value = present(key);
    if (!value) {
        return pairs;
    }
    if (!value->is_object()) {
        wrongKind(key, "an object", *value);
    }
    for (const auto &[name, text] : value->items()) {
        // One value that is not text, null included, rejects the whole field; no partial list is
        // returned.
        if (!text.is_string()) {
            wrongKind(key, "an object of texts", *value);
        }
        pairs.append(
            {QString::fromStdString(name), QString::fromStdString(text.get_ref<const std::string &>())});
    }
    return pairs;
}

QString StrictFields::text(const char *key, const QString &fallback) const
{
    return optionalText(key).value_or(fallback);
}
