#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

// Wire JSON keeps integers apart from real numbers (5.0 is not 5) and keeps key order,
// which Qt's own JSON reader does not; every record and request body uses this type.
using Json = nlohmann::ordered_json;

// Thrown by a strict record read when a present value has the wrong JSON kind.
class RecordError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

QString jsonKindName(const Json &value);
Json jsonText(const QString &text);
Json jsonText(const std::optional<QString> &text);
Json jsonInteger(const std::optional<qint64> &value);

// Strict reads of one field: an absent key or JSON null gives the default (or nothing);
// any other kind than the field's throws RecordError naming the key.
class StrictFields
{
public:
    StrictFields(const Json &object, const char *recordName);

    qint64 integer(const char *key, qint64 fallback) const;
    std::optional<qint64> optionalInteger(const char *key) const;
    double real(const char *key, double fallback) const;
    bool boolean(const char *key, bool fallback) const;
    QString text(const char *key, const QString &fallback) const;
    std::optional<QString> optionalText(const char *key) const;
    // An object whose every value is text, in the order the keys came.
    QList<QPair<QString, QString>> textPairs(const char *key) const;

private:
    const Json *present(const char *key) const;
    [[noreturn]] void wrongKind(const char *key, const char *expected, const Json &value) const;

    const Json &m_object;
    const char *m_recordName;
};
