#pragma once

#include "tests/support/GitRemoteServer.h"

#include <QMap>
#include <QString>

namespace testsupport {

// A smart-HTTP git remote on 127.0.0.1 for one test: lighttpd runs git http-backend as CGI
// behind Basic authentication, with a password file, all in a temporary folder. Every
// listed user may fetch and push. Stopped with the object.
class HttpGitServer : public GitRemoteServer
{
public:
    // `users`: user name -> password.
    explicit HttpGitServer(const QMap<QString, QString> &users);

    // The server program; empty when it is not installed.
    static QString program();

    bool start(QString *error);
    // Where git reaches the repository `name`: "http://127.0.0.1:PORT/git/NAME".
    QString url(const QString &name) const;
    // The same repository on a slow server: every request waits some seconds before it is
    // answered, in a shell command of its own (kSlowMarker).
    QString slowUrl(const QString &name) const;
    static constexpr const char *kSlowMarker = "sleep 6.73";

private:
    QMap<QString, QString> m_users;
};

}
