#pragma once

#include <QObject>
#include <QString>

class WorkflowHost;

// The user's SSH key of the settings popup: shows the public key and makes a new RSA pair
// with ssh-keygen. Nothing is overwritten without the user's yes, the pass phrase is asked
// in a hidden question and handed over on standard input only, and ssh-keygen never waits
// for input nobody gives.
class SshKeyGenerator : public QObject
{
    Q_OBJECT
public:
    SshKeyGenerator(WorkflowHost *host, QObject *parent = nullptr);

    // Text of ~/.ssh/id_rsa.pub, or empty.
    QString sshKey() const;
    // `email` is the key's comment when not empty.
    void generate(const QString &email);
    bool running() const { return m_running; }

    static QString keyPath();

signals:
    void sshKeyChanged();
    void finished(bool ok);

private:
    void askPassphrase(const QString &email, bool overwrite);
    void run(const QString &email, bool overwrite, const QString &passphrase);

    WorkflowHost *m_host;
    bool m_running = false;
};
