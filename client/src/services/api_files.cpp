// The calls whose answers are files rather than JSON records: papers exported as text and
// the search's archive saved to the documents folder.
#include "api_service.h"

#include "answer_body.h"
#include "logging.h"

#include <QDir>
#include <QNetworkRequest>
#include <QPointer>
#include <QSaveFile>

// Fetches an answer as raw bytes, unlike sendJson, which insists on a JSON object. failureText is
// a reference still read after the wait, so a caller passing a temporary must await the call in
// the same expression.
QCoro::Task<ApiResult<QByteArray>>
ApiService::getBytes(const QString &path, std::chrono::milliseconds timeout, const QString &failureText)
{
    QPointer<ApiService> self(this);
    // The session is noted before the request leaves. A 401 that arrives after a new sign-in then
    // carries an old number, and expireSession ignores it.
    const std::optional<quint64> tokenSession = m_token ? std::optional(m_session) : std::nullopt;
    QNetworkRequest request(urlFor(path));
    if (m_token) {
        request.setRawHeader(QByteArrayLiteral("Authorization"), "Bearer " + m_token->toUtf8());
    }
    const std::variant<RawAnswer, Failure> outcome = co_await awaitReply(m_network.get(request), timeout);
    if (const Failure *failure = std::get_if<Failure>(&outcome)) {
        co_return ApiResult<QByteArray>::failure(*failure);
    }
    // The service may be destroyed during the wait; this test must come before expireSession uses
    // the object.
    if (!self) {
        co_return ApiResult<QByteArray>::failure(
            Failure{Failure::Kind::Client, QStringLiteral("the client is gone")});
    }
    const RawAnswer &answer = std::get<RawAnswer>(outcome);
    if (answer.statusCode == 401 && tokenSession) {
        co_await expireSession(*tokenSession);
    }
    // Only 200 counts as a file. Any other status, other 2xx codes included, becomes a failure.
    if (answer.statusCode != 200) {
        // An error answer keeps its status here, whatever its body holds.
        QString error = failureText;
        // The service's own "error" text wins when the body is a JSON object holding one as a
        // string; an HTML error page, for instance, leaves failureText in place.
        const AnswerBody body = AnswerBody::parse(answer.body, answer.contentType);
        if (body.json && body.json->is_object()) {
            const auto it = body.json->find("error");
            if (it != body.json->end() && it->is_string()) {
                error = QString::fromStdString(it->get<std::string>());
            }
        }
        co_return ApiResult<QByteArray>::failure(error, answer.statusCode);
    }
    co_return ApiResult<QByteArray>::success(answer.body, answer.statusCode);
}

QCoro::Task<ApiResult<QString>> ApiService::exportPapers(qint64 searchId, PaperFormat format,
                                                         const QList<qint64> &paperIds)
{
    const QString path = QStringLiteral("/search/%1/export?format=%2").arg(searchId).arg(formatName(format));
    // An empty id list means every paper of the search, asked for in one request without
    // paper_ids.
    if (paperIds.isEmpty()) {
        const ApiResult<QByteArray> all
            = co_await getBytes(path, requestTimeout, QStringLiteral("Export failed"));
        co_return all.isSuccess() ? ApiResult<QString>::success(QString::fromUtf8(*all.data), all.statusCode)
                                  : ApiResult<QString>::failureOf(all);
    }
    // The service takes a bounded number of ids a request; the texts of a format's
    // records follow each other, so the parts are joined as they come.
    QPointer<ApiService> self(this);
    QString text;
    // mid() stops at the end of the list, so the last request may be shorter: with a limit of 100,
    // 250 ids would go out as 100, 100 and 50.
    for (qsizetype first = 0; first < paperIds.size(); first += exportIdsPerRequest) {
        QStringList ids;
        for (const qint64 id : paperIds.mid(first, exportIdsPerRequest)) {
            ids << QString::number(id);
        }
        const ApiResult<QByteArray> part
            = co_await getBytes(path + QStringLiteral("&paper_ids=") + ids.join(QLatin1Char(',')),
                                requestTimeout, QStringLiteral("Export failed"));
        // One failed part fails the whole export and drops the earlier parts, so a caller is not
        // handed an incomplete text as a success.
        if (!part.isSuccess()) {
            co_return ApiResult<QString>::failureOf(part);
        }
        // The next round calls getBytes on this object, so it must still exist.
        if (!self) {
            co_return ApiResult<QString>::failure(
                Failure{Failure::Kind::Client, QStringLiteral("the client is gone")});
        }
        // A line break is added only where the previous part lacks one, which keeps two records
        // off the same line without adding blank lines. The first part gets none before it.
        if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n'))) {
            text += QLatin1Char('\n');
        }
        text += QString::fromUtf8(*part.data);
    }
    co_return ApiResult<QString>::success(text, 200);
}

QCoro::Task<ApiResult<QString>> ApiService::downloadSearchResults(qint64 searchId)
{
    const ApiResult<QByteArray> answer
        = co_await getBytes(QStringLiteral("/search/%1/download").arg(searchId), downloadTimeout,
                            QStringLiteral("Download failed"));
    if (!answer.isSuccess()) {
        co_return ApiResult<QString>::failureOf(answer);
    }
    // getBytes reports success only after finding that the service still exists, so this member
    // call needs no check of its own.
    const ApiResult<QString> saved
        = saveInDocuments(QStringLiteral("citation_results_%1.zip").arg(searchId), *answer.data);
    if (!saved.isSuccess()) {
        co_return saved;
    }
    qCInfo(lcApi) << "saved the archive of search" << searchId << "to" << *saved.data;
    co_return saved;
}

QCoro::Task<ApiResult<QString>> ApiService::savePrismaSvg(qint64 searchId)
{
    const ApiResult<QByteArray> answer
        = co_await getBytes(QStringLiteral("/search/%1/prisma?format=svg").arg(searchId), requestTimeout,
                            QStringLiteral("The diagram could not be saved"));
    if (!answer.isSuccess()) {
        co_return ApiResult<QString>::failureOf(answer);
    }
    // The name depends only on the search id, so saving the same diagram again replaces the
    // earlier file.
    co_return saveInDocuments(QStringLiteral("prisma_%1.svg").arg(searchId), *answer.data);
}

ApiResult<QString> ApiService::saveInDocuments(const QString &fileName, const QByteArray &bytes) const
{
    // Written through a temporary file renamed into place, so a failed write never
    // leaves a truncated file and never destroys an earlier good one.
    const auto writeFailure = [](const QString &description) {
        // Kind Other puts the description into the message the user sees, and the status stays 0.
        return ApiResult<QString>::failure(Failure{Failure::Kind::Other, description});
    };
    if (documentsFolder.isEmpty()) {
        return writeFailure(QStringLiteral("the documents folder is not available"));
    }
    // mkpath also creates missing parent folders, and succeeds when the folder is already there.
    if (!QDir().mkpath(documentsFolder)) {
        return writeFailure(QStringLiteral("cannot create the folder %1").arg(documentsFolder));
    }
    const QString path = documentsFolder + QLatin1Char('/') + fileName;
    QSaveFile file(path);
    // The order matters: commit() performs the rename and is reached only when the file opened and
    // every byte was taken. Without it, QSaveFile discards the temporary file and leaves the
    // target alone.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        return writeFailure(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    }
    // No request is involved here, but isSuccess() requires a 2xx status, so 200 is filled in.
    return ApiResult<QString>::success(path, 200);
}
