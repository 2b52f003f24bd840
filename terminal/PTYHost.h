#pragma once

#include <QByteArray>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

class QLocalServer;
class QLocalSocket;
class QProcess;

// Owns one running terminal: listens on the three local sockets TermRelay connects to,
// starts TermRelay with the shell, and relays output, input and window-size commands.
class PTYHost : public QObject
{
    Q_OBJECT
public:
    // Limits of the blocking steps, so a stuck relay never freezes the window for long.
    static constexpr int kStartTimeoutMs = 30000;
    static constexpr int kConnectTimeoutMs = 10000;
    static constexpr int kReplyTimeoutMs = 3000;
    static constexpr int kFinishTimeoutMs = 5000;

    explicit PTYHost(QObject *parent = nullptr);
    ~PTYHost() override;

    // Starts TermRelay and waits until its three connections are made, TermRelay ends, or
    // the connect time-out passes. True once all three are connected.
    bool start(const QString &workingDirectory, const QString &shell, const QStringList &arguments);
    void write(const QByteArray &bytes);
    void setWidth(int columns, int pixelWidth);
    void setHeight(int rows, int pixelHeight);
    // Columns and rows; 0 x 0 on failure.
    QSize size();
    void close();

    bool isConnected() const;
    QString connectionName() const { return m_name; }
    QProcess *process() const { return m_process; }

    // The TermRelay executable; by default the installed one, or the one beside a built program.
    static void setRelayProgram(const QString &path);
    static QString relayProgram();

signals:
    void receivedData(const QByteArray &bytes);
    void connected();
    void connectionClosed(int errorCode);

private:
    struct Channel
    {
        QLocalServer *server = nullptr;
        QLocalSocket *socket = nullptr;
        QString name;
    };
    enum ChannelId { ToPty, FromPty, Command, ChannelCount };

    void handleConnection(ChannelId id);
    // Stores one dimension (index 0: columns, 2: rows) and sends the whole size.
    void setSize(int index, int cells, int pixels, const char *operation);
    // Sends a command and reads a reply of exactly `replyLength` bytes (bounded wait).
    QByteArray request(const QByteArray &command, int replyLength, const char *operation);
    void reportClosed(int errorCode);

    std::array<Channel, ChannelCount> m_channels;
    QProcess *m_process = nullptr;
    QString m_name;
    std::optional<std::array<int, 4>> m_size; // columns, x-pixels, rows, y-pixels
    bool m_closedReported = false;
};
