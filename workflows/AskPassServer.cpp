#include "workflows/AskPassServer.h"

#include "platform/HelperProgram.h"
#include "platform/PeerUser.h"
#include "workflows/WorkflowHost.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QPointer>
#include <QUuid>

Q_LOGGING_CATEGORY(logAskHook, "tarnholt.ask_hook")

namespace {
QString &hookDirectoryOverride()
{
    static QString directory;
    return directory;
}
}

AskPassServer::AskPassServer(WorkflowHost *host, QObject *parent)
    : QObject(parent)
    , m_host(host)
{
}

AskPassServer::~AskPassServer() = default;

void AskPassServer::setHookDirectory(const QString &directory)
{
    hookDirectoryOverride() = directory;
}

QString AskPassServer::hookDirectory()
{
    const QString &directory = hookDirectoryOverride();
    if (!directory.isEmpty())
        return directory;
    // Beside the program in a build, in the private program folder when installed.
    return QFileInfo(lorvane::platform::HelperProgram::path(QStringLiteral("Lorvane--ask-pass-hook"))).absolutePath();
}

QString AskPassServer::makeConnectionName()
{
    QString id = QUuid::createUuid().toString();
    id.remove(QLatin1Char('{')).remove(QLatin1Char('}')).remove(QLatin1Char('-'));
    return QStringLiteral("Lorvane_%1_askhook_name").arg(id.left(10));
}

bool AskPassServer::start()
{
    m_name = makeConnectionName();
    m_hookDirectory = hookDirectory();
    qCInfo(logAskHook, "export LORVANE_HOOK_CONNECTION=%s", qUtf8Printable(m_name));
    qCInfo(logAskHook, "export GIT_ASKPASS=%s/Lorvane--ask-pass-hook", qUtf8Printable(m_hookDirectory));
    m_server = new QLocalServer(this);
    // The socket file is the user's alone; connections are checked once more on arrival.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &AskPassServer::onNewConnection);
    QLocalServer::removeServer(m_name);
    if (!m_server->listen(m_name)) {
        qCritical("ask-hook Error: Failed to listen");
        return false;
    }
    return true;
}

bool AskPassServer::isListening() const
{
    return m_server && m_server->isListening();
}

QMap<QString, QString> AskPassServer::environment() const
{
    const QString passHook = m_hookDirectory + QStringLiteral("/Lorvane--ask-pass-hook");
    return {
        {QStringLiteral("LORVANE_HOOK_CONNECTION"), m_name},
        {QStringLiteral("GIT_ASKPASS"), passHook},
        {QStringLiteral("SSH_ASKPASS"), passHook},
        // ssh asks through SSH_ASKPASS only without a terminal, unless told to always.
        {QStringLiteral("SSH_ASKPASS_REQUIRE"), QStringLiteral("force")},
        {QStringLiteral("GIT_ASK_YESNO"), m_hookDirectory + QStringLiteral("/Lorvane--ask-yesno-hook")},
        // A question left unanswered must end the command, not fall back to the terminal
        // Lorvane may have been started from, where nobody would see it.
        {QStringLiteral("GIT_TERMINAL_PROMPT"), QStringLiteral("0")},
    };
}

void AskPassServer::onNewConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        if (!lorvane::platform::peerIsSameUser(socket->socketDescriptor())) {
            // Not in the ask-hook category, which is quiet by default: this is always logged.
            qWarning("AskPassServer: refused a connection of another user");
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            // A hook that went away (git cancelled, the hook killed) takes its question with
            // it: the box closes when the socket is gone.
            forget(socket);
            socket->deleteLater();
        });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onRequest(socket); });
    }
}

void AskPassServer::onRequest(QLocalSocket *socket)
{
    // One request per connection, read whole when it arrives.
    disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
    QByteArray request = socket->readAll();
    if (request.isEmpty()) {
        socket->disconnectFromServer();
        return;
    }
    const char kind = request.at(0);
    request.remove(0, 1);
    const int end = request.indexOf('\0');
    const QString prompt = QString::fromUtf8(end < 0 ? request : request.left(end));
    qCInfo(logAskHook, "ask-hook: question of kind '%c': %s", kind, qUtf8Printable(prompt));
    m_asking.insert(socket);
    emit pendingQuestionsChanged();

    QPointer<QLocalSocket> asker(socket);
    if (kind == 'Y') {
        m_host->questionBoxFor(socket, QString(), prompt, std::function<void(bool)>([this, asker](bool yes) {
                                   if (asker)
                                       reply(asker, yes ? QByteArrayLiteral("Y") : QByteArrayLiteral("N"));
                               }));
    } else {
        m_host->questionBoxFor(socket, QString(), prompt, std::function<void(QString)>([this, asker](QString text) {
                                   if (asker)
                                       reply(asker, text.toUtf8());
                               }),
                               kind == 'P');
    }
}

void AskPassServer::reply(QLocalSocket *socket, const QByteArray &answer)
{
    // The answer is never logged; it goes to the hook alone.
    qCInfo(logAskHook, "ask-hook: answered");
    forget(socket);
    socket->write(answer);
    // Closes once the answer is written: the end of the connection ends the answer.
    socket->disconnectFromServer();
}

void AskPassServer::forget(QLocalSocket *socket)
{
    if (m_asking.remove(socket))
        emit pendingQuestionsChanged();
}
