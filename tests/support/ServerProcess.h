#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>

namespace testsupport {

// A server program run by a test on a free port of 127.0.0.1, stopped with the object.
class ServerProcess
{
public:
    ServerProcess() = default;
    ~ServerProcess();
    ServerProcess(const ServerProcess &) = delete;
    ServerProcess &operator=(const ServerProcess &) = delete;

    // Starts `program` with the arguments `prepare` answers for a free port (it may write a
    // configuration for that port first) and waits until the port accepts connections.
    // Tries a few ports, since another process may take one between the check and the start.
    // False, with `error` set, when the server does not come up.
    bool start(const QString &program, const std::function<QStringList(quint16 port)> &prepare, QString *error);
    void stop();
    bool isRunning() const { return m_process.state() == QProcess::Running; }
    quint16 port() const { return m_port; }

private:
    QProcess m_process;
    quint16 m_port = 0;
};

// A free TCP port on 127.0.0.1 at the time of asking; 0 when none could be found.
quint16 freeLocalPort();

// Writes a file of a server's configuration; false when it could not.
bool writeFile(const QString &path, const QByteArray &content);

}
