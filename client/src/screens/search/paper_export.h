#pragma once

#include "models/paper_format.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoroQmlTask>

// Takes papers of a search into the user's own work: copies them to the clipboard as
// BibTeX or RIS, or sends them to the running Zotero. One action at a time; each
// settles with the line the snack bar shows, or null when the screen's session ended.
class PaperExport : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
public:
    enum Format { BibTeX, Ris };
    Q_ENUM(Format)

    using QObject::QObject;

    bool busy() const { return m_busy; }

    Q_INVOKABLE QCoro::QmlTask copy(qint64 searchId, const QList<qint64> &paperIds, Format format);
    Q_INVOKABLE QCoro::QmlTask sendToZotero(qint64 searchId, const QList<qint64> &paperIds);

    // "12 papers copied as BibTeX", "1 paper copied as RIS".
    static QString copiedText(qsizetype count, PaperFormat format);
    // "Sent 12 papers to Zotero".
    static QString sentText(qsizetype count);

signals:
    void busyChanged();

private:
    void setBusy(bool busy);

    bool m_busy = false;
};
