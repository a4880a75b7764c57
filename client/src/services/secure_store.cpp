/*
 * Each operation builds a QtKeychain job for one key, hands it to runJob and translates the
 * JobOutcome for its caller. From then on runJob sees to the job's deletion, whether it finishes
 * or times out. Errors and time-outs become text through describe, except that a missing entry is
 * an ordinary result.
 */
#include "secure_store.h"

#include "signal_within.h"

#include <QCoroTask>
#include <qt6keychain/keychain.h>

namespace {

struct JobOutcome
{
    // False after a time-out; the other fields then hold only defaults, so their NoError means
    // nothing.
    bool finished = false;
    QKeychain::Error error = QKeychain::NoError;
    QString errorText;
    QString textData;
};

// Runs one keychain job to its end or to the time-out. The job is never touched after
// a time-out: it deletes itself whenever it does finish.
QCoro::Task<JobOutcome> runJob(QKeychain::Job *job, std::chrono::milliseconds timeout)
{
    // With auto-deletion the job could be gone before its error and text are read below.
    job->setAutoDelete(false);
    // Without a secure backend the job must fail rather than store the value in plain text.
    job->setInsecureFallback(false);
    SignalWithin finished(job, &QKeychain::Job::finished, timeout);
    job->start();
    const bool done = co_await finished;
    if (!done) {
        QObject::connect(job, &QKeychain::Job::finished, job, &QObject::deleteLater);
        co_return JobOutcome{};
    }
    JobOutcome outcome{true, job->error(), job->errorString(), {}};
    // Only a read job carries text; for the other jobs the cast gives null and textData stays
    // empty.
    if (auto *read = qobject_cast<QKeychain::ReadPasswordJob *>(job)) {
        outcome.textData = read->textData();
    }
    job->deleteLater();
    co_return outcome;
}

QString describe(const JobOutcome &outcome, std::chrono::milliseconds timeout)
{
    if (!outcome.finished) {
        return QStringLiteral("the secure store did not answer within %1 ms").arg(timeout.count());
    }
    return outcome.errorText;
}

} // namespace

SecureStore::SecureStore(const QString &service, QObject *parent)
    : QObject(parent)
    , m_service(service)
{ }

QCoro::Task<SecureStore::ReadOutcome> SecureStore::read(const QString &key)
{
    auto *job = new QKeychain::ReadPasswordJob(m_service, this);
    job->setKey(key);
    const JobOutcome outcome = co_await runJob(job, timeout);
    if (outcome.finished && outcome.error == QKeychain::NoError) {
        co_return ReadOutcome{outcome.textData, std::nullopt};
    }
    // Both fields stay absent, which tells a missing entry from a store that failed.
    if (outcome.finished && outcome.error == QKeychain::EntryNotFound) {
        co_return ReadOutcome{};
    }
    co_return ReadOutcome{std::nullopt, describe(outcome, timeout)};
}

QCoro::Task<std::optional<QString>> SecureStore::write(const QString &key, const QString &value)
{
    auto *job = new QKeychain::WritePasswordJob(m_service, this);
    job->setKey(key);
    job->setTextData(value);
    const JobOutcome outcome = co_await runJob(job, timeout);
    if (outcome.finished && outcome.error == QKeychain::NoError) {
        co_return std::nullopt;
    }
    co_return describe(outcome, timeout);
}

QCoro::Task<std::optional<QString>> SecureStore::remove(const QString &key)
{
    auto *job = new QKeychain::DeletePasswordJob(m_service, this);
    job->setKey(key);
    const JobOutcome outcome = co_await runJob(job, timeout);
    // An entry that is already absent is the state the caller wanted, so removing twice succeeds.
    if (outcome.finished
        && (outcome.error == QKeychain::NoError || outcome.error == QKeychain::EntryNotFound)) {
        co_return std::nullopt;
    }
    co_return describe(outcome, timeout);
}
