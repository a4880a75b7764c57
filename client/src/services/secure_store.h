#pragma once

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <optional>

// The platform's secure credential store (Secret Service on Linux, through QtKeychain),
// reduced to reading, writing and deleting one named entry. Every operation completes:
// a store that fails or does not answer within `timeout` reports an error instead.
class SecureStore : public QObject
{
    Q_OBJECT
public:
    struct ReadOutcome
    {
        std::optional<QString> value; // absent when there is no entry
        std::optional<QString> error; // set when the store itself failed
    };

    explicit SecureStore(const QString &service, QObject *parent = nullptr);

    QCoro::Task<ReadOutcome> read(const QString &key);
    // Return the store's error text, or nothing when the operation succeeded.
    QCoro::Task<std::optional<QString>> write(const QString &key, const QString &value);
    QCoro::Task<std::optional<QString>> remove(const QString &key);

    // A locked keyring may wait for a prompt nobody answers; give up after this long.
    std::chrono::milliseconds timeout{std::chrono::seconds(10)};

private:
    QString m_service;
};
