#pragma once

#include "api_result.h"
#include "models/json.h"

#include <QList>
#include <QString>

// Reading a service answer into typed records: the members an answer must hold, the
// records of a list answer, and the wrapping that turns an unreadable answer into a
// failure the user is shown instead of an exception.
namespace answers {

// The service's answer was a 2xx or an error status, but not of the form we rely on.
struct BadAnswer
{
    QString reason;
};

inline QString unreadable(const QString &reason)
{
    return QStringLiteral("The service's answer could not be read: %1.").arg(reason);
}

inline const Json &member(const Json &answer, const char *key, Json::value_t kind, const char *kindName)
{
    const auto it = answer.find(key);
    if (it == answer.end() || it->is_null()) {
        throw BadAnswer{QStringLiteral("it has no \"%1\"").arg(QLatin1String(key))};
    }
    if (it->type() != kind) {
        throw BadAnswer{QStringLiteral("\"%1\" should be %2, not %3")
                            .arg(QLatin1String(key), QLatin1String(kindName), jsonKindName(*it))};
    }
    return *it;
}

inline const Json &objectMember(const Json &answer, const char *key)
{
    return member(answer, key, Json::value_t::object, "an object");
}

inline const Json &arrayMember(const Json &answer, const char *key)
{
    return member(answer, key, Json::value_t::array, "an array");
}

// The records of a list answer's array `key`, each read by its own fromJson.
template<typename Record>
QList<Record> recordsIn(const Json &answer, const char *key)
{
    QList<Record> records;
    for (const Json &item : arrayMember(answer, key)) {
        records.append(Record::fromJson(item));
    }
    return records;
}

// Typed wrapping: a failed transport result keeps its error and status; a successful one
// is read by `build`, and an answer that `build` cannot read becomes a failure with the
// answer's status instead of an exception.
template<typename T, typename Build>
ApiResult<T> typed(const ApiResult<Json> &result, Build &&build)
{
    if (!result.isSuccess()) {
        return ApiResult<T>::failureOf(result);
    }
    try {
        return ApiResult<T>::success(build(*result.data), result.statusCode);
    } catch (const BadAnswer &bad) {
        return ApiResult<T>::failure(unreadable(bad.reason), result.statusCode);
    } catch (const RecordError &bad) {
        return ApiResult<T>::failure(unreadable(QString::fromUtf8(bad.what())), result.statusCode);
    }
}

} // namespace answers
