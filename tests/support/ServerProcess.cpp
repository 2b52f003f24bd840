/*
 * Runs a server program for a test on a free loopback port and waits until it takes connections.
 * start gets a port from freeLocalPort, lets the caller's prepare build the arguments for that
 * port, then polls the port with short connection attempts. When the server does not come up, its
 * output is collected and start tries again, up to four times. stop terminates the process and
 * kills it if needed, and the destructor calls stop.
 */
#include "tests/support/ServerProcess.h"


#include <QDeadlineTimer>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

namespace testsupport {

quint16 freeLocalPort()
{
    // Port 0 lets the system pick a free port. The probe closes on return, which frees the port
    // again for the server.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

namespace {
bool accepts(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    const bool connected = socket.waitForConnected(1000);
    // abort() drops the connection at once, without waiting for it to close.
    socket.abort();
    return connected;
}
}

ServerProcess::~ServerProcess()
{
    stop();
}

bool ServerProcess::start(const QString &program, const std::function<QStringList(quint16)> &prepare,
                          QString *error)
{
    stop();
    QString reasons;
    for (int attempt = 0; attempt < 4; ++attempt) {
        m_port = freeLocalPort();
        if (m_port == 0)
            continue;
        // Merging the channels lets readAll() below report standard output and error output
        // together when start fails.
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(program, prepare(m_port));
        if (!m_process.waitForStarted(30000)) {
            reasons += m_process.errorString() + QLatin1Char('\n');
            continue;
        }
        // Up when the port takes connections; a server that ends instead lost the port or
        // refused its configuration.
        const QDeadlineTimer deadline(30000);
        // waitForFinished(100) serves as a 100 ms pause that ends early if the server exits.
        while (!deadline.hasExpired() && m_process.state() == QProcess::Running && !accepts(m_port))
            m_process.waitForFinished(100);
        // Checked once more because the loop may have ended on the deadline.
        if (m_process.state() == QProcess::Running && accepts(m_port))
            return true;
        reasons += QString::fromLocal8Bit(m_process.readAll()) + QLatin1Char('\n');
        stop();
    }
    if (error)
        *error = QStringLiteral("%1 did not come up: %2").arg(program, reasons);
    m_port = 0;
    return false;
}

void ServerProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    // The process gets 10 s to exit after terminate() before it is killed.
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
}

}
