#pragma once

#include <QByteArray>
#include <QProcess>
#include <QTemporaryDir>

// A session bus of a test's own, on which nothing can be started (no service directories),
// so that a service installed on the machine never answers in place of the test's fake.
// start() makes it the process's session bus: call it before the program first uses one.
class PrivateSessionBus
{
public:
    ~PrivateSessionBus();

    // Starts the bus and points DBUS_SESSION_BUS_ADDRESS at it; false when it did not start.
    bool start();
    QByteArray address() const { return m_address; }

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QByteArray m_address;
};
