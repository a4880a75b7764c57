/*
 * Adapts StubService to types QML can pass, converting strings to UTF-8 on the way in and back on
 * the way out. Tests name paths without the /api/v1 prefix, which is added here, but the paths in
 * requests() keep it. The stub is borrowed and must outlive this object.
 */
#include "qml_stub.h"

#include "tour_data.h"
#include "tour_search.h"

#include <QClipboard>
#include <QGuiApplication>

QmlStub::QmlStub(StubService *stub, QObject *parent)
    : QObject(parent)
    , m_stub(stub)
{ }

void QmlStub::route(const QString &method, const QString &path, int status, const QString &body, int delayMs)
{
    StubService::Answer answer = StubService::Answer::json(status, body.toUtf8());
    answer.delayMs = delayMs;
    m_stub->route(method.toUtf8(), ("/api/v1" + path).toUtf8(), answer);
}

void QmlStub::hold(const QString &method, const QString &path, int status, const QString &body)
{
    StubService::Answer answer = StubService::Answer::json(status, body.toUtf8());
    // The mark is part of the routed answer, so each request that gets it waits for release(),
    // however long that takes.
    answer.heldBack = true;
    m_stub->route(method.toUtf8(), ("/api/v1" + path).toUtf8(), answer);
}

void QmlStub::release()
{
    m_stub->releaseHeldBack();
}

void QmlStub::reset()
{
    m_stub->requests.clear();
    scriptResearcher(*m_stub);
    scriptSearches(*m_stub);
}

QVariantList QmlStub::requests() const
{
    QVariantList list;
    for (const auto &r : m_stub->requests) {
        list << QVariantMap{
            {QStringLiteral("method"), QString::fromUtf8(r.method)},
            {QStringLiteral("target"), QString::fromUtf8(r.target)},
            {QStringLiteral("path"), QString::fromUtf8(r.path())},
            {QStringLiteral("body"), QString::fromUtf8(r.body)},
            {QStringLiteral("authorization"), QString::fromUtf8(r.header("Authorization"))},
        };
    }
    return list;
}

int QmlStub::count(const QString &method, const QString &path) const
{
    int n = 0;
    for (const auto &r : m_stub->requests) {
        // The query is ignored: a request for /api/v1/searches?page=2 counts for the path
        // /searches.
        n += (r.method == method.toUtf8() && r.path() == ("/api/v1" + path).toUtf8()) ? 1 : 0;
    }
    return n;
}

QString QmlStub::clipboardText() const
{
    return QGuiApplication::clipboard()->text();
}
