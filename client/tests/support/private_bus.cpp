/*
 * Runs a dbus-daemon on a configuration written to a temporary directory, waits for the address it
 * prints and puts that into the environment. The destructor ends the daemon.
 */
#include "private_bus.h"

#include <QDeadlineTimer>
#include <QFile>

PrivateSessionBus::~PrivateSessionBus()
{
    // Ended here because the directory holding the configuration and socket is removed only after
    // this body.
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        m_daemon.waitForFinished(5000);
    }
}

bool PrivateSessionBus::start()
{
    if (!m_dir.isValid()) {
        return false;
    }
    const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    file.write(
        QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                       " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                       "<busconfig><type>session</type><listen>unix:dir=%1</listen><auth>EXTERNAL</auth>"
                       "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                       "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
            .arg(m_dir.path())
            .toUtf8());
    // Closing flushes the text to disk before the daemon reads it.
    file.close();
    // With --nofork the daemon stays the very process m_daemon holds, so the destructor can
    // terminate it.
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                    QStringLiteral("--print-address")});
    if (!m_daemon.waitForStarted()) {
        return false;
    }
    // The daemon prints its address once it listens.
    const QDeadlineTimer deadline(10000);
    // One wait may bring only part of the line, so it repeats within a shared ten seconds.
    while (!m_daemon.canReadLine() && !deadline.hasExpired()) {
        m_daemon.waitForReadyRead(int(deadline.remainingTime()));
    }
    m_address = m_daemon.readLine().trimmed();
    if (m_address.isEmpty()) {
        return false;
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_address);
    return true;
}
