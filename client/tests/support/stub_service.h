#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

#include <optional>

// A scripted HTTP service on 127.0.0.1 with a port the OS picks, for tests of the client.
// It records every request it reads and answers as the test scripts it: by route
// ("GET /api/v1/plans", query left out) or, failing that, from a queue.
class StubService : public QObject
{
    Q_OBJECT
public:
    struct Request
    {
        QByteArray method;
        QByteArray target; // path with query, as sent
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        // When it was read, in milliseconds from the stub's start.
        qint64 receivedMs = 0;

        bool hasHeader(const QByteArray &name) const;
        QByteArray header(const QByteArray &name) const;
        QByteArray path() const; // target without its query
    };

    struct Answer
    {
        enum class Mode {
            Respond, // send the status, headers and body
            Drop, // close the connection without answering
            Silent, // keep the connection open and never answer
            Held, // keep the connection open until the test releases an answer
        };
        int status = 200;
        std::optional<QByteArray> contentType = QByteArrayLiteral("application/json");
        // Further header fields of the answer.
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        int delayMs = 0;
        Mode mode = Mode::Respond;
        // Leaves the connection open for the client's next request.
        bool keepAlive = false;
        // Kept back, whatever its delay, until releaseHeldBack() is called.
        bool heldBack = false;

        static Answer json(int status, const QByteArray &body);
        static Answer drop();
        static Answer silent();
        static Answer held();
    };

    explicit StubService(QObject *parent = nullptr);

    bool start();
    quint16 port() const;
    QString baseUrl() const; // http://127.0.0.1:PORT
    QString apiUrl() const; // baseUrl + /api/v1

    // Answers every request to `method` and `path` with `answer`: every query when `path`
    // has none, and before that route when it has one.
    void route(const QByteArray &method, const QByteArray &path, const Answer &answer);
    // Answers the next request that matches no route.
    void enqueue(const Answer &answer);
    // Answers the oldest held request, if its connection is still open, with `answer`.
    bool release(const Answer &answer);
    // Held requests not yet released.
    int heldCount() const { return int(m_held.size()); }
    // Sends the answers kept back so far (Answer::held), in the order their requests came.
    void releaseHeldBack();

    QList<Request> requests;
    // Connections the client closed.
    int disconnects = 0;

private:
    void readFrom(class QTcpSocket *socket);
    void respond(QTcpSocket *socket, const Answer &answer);

    QTcpServer m_server;
    QHash<QByteArray, Answer> m_routes;
    QList<Answer> m_queue;
    QList<QPointer<QTcpSocket>> m_held;
    QElapsedTimer m_clock;
    QList<QPair<QPointer<QTcpSocket>, Answer>> m_heldBack;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};
