// Waiting for a signal with a deadline: the answer, the deadline, and both at once.

#include "services/signal_within.h"

#include <QCoroTask>
#include <QTest>
#include <QTimer>

using namespace std::chrono_literals;

class Emitter : public QObject
{
    Q_OBJECT
signals:
    void done();
};

namespace {

// Awaits one `done` (or the deadline) and records how it ended and how often it resumed.
struct Waiting
{
    int resumed = 0;
    std::optional<bool> came;
};

QCoro::Task<> awaitDone(Emitter *emitter, std::chrono::milliseconds timeout, Waiting *into)
{
    const bool came = co_await SignalWithin(emitter, &Emitter::done, timeout);
    into->came = came;
    ++into->resumed;
}

} // namespace

class TestSignalWithin : public QObject
{
    Q_OBJECT
private slots:
    void signalOrDeadline_data()
    {
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<bool>("signalled");
        QTest::addColumn<bool>("expected");
        QTest::newRow("signal well before the deadline") << 60000 << true << true;
        QTest::newRow("no deadline") << -1 << true << true;
        QTest::newRow("deadline without a signal") << 1 << false << false;
    }

    void signalOrDeadline()
    {
        QFETCH(int, timeoutMs);
        QFETCH(bool, signalled);
        QFETCH(bool, expected);
        Emitter emitter;
        Waiting waiting;
        auto task = awaitDone(&emitter, std::chrono::milliseconds(timeoutMs), &waiting);
        QCOMPARE(waiting.resumed, 0);
        if (signalled)
            emit emitter.done();
        QTRY_COMPARE_WITH_TIMEOUT(waiting.resumed, 1, 10000);
        QCOMPARE(waiting.came, std::optional<bool>(expected));
    }

    // The answer comes in the same turn of the event loop as the deadline passes, as when
    // a busy machine delivers a reply just as its time runs out: the waiter resumes once,
    // and the call that lost (still queued when the waiter is gone) touches nothing.
    void answerAndDeadlineTogether_data()
    {
        QTest::addColumn<bool>("answerFirst");
        QTest::newRow("answer sent just before the deadline passes") << true;
        QTest::newRow("answer sent just after the deadline passes") << false;
    }

    void answerAndDeadlineTogether()
    {
        QFETCH(bool, answerFirst);
        for (int round = 0; round < 20; ++round) {
            Emitter emitter;
            Waiting waiting;
            // Timers due together fire in the order they were started, all before the
            // calls they queue are delivered.
            if (answerFirst)
                QTimer::singleShot(0, &emitter, [&emitter] { emit emitter.done(); });
            auto task = awaitDone(&emitter, 0ms, &waiting);
            if (!answerFirst)
                QTimer::singleShot(0, &emitter, [&emitter] { emit emitter.done(); });
            QTRY_COMPARE_WITH_TIMEOUT(waiting.resumed, 1, 10000);
            QVERIFY(waiting.came.has_value());
            // The waiter is gone; a later emission and whatever is still queued do nothing.
            emit emitter.done();
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCOMPARE(waiting.resumed, 1);
        }
    }
};

QTEST_GUILESS_MAIN(TestSignalWithin)

#include "tst_signal_within.moc"
