/*
 * Reads a service answer in three steps, each of which can end it with an error text: find the
 * character set, decode the bytes, parse the text as JSON. The Content-Type value is taken apart
 * first because it decides how the bytes are decoded.
 */
#include "answer_body.h"

#include <QList>
#include <QStringDecoder>

ContentType ContentType::parse(const QByteArray &value)
{
    ContentType result;
    const QList<QByteArray> parts = value.split(';');
    result.mediaType = parts.value(0).trimmed().toLower();
    // Part 0 is the media type, so parameters start at 1. From 'Application/JSON; Charset="UTF-8"'
    // come application/json and utf-8; if charset is repeated, the last one wins.
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray param = parts.at(i).trimmed();
        const qsizetype eq = param.indexOf('=');
        if (eq < 0 || param.left(eq).trimmed().toLower() != "charset") {
            continue;
        }
        QByteArray charset = param.mid(eq + 1).trimmed();
        if (charset.size() >= 2 && charset.startsWith('"') && charset.endsWith('"')) {
            charset = charset.mid(1, charset.size() - 2);
        }
        result.charset = charset.toLower();
    }
    return result;
}

AnswerBody AnswerBody::parse(const QByteArray &bytes, const QByteArray &contentType)
{
    const ContentType type = ContentType::parse(contentType);
    const QByteArray charset = type.charset.value_or(
        type.mediaType == "application/json" ? QByteArrayLiteral("utf-8") : QByteArrayLiteral("iso-8859-1"));

    QStringDecoder decoder(charset.constData());
    if (!decoder.isValid()) {
        return {std::nullopt,
                QStringLiteral("unsupported character set \"%1\" in the answer")
                    .arg(QString::fromLatin1(charset))};
    }
    // Storing the result in a QString runs the decoder, so hasError() has something to report only
    // after this line.
    const QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        return {
            std::nullopt,
            QStringLiteral("the answer holds bytes that are not valid %1").arg(QString::fromLatin1(charset))};
    }

    try {
        return {Json::parse(text.toStdString()), QString()};
    } catch (const Json::parse_error &e) {
        return {std::nullopt, QString::fromUtf8(e.what())};
    }
}
