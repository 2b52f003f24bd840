/*
 * Serves one fixed HTTP response on the loopback address for tests. Each accepted socket is
 * counted, its bytes are gathered per socket until the blank line that ends the headers, and the
 * request line is recorded. The stored status and body are then written with Connection: close,
 * and the socket is disconnected and deleted once it has closed. Call listen() before port() or
 * url(), since the port stays 0 until the server listens.
 */
#pragma once

#include <QHash>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>

// A small HTTP server on 127.0.0.1 that answers every request with one response, and
// remembers the request lines and how many connections were made.
class TinyHttpServer : public QObject
{
public:
    explicit TinyHttpServer(QByteArray status = "200 OK", QByteArray body = QByteArray())
        : m_status(std::move(status))
        , m_body(std::move(body))
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                ++connections;
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { serve(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    bool listen() { return m_server.listen(QHostAddress::LocalHost); }
    void close() { m_server.close(); }
    quint16 port() const { return m_server.serverPort(); }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }

    int connections = 0;
    QList<QByteArray> requests;

private:
    void serve(QTcpSocket *socket)
    {
        // A request can arrive in several reads, so bytes are kept per socket until the header end
        // is seen. Only the text before the first CRLF is recorded, and a request body after the
        // headers is never read.
        QByteArray &pending = m_pending[socket];
        pending += socket->readAll();
        if (!pending.contains("\r\n\r\n"))
            return;
        requests << pending.left(pending.indexOf("\r\n"));
        m_pending.remove(socket);
        socket->write("HTTP/1.1 " + m_status + "\r\nContent-Type: text/plain\r\nContent-Length: "
                      + QByteArray::number(m_body.size()) + "\r\nConnection: close\r\n\r\n" + m_body);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QByteArray m_status;
    QByteArray m_body;
    QHash<QTcpSocket *, QByteArray> m_pending;
};
