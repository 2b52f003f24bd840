#pragma once

#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>

class QLocalServer;
class QLocalSocket;
class WorkflowHost;

// The local server the prompt hooks of git and ssh ask through ("Lorvane--ask-pass-hook" and
// "Lorvane--ask-yesno-hook"). A connection carries one question: a kind byte ("P" hidden text,
// "Y" yes/no, anything else plain text) and the prompt up to a NUL byte or the end. It is
// shown as a question box; the answer goes back on the same connection ("Y"/"N", or the text
// as UTF-8), which the server then closes. Every question waits for its own answer; a hook
// that goes away takes its question with it. Only processes of the same user get in.
class AskPassServer : public QObject
{
    Q_OBJECT
public:
    explicit AskPassServer(WorkflowHost *host, QObject *parent = nullptr);
    ~AskPassServer() override;

    // The folder of the hook programs: the application's own unless set (tests set the
    // build's). Takes effect for servers started afterwards.
    static void setHookDirectory(const QString &directory);
    static QString hookDirectory();
    // "Lorvane_<10 hex digits>_askhook_name", new at every call.
    static QString makeConnectionName();

    // Makes the connection name and listens on it. False when listening failed: git then
    // finds no one to ask and stops at its first prompt.
    bool start();
    bool isListening() const;
    QString connectionName() const { return m_name; }
    // The variables git and ssh need to ask through the hooks.
    QMap<QString, QString> environment() const;
    // Questions asked and not yet answered or withdrawn.
    int pendingQuestions() const { return m_asking.size(); }

signals:
    void pendingQuestionsChanged();

private:
    void onNewConnection();
    void onRequest(QLocalSocket *socket);
    void reply(QLocalSocket *socket, const QByteArray &answer);
    void forget(QLocalSocket *socket);

    WorkflowHost *m_host;
    QLocalServer *m_server = nullptr;
    QString m_name;
    QString m_hookDirectory;
    QSet<QLocalSocket *> m_asking;
};
