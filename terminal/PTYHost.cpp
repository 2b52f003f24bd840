/*
 * Runs a shell behind the TermRelay helper and talks to it over three local sockets: input to the
 * pseudo-terminal, output from it, and a command channel. start() listens on uniquely named
 * servers, launches TermRelay with the base name and the shell, and blocks until all three sockets
 * connect. Each server closes after its one connection. Output is emitted through receivedData,
 * write sends input, and the command channel carries size requests that wait a bounded time for
 * their reply. A socket error, or the last socket to disconnect, reports connectionClosed once.
 */
#include "terminal/PTYHost.h"

#include "platform/HelperProgram.h"
#include "terminal/TerminalLogging.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTimer>
#include <QUuid>
#include <QtEndian>

namespace {

// One function-local override shared by all hosts and set by setRelayProgram; while it is empty,
// the installed helper is used.
QString &relayProgramOverride()
{
    static QString path;
    return path;
}

// Always little-endian, whatever the host's byte order: for example, 80 becomes the bytes 50 00 00
// 00.
void appendInt(QByteArray *out, int value)
{
    char bytes[4];
    qToLittleEndian<qint32>(value, bytes);
    out->append(bytes, 4);
}

}

PTYHost::PTYHost(QObject *parent)
    : QObject(parent)
{
}

PTYHost::~PTYHost()
{
    // Nobody listens any more; closing must not call back into owners being destroyed.
    blockSignals(true);
    // close() logs every missing socket, so it runs only when at least one socket exists.
    if (isConnected() || m_channels[ToPty].socket || m_channels[FromPty].socket || m_channels[Command].socket)
        close();
    if (m_process && m_process->state() != QProcess::NotRunning) {
        // TermRelay gets time to end once its sockets close; it is killed only if it is still
        // running after that.
        if (!m_process->waitForFinished(kFinishTimeoutMs)) {
            m_process->kill();
            m_process->waitForFinished(1000);
        }
    }
}

void PTYHost::setRelayProgram(const QString &path)
{
    relayProgramOverride() = path;
}

QString PTYHost::relayProgram()
{
    if (!relayProgramOverride().isEmpty())
        return relayProgramOverride();
    return lorvane::platform::HelperProgram::path(QStringLiteral("TermRelay"));
}

bool PTYHost::isConnected() const
{
    for (const Channel &channel : m_channels) {
        if (!channel.socket)
            return false;
    }
    return true;
}

bool PTYHost::start(const QString &workingDirectory, const QString &shell, const QStringList &arguments)
{
    // A fresh random base name for each start, so each terminal's three servers have names of
    // their own.
    m_name = QUuid::createUuid().toString(QUuid::Id128);
    m_channels[ToPty].name = m_name + QStringLiteral("_to_pty");
    m_channels[FromPty].name = m_name + QStringLiteral("_from_pty");
    m_channels[Command].name = m_name + QStringLiteral("_cmd_pipe");
    static const char *const removeErrors[] = {"PTYHost failed to remove old to pty server",
                                               "PTYHost failed to remove old from pty server",
                                               "PTYHost failed to remove old command server"};
    static const char *const listenErrors[] = {"PTYHost failed to listen to pty: %s",
                                               "PTYHost failed to listen from pty: %s",
                                               "PTYHost failed to listen for commands: %s"};
    for (int id = 0; id < ChannelCount; ++id) {
        Channel &channel = m_channels[size_t(id)];
        channel.server = new QLocalServer(this);
        // Only this user may connect: another local user must not read or drive the shell.
        channel.server->setSocketOptions(QLocalServer::UserAccessOption);
        // id is captured by value, so each server's connections go to its own channel.
        connect(channel.server, &QLocalServer::newConnection, this, [this, id] { handleConnection(ChannelId(id)); });
    }
    for (int id = 0; id < ChannelCount; ++id) {
        // Removes any earlier server of the same name that would make listen fail; start fails if
        // this cannot be done.
        if (!QLocalServer::removeServer(m_channels[size_t(id)].name)) {
            qCritical("%s", removeErrors[id]);
            return false;
        }
    }
    for (int id = 0; id < ChannelCount; ++id) {
        Channel &channel = m_channels[size_t(id)];
        if (!channel.server->listen(channel.name)) {
            // A format string with one %s, which is filled with the channel's name.
            qCritical(listenErrors[id], qPrintable(channel.name));
            return false;
        }
    }

    m_process = new QProcess(this);
    connect(m_process, &QProcess::started, this, [] { qCDebug(lcPtyHost) << "PTYHost started"; });
    connect(m_process, &QProcess::errorOccurred, this,
            [](QProcess::ProcessError error) { qCritical("PTYHost error occurred: %i", int(error)); });
    connect(m_process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this,
            [](int code, QProcess::ExitStatus status) {
                if (status == QProcess::CrashExit || code != 0)
                    qCritical("PTYHost finished with code: %i (Status: %s).", code,
                              status == QProcess::NormalExit ? "Normal Exit" : "Crash Exit");
            });
    // TermRelay inherits the environment, with TMPDIR pointing at the folder the servers use.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // TermRelay finds the sockets under the same folder the servers use.
    environment.insert(QStringLiteral("TMPDIR"), QDir::tempPath());
    m_process->setProcessEnvironment(environment);
    m_process->setWorkingDirectory(workingDirectory);
    // TermRelay's error output goes to this process; its standard output is discarded, because
    // data flows only through the sockets.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->setStandardOutputFile(QProcess::nullDevice());
    // TermRelay's arguments are the base name of the three sockets, then the shell and the shell's
    // arguments.
    m_process->start(relayProgram(), QStringList{m_name, shell} + arguments, QIODevice::ReadWrite);
    if (!m_process->waitForStarted(kStartTimeoutMs)) {
        qCritical("PTYHost failed to start shell: %s", qPrintable(shell));
        return false;
    }

    // Wait for the three connections, but not past TermRelay's end or the time-out.
    if (!isConnected()) {
        // A local event loop lets the servers' newConnection signals run while start blocks; user
        // input events are held back meanwhile.
        QEventLoop loop;
        QTimer timeout;
        timeout.setSingleShot(true);
        connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
        connect(this, &PTYHost::connected, &loop, &QEventLoop::quit);
        connect(m_process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), &loop, &QEventLoop::quit);
        connect(m_process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
        timeout.start(kConnectTimeoutMs);
        // If TermRelay has already ended, no quit signal can come, so only the time-out would end
        // the wait.
        if (m_process->state() == QProcess::Running)
            loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    // Connections made just before TermRelay ended may not have been handled yet.
    for (int id = 0; id < ChannelCount; ++id) {
        Channel &channel = m_channels[size_t(id)];
        // A connected channel's server is already closed, so only channels that are still waiting
        // are checked here.
        if (!channel.socket && channel.server->isListening() && channel.server->hasPendingConnections())
            handleConnection(ChannelId(id));
    }
    if (!isConnected()) {
        qCritical("PTYHost: TermRelay did not connect (%s)", qPrintable(shell));
        // Servers are closed so no late connection is accepted; sockets that already connected
        // stay open.
        for (Channel &channel : m_channels) {
            if (channel.server)
                channel.server->close();
        }
        return false;
    }
    return true;
}

void PTYHost::handleConnection(ChannelId id)
{
    Channel &channel = m_channels[size_t(id)];
    // A second connection on a channel that already has a socket is aborted, and the first socket
    // is kept.
    if (channel.socket) {
        qCritical("PTYHost error double connection: %s", qPrintable(channel.name));
        if (QLocalSocket *intruder = channel.server->nextPendingConnection())
            intruder->abort(), intruder->deleteLater();
        return;
    }
    QLocalSocket *socket = channel.server->nextPendingConnection();
    if (!socket) {
        qCritical("PTYHost notified but did not get a connection.");
        return;
    }
    channel.socket = socket;
    // Only the output channel is read here; the command channel is read inside request, and the
    // input channel is only written to.
    if (id == FromPty) {
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            qCDebug(lcPtyHost) << "server: received stuff\n";
            const QByteArray bytes = socket->readAll();
            if (!bytes.isEmpty())
                emit receivedData(bytes);
        });
    }
    connect(socket, &QLocalSocket::disconnected, this, [this, id, socket] {
        Channel &closed = m_channels[size_t(id)];
        // Compares with the captured socket, so a late disconnection cannot clear a newer socket.
        // After close() has cleared the channel, close() deletes the socket instead.
        if (closed.socket == socket) {
            closed.socket = nullptr;
            socket->deleteLater();
        }
        // A normal end is reported only when all three sockets are gone.
        if (!m_channels[ToPty].socket && !m_channels[FromPty].socket && !m_channels[Command].socket)
            reportClosed(0);
    });
    connect(socket, &QLocalSocket::errorOccurred, this, [this](QLocalSocket::LocalSocketError error) {
        // The peer closing is the normal end, reported through the disconnection.
        if (error == QLocalSocket::PeerClosedError)
            return;
        qCritical("PTYHost: read error (LocalSocketError: %u)", unsigned(error));
        reportClosed(1);
    });
    // After its one connection, the server stops listening, so no other peer can take this name.
    channel.server->close();
    // Emitted once, on the third connection; start's wait loop ends on this signal.
    if (isConnected())
        emit connected();
}

void PTYHost::reportClosed(int errorCode)
{
    // One hang-up per terminal, however many channels report it.
    if (m_closedReported)
        return;
    // Set before emitting, so a report that a handler sets off cannot emit a second time.
    m_closedReported = true;
    emit connectionClosed(errorCode);
}

void PTYHost::write(const QByteArray &bytes)
{
    QLocalSocket *socket = m_channels[ToPty].socket;
    if (!socket) {
        qCritical("PTYHost no connection for write operation");
        return;
    }
    // A short write is logged and is not retried.
    if (socket->write(bytes) != bytes.size())
        qCritical("PTYHost write error");
}

QByteArray PTYHost::request(const QByteArray &command, int replyLength, const char *operation)
{
    QLocalSocket *socket = m_channels[Command].socket;
    // A reply that arrived after an earlier time-out must not be taken for this one.
    socket->readAll();
    if (socket->write(command) != command.size()) {
        qCritical("PTYHost %s write error", operation);
        return QByteArray();
    }
    // Pushes the command out before blocking on the reply.
    socket->flush();
    QByteArray reply;
    // One deadline covers the whole reply: if the first part took 2 s, the rest gets at most 1 s.
    QDeadlineTimer deadline(kReplyTimeoutMs);
    // A stream has no message boundaries: collect until the whole reply is there.
    while (reply.size() < replyLength) {
        if (socket->bytesAvailable() == 0) {
            if (socket->state() != QLocalSocket::ConnectedState
                || !socket->waitForReadyRead(int(deadline.remainingTime()))) {
                if (reply.isEmpty())
                    qCritical("PTYHost::%s no reply received.", operation);
                else
                    qCritical("PTYHost::%s read returned nothing: %s", operation, qPrintable(socket->errorString()));
                return reply;
            }
        }
        // Reads at most what is still missing, so the bytes of a later reply stay in the socket.
        // For example, a 19-byte reply arriving as 8 bytes and then 11 takes two passes.
        reply += socket->read(replyLength - reply.size());
        // A reply that does not begin as expected can not become valid by waiting.
        if (reply.size() >= 3 && !reply.startsWith("WOK"))
            return reply;
    }
    return reply;
}

void PTYHost::setSize(int index, int cells, int pixels, const char *operation)
{
    if (!m_channels[Command].socket) {
        qCritical("PTYHost no connection for %s operation", operation);
        return;
    }
    // The first size set keeps the other dimension at 80 x 25.
    if (!m_size)
        m_size = std::array<int, 4>{80, 0, 25, 0};
    (*m_size)[size_t(index)] = cells;
    (*m_size)[size_t(index) + 1] = pixels;
    // "SWS" followed by four little-endian integers, 15 bytes in all.
    QByteArray command("SWS");
    for (int value : *m_size)
        appendInt(&command, value);
    // The reply is the 3 bytes "WOK" on success.
    const QByteArray reply = request(command, 3, operation);
    if (!reply.startsWith("WOK"))
        qCritical("PTYHost::%s failed.", operation);
}

void PTYHost::setWidth(int columns, int pixelWidth)
{
    setSize(0, columns, pixelWidth, "setWidth");
}

void PTYHost::setHeight(int rows, int pixelHeight)
{
    setSize(2, rows, pixelHeight, "setHeight");
}

QSize PTYHost::size()
{
    if (!m_channels[Command].socket) {
        qCritical("PTYHost no connection for size operation");
        return QSize(0, 0);
    }
    // Once set, the cached size is returned without asking TermRelay. The first setSize fills it,
    // or the first successful reply here.
    if (m_size)
        return QSize((*m_size)[0], (*m_size)[2]);
    // The reply is "WOK" and four little-endian 32-bit values: 3 + 4 × 4 = 19 bytes.
    const QByteArray reply = request("GWS", 19, "size()");
    // Only a complete reply is read at offsets 3, 7, 11 and 15.
    if (reply.size() != 19 || !reply.startsWith("WOK")) {
        qCritical("PTYHost::size failed.");
        return QSize(0, 0);
    }
    const char *data = reply.constData();
    // Stored in the same order as setSize: columns, x-pixels, rows, y-pixels.
    m_size = std::array<int, 4>{qFromLittleEndian<qint32>(data + 3), qFromLittleEndian<qint32>(data + 7),
                                qFromLittleEndian<qint32>(data + 11), qFromLittleEndian<qint32>(data + 15)};
    return QSize((*m_size)[0], (*m_size)[2]);
}

void PTYHost::close()
{
    static const char *const missing[] = {"PTYHost error no connection to pty to close",
                                          "PTYHost error no connection from pty to close",
                                          "PTYHost error no command connection to close"};
    for (int id = 0; id < ChannelCount; ++id) {
        Channel &channel = m_channels[size_t(id)];
        // A missing socket is logged, and the remaining channels are still closed.
        if (!channel.socket) {
            qCritical("%s", missing[id]);
            continue;
        }
        QLocalSocket *socket = channel.socket;
        // Cleared before disconnecting, so the disconnected handler finds no match and leaves the
        // deletion to this loop.
        channel.socket = nullptr;
        // Flushed first so that pending input reaches TermRelay before the disconnection.
        socket->flush();
        socket->disconnectFromServer();
        socket->deleteLater();
    }
}
