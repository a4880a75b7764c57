/*
 * Has the service write the chosen papers as text, then puts that text on the clipboard or hands
 * it to Zotero. Both actions share the busy flag, which is taken before the first wait and refuses
 * a second action until it is released. After each wait they check that the object still exists
 * before touching it, and after the export also that the session is the same. The result is a line
 * of text for success or failure, or null when there is nothing to tell.
 */
#include "paper_export.h"

#include "models/qml_value.h"
#include "services/api_service.h"
#include "services/clipboard.h"
#include "services/guarded.h"
#include "services/zotero_connector.h"

#include <QPointer>

namespace {

QString papers(qsizetype count)
{
    return count == 1 ? QStringLiteral("1 paper") : QStringLiteral("%1 papers").arg(count);
}

// Any value other than BibTeX ends up as RIS.
PaperFormat paperFormat(PaperExport::Format format)
{
    return format == PaperExport::BibTeX ? PaperFormat::BibTeX : PaperFormat::Ris;
}

} // namespace

QString PaperExport::copiedText(qsizetype count, PaperFormat format)
{
    return papers(count) + QStringLiteral(" copied as ") + formatLabel(format);
}

QString PaperExport::sentText(qsizetype count)
{
    return QStringLiteral("Sent ") + papers(count) + QStringLiteral(" to Zotero");
}

void PaperExport::setBusy(bool busy)
{
    if (m_busy != busy) {
        m_busy = busy;
        emit busyChanged();
    }
}

QCoro::QmlTask PaperExport::copy(qint64 searchId, const QList<qint64> &paperIds, Format format)
{
    // The ids are taken by value because the caller's list may be gone by the time the export
    // answers.
    return [](QPointer<PaperExport> self, qint64 searchId, QList<qint64> ids,
              PaperFormat format) -> QCoro::Task<QVariant> {
        // A refused call leaves the flag alone, as it belongs to the action still running. Nothing
        // waits between this test and `setBusy(true)`, so two calls cannot both get past it.
        if (self->m_busy || ids.isEmpty()) {
            co_return qmlNull();
        }
        self->setBusy(true);
        const QPointer<ApiService> api = ApiService::instance();
        const quint64 session = api->session();
        const ApiResult<QString> text = co_await guarded(api->exportPapers(searchId, format, ids));
        if (!self) {
            co_return qmlNull(); // the screen is gone
        }
        // Released before the outcomes part ways, so that none of the returns below can leave the
        // object busy.
        self->setBusy(false);
        if (!api || api->session() != session) {
            co_return qmlNull(); // these papers are another session's
        }
        if (!text.isSuccess() || !text.data) {
            co_return QVariant(text.error.value_or(QStringLiteral("Export failed")));
        }
        Clipboard::copy(*text.data);
        co_return QVariant(copiedText(ids.size(), format));
    }(this, searchId, paperIds, paperFormat(format));
}

QCoro::QmlTask PaperExport::sendToZotero(qint64 searchId, const QList<qint64> &paperIds)
{
    return [](QPointer<PaperExport> self, qint64 searchId, QList<qint64> ids) -> QCoro::Task<QVariant> {
        if (self->m_busy || ids.isEmpty()) {
            co_return qmlNull();
        }
        // Unlike in `copy`, the flag is held across two waits, the export and the import. Each
        // early return in between therefore has to release it itself, except where the object no
        // longer exists.
        self->setBusy(true);
        const QPointer<ApiService> api = ApiService::instance();
        const quint64 session = api->session();
        const ApiResult<QString> ris = co_await guarded(api->exportPapers(searchId, PaperFormat::Ris, ids));
        if (!self) {
            co_return qmlNull();
        }
        if (!api || api->session() != session) {
            self->setBusy(false);
            co_return qmlNull();
        }
        if (!ris.isSuccess() || !ris.data) {
            self->setBusy(false);
            co_return QVariant(ris.error.value_or(QStringLiteral("Export failed")));
        }
        // Zotero was asked on the user's behalf: its outcome is told even if the session
        // has ended since, but not once the screen is gone.
        const ZoteroConnector::Outcome outcome = co_await ZoteroConnector::importRis(*ris.data);
        // The object may have been destroyed during the import as well, so the check made after
        // the export is not enough.
        if (!self) {
            co_return qmlNull();
        }
        self->setBusy(false);
        switch (outcome.kind) {
        case ZoteroConnector::Outcome::Kind::Imported: co_return QVariant(sentText(ids.size()));
        case ZoteroConnector::Outcome::Kind::NotRunning:
            co_return QVariant(QStringLiteral("Zotero is not running. Start Zotero and try again."));
        // A refusal leaves the switch for the last line, which adds the HTTP status to the
        // message.
        case ZoteroConnector::Outcome::Kind::Refused: break;
        }
        co_return QVariant(QStringLiteral("Zotero refused the papers (HTTP %1)").arg(outcome.status));
    }(this, searchId, paperIds);
}
