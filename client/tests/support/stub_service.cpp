/*
 * Listens on localhost and answers HTTP requests from a script. A socket's bytes gather in
 * m_buffers until readFrom() has a whole request, which it records and matches to a route, then to
 * the queue, then to a 404; respond() carries the answer out. There are two ways to wait: heldBack
 * keeps the chosen answer beside its socket until releaseHeldBack(), while Mode::Held keeps only
 * the socket and release() supplies the answer.
 */
#include "stub_service.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <utility>

// Tells a missing header from one sent empty, which header() reports alike.
bool StubService::Request::hasHeader(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

QByteArray StubService::Request::header(const QByteArray &name) const
{
    // When a name is repeated, the first value wins.
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return {};
}

QByteArray StubService::Request::path() const
{
    const qsizetype q = target.indexOf('?');
    return q < 0 ? target : target.left(q);
}

StubService::Answer StubService::Answer::json(int status, const QByteArray &body)
{
    Answer a;
    a.status = status;
    a.body = body;
    return a;
}

// Cuts the connection without sending a byte, so the client gets no HTTP status.
StubService::Answer StubService::Answer::drop()
{
    Answer a;
    a.mode = Mode::Drop;
    return a;
}

// Leaves the connection open and unanswered, so that a client's own time limit can run out.
StubService::Answer StubService::Answer::silent()
{
    Answer a;
    a.mode = Mode::Silent;
    return a;
}

StubService::Answer StubService::Answer::held()
{
    Answer a;
    a.mode = Mode::Held;
    return a;
}

StubService::StubService(QObject *parent)
    : QObject(parent)
{
    m_clock.start();
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                ++disconnects;
                m_buffers.remove(socket);
                // Deleted later because this runs inside the socket's own signal.
                socket->deleteLater();
            });
        }
    });
}

bool StubService::start()
{
    return m_server.listen(QHostAddress::LocalHost, 0);
}

quint16 StubService::port() const
{
    return m_server.serverPort();
}

QString StubService::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

QString StubService::apiUrl() const
{
    return baseUrl() + QStringLiteral("/api/v1");
}

void StubService::route(const QByteArray &method, const QByteArray &path, const Answer &answer)
{
    // The key has the form "GET /api/v1/papers", just as readFrom() builds it; the path may
    // include a query.
    m_routes.insert(method + ' ' + path, answer);
}

void StubService::enqueue(const Answer &answer)
{
    m_queue.append(answer);
}

bool StubService::release(const Answer &answer)
{
    while (!m_held.isEmpty()) {
        const QPointer<QTcpSocket> socket = m_held.takeFirst();
        // Clients that have gone are skipped, so the answer goes to the longest waiting one still
        // connected.
        if (socket && socket->state() == QAbstractSocket::ConnectedState) {
            respond(socket, answer);
            return true;
        }
    }
    return false;
}

void StubService::readFrom(QTcpSocket *socket)
{
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();

    // A connection carries one request at a time: reading resumes only after an answer
    // that keeps the connection open.
    {
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0) {
            // The headers are incomplete: the bytes stay in the buffer and the next readyRead
            // tries again.
            return;
        }
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        Request request;
        // value() gives an empty array for a missing part, so a malformed request line does not
        // read out of range.
        const QList<QByteArray> start = lines.value(0).trimmed().split(' ');
        request.method = start.value(0);
        request.target = start.value(1);
        qsizetype contentLength = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0) {
                continue;
            }
            const QByteArray name = line.left(colon).trimmed();
            const QByteArray value = line.mid(colon + 1).trimmed();
            request.headers.append({name, value});
            if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) {
                contentLength = value.toLongLong();
            }
        }
        // The 4 is the blank line's "\r\n\r\n": with headerEnd 100 and a length of 20, the request
        // is whole at 124 bytes.
        if (buffer.size() < headerEnd + 4 + contentLength) {
            return;
        }
        request.body = buffer.mid(headerEnd + 4, contentLength);
        request.receivedMs = m_clock.elapsed();
        // This ends the life of what `buffer` refers to, so the body has to be copied out before
        // it.
        m_buffers.remove(socket);
        // Bytes arriving from now on stay in the socket until respond() listens again.
        disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
        requests.append(request);

        // A route for the whole target, query and all, comes before the one for its path.
        const QByteArray exact = request.method + ' ' + request.target;
        const QByteArray key = request.method + ' ' + request.path();
        Answer answer;
        if (m_routes.contains(exact)) {
            answer = m_routes.value(exact);
        } else if (m_routes.contains(key)) {
            answer = m_routes.value(key);
        } else if (!m_queue.isEmpty()) {
            // A queued answer serves one request, whereas a route stays for later ones.
            answer = m_queue.takeFirst();
        } else {
            answer = Answer::json(404, R"({"error":"No scripted answer"})");
        }

        if (answer.heldBack) {
            m_heldBack.append({QPointer<QTcpSocket>(socket), answer});
        } else if (answer.delayMs > 0) {
            // The client may hang up during the delay, which deletes the socket; the pointer is
            // then null and nothing is sent.
            QPointer<QTcpSocket> guarded(socket);
            QTimer::singleShot(answer.delayMs, this, [this, guarded, answer] {
                if (guarded) {
                    respond(guarded, answer);
                }
            });
        } else {
            respond(socket, answer);
        }
    }
}

void StubService::releaseHeldBack()
{
    // The list is emptied first because respond() can read a further request, whose held answer
    // must join a new list and not the one being walked.
    const auto held = std::exchange(m_heldBack, {});
    for (const auto &[socket, answer] : held) {
        if (socket) {
            respond(socket, answer);
        }
    }
}

void StubService::respond(QTcpSocket *socket, const Answer &answer)
{
    switch (answer.mode) {
    case Answer::Mode::Silent: return;
    case Answer::Mode::Held: m_held.append(socket); return;
    case Answer::Mode::Drop: socket->abort(); return;
    case Answer::Mode::Respond: break;
    }
    QByteArray out = "HTTP/1.1 " + QByteArray::number(answer.status) + " Scripted\r\n";
    // Without a content type the header is left out altogether.
    if (answer.contentType) {
        out += "Content-Type: " + *answer.contentType + "\r\n";
    }
    for (const auto &[name, value] : answer.headers) {
        out += name + ": " + value + "\r\n";
    }
    out += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
    out += answer.keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    out += answer.body;
    socket->write(out);
    if (!answer.keepAlive) {
        // Closes only after the bytes just written have gone out, unlike the abort() above.
        socket->disconnectFromHost();
        return;
    }
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
    // Bytes that came in while nobody listened raise no new readyRead, so they are read at once.
    if (socket->bytesAvailable() > 0) {
        readFrom(socket);
    }
}
