#pragma once

#include "models/json.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Turns an answer's bytes into JSON: decoded by the character set its Content-Type names
// (UTF-8 for application/json and Latin-1 for anything else when it names none), then
// parsed. On failure `error` describes where and why, as the decoder or parser put it.
struct AnswerBody
{
    std::optional<Json> json;
    QString error;

    static AnswerBody parse(const QByteArray &bytes, const QByteArray &contentType);
};

// The media type and charset parameter of a Content-Type value, both lower-cased.
struct ContentType
{
    QByteArray mediaType;
    std::optional<QByteArray> charset;

    static ContentType parse(const QByteArray &value);
};
