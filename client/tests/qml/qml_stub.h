#pragma once

#include "notification_stand_in.h"
#include "stub_service.h"

#include <QObject>
#include <QSize>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

// The stub service as QML tests see it: script answers and read what was asked.
class QmlStub : public QObject
{
    Q_OBJECT
public:
    explicit QmlStub(StubService *stub, QObject *parent = nullptr);

    // Answers every `method` request to `path` with `status` and `body` (a path with a
    // query is answered before the same path without);
    // `delayMs` holds the answer back.
    Q_INVOKABLE void route(const QString &method, const QString &path, int status, const QString &body,
                           int delayMs = 0);
    // As route(), but each answer is kept back until release().
    Q_INVOKABLE void hold(const QString &method, const QString &path, int status, const QString &body);
    Q_INVOKABLE void release();
    // Forgets the recorded requests and every scripted answer but the researcher's.
    Q_INVOKABLE void reset();
    // Requests received so far: [{method, target, path, body, authorization, contentType}].
    Q_INVOKABLE QVariantList requests() const;
    Q_INVOKABLE int count(const QString &method, const QString &path) const;
    // Stands in for Zotero's connector: its ping and import are answered by the stub with
    // these statuses (the import recorded like any request).
    Q_INVOKABLE void zoteroRunning(int importStatus);
    // Points the connector at an address where nothing listens.
    Q_INVOKABLE void zoteroAbsent();
    // What the system clipboard holds now.
    Q_INVOKABLE QString clipboardText() const;
    // A saved file's text, and an image file's size (invalid when it is no image).
    Q_INVOKABLE QString fileText(const QString &path) const;
    Q_INVOKABLE QSize imageSize(const QString &path) const;
    // The summaries of the desktop notices sent so far, and a click on the one at `index`.
    Q_INVOKABLE QStringList notifications() const;
    Q_INVOKABLE void activateNotification(int index);

private:
    // The one of the test process, served from the first stub on: every file of cases makes a
    // stub of its own.
    static NotificationStandIn &standIn();

    StubService *m_stub;
};
