#pragma once

#include "tests/support/ServerProcess.h"

#include <QMap>
#include <QString>

namespace testsupport {

// A smart-HTTP git remote on 127.0.0.1 for one test: lighttpd runs git http-backend as CGI
// behind Basic authentication, with a password file, all in a temporary folder. Every
// listed user may fetch and push. Stopped with the object.
class HttpGitServer
{
public:
    // `users`: user name -> password.
    explicit HttpGitServer(const QMap<QString, QString> &users);

    // The server program; empty when it is not installed.
    static QString program();

    bool start(QString *error);
    void stop() { m_server.stop(); }
    quint16 port() const { return m_server.port(); }

    // Makes the bare repository `name` ("project.git") on the server; answers its folder.
    QString createRepository(const QString &name) const;
    // Where git reaches the repository `name`: "http://127.0.0.1:PORT/git/NAME".
    QString url(const QString &name) const;

private:
    QMap<QString, QString> m_users;
    QString m_root;
    ServerProcess m_server;
};

}
