#pragma once

#include "tests/support/GitRemoteServer.h"

#include <QString>

namespace testsupport {

// An SSH git remote on 127.0.0.1 for one test: sshd started as the test's own user with its
// own host key and configuration in a temporary folder (public-key login only, a forced
// command that runs nothing but git's pack programs). The client side is a key protected by
// `passphrase` and an ssh configuration whose known hosts start empty, so ssh asks to
// confirm the host key first. Stopped with the object.
class SshGitServer : public GitRemoteServer
{
public:
    explicit SshGitServer(const QString &passphrase);

    // The server program, as the absolute path it must be started with; empty when it or the
    // client programs are not installed.
    static QString program();

    bool start(QString *error);
    // Where git reaches the repository `name`: "ssh://USER@127.0.0.1:PORT/FOLDER".
    QString url(const QString &name) const;
    // The command for GIT_SSH_COMMAND: ssh with this server's client configuration.
    QString sshCommand() const;
    // The client's known hosts; empty until a host key is confirmed.
    QString knownHostsFile() const { return m_root + QStringLiteral("/known_hosts"); }
    // Empties the known hosts, so that ssh asks to confirm the host key again.
    void forgetHostKeys() const;
    QString clientKeyFile() const { return m_root + QStringLiteral("/client_key"); }

private:
    QString m_passphrase;
};

}
