#pragma once

#include "tests/support/ServerProcess.h"

#include <QString>

namespace testsupport {

// What the test remotes share: a temporary folder with the server's files and its bare
// repositories (in "repos"), and the server process on a port of 127.0.0.1, stopped with
// the object.
class GitRemoteServer
{
public:
    void stop() { m_server.stop(); }
    quint16 port() const { return m_server.port(); }
    // Makes the bare repository `name` ("project.git") on the server; answers its folder,
    // empty when git failed.
    QString createRepository(const QString &name) const;

protected:
    explicit GitRemoteServer(const QString &hint);
    ~GitRemoteServer() = default;

    QString m_root;
    ServerProcess m_server;
};

}
