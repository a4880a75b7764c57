#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <coroutine>
#include <memory>
#include <optional>
#include <utility>

// Awaits one emission of a signal for at most a given time: `co_await SignalWithin(reply,
// &QNetworkReply::finished, 30s)` gives true when the signal came and false when the time
// ran out. A negative time waits for the signal alone.
//
// The signal and the deadline both reach the waiter as queued calls, and whichever
// comes second, or after the awaiter is gone, finds nothing to resume. (The
// time-out of QCoro's signal awaiter resumes its coroutine while the signal's queued call
// can still be pending; that call later writes into the freed awaiter and corrupts the
// heap when an answer and its deadline arrive together, as on a busy machine.)
//
// Only for a signal that has not been emitted yet: connect before starting the work.
class SignalWithin
{
public:
    template<typename Sender, typename Signal>
    SignalWithin(Sender *sender, Signal signal, std::chrono::milliseconds timeout)
        : m_receiver(new QObject)
        , m_deadline(new QTimer(m_receiver))
        , m_state(std::make_shared<State>())
        , m_timeout(timeout)
    {
        const std::weak_ptr<State> state = m_state;
        m_connection = QObject::connect(
            sender, signal, m_receiver, [state] { settle(state, true); }, Qt::QueuedConnection);
        m_deadline->setSingleShot(true);
        QObject::connect(
            m_deadline, &QTimer::timeout, m_receiver, [state] { settle(state, false); },
            Qt::QueuedConnection);
    }

    SignalWithin(const SignalWithin &) = delete;
    SignalWithin &operator=(const SignalWithin &) = delete;

    ~SignalWithin()
    {
        QObject::disconnect(m_connection);
        m_deadline->stop();
        // Not deleted here: the awaiter usually ends inside one of the receiver's own calls.
        m_receiver->deleteLater();
    }

    // The awaiter refers to this object, which stays where it is while the coroutine waits.
    struct Awaiter
    {
        SignalWithin *self;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiter) { self->suspend(waiter); }
        bool await_resume() const noexcept { return self->m_state->came.value_or(false); }
    };
    Awaiter operator co_await() & { return {this}; }
    Awaiter operator co_await() && { return {this}; }

private:
    struct State
    {
        std::coroutine_handle<> waiter;
        std::optional<bool> came;
    };

    void suspend(std::coroutine_handle<> waiter)
    {
        m_state->waiter = waiter;
        if (m_timeout.count() >= 0)
            m_deadline->start(m_timeout);
    }

    // A call still queued when the awaiter is gone finds no state and does nothing.
    static void settle(const std::weak_ptr<State> &weak, bool came)
    {
        const std::shared_ptr<State> state = weak.lock();
        if (!state || state->came)
            return;
        state->came = came;
        if (auto waiter = std::exchange(state->waiter, {}))
            waiter.resume();
    }

    QObject *m_receiver;
    QTimer *m_deadline;
    std::shared_ptr<State> m_state;
    QMetaObject::Connection m_connection;
    std::chrono::milliseconds m_timeout;
};
