/*
 * Declares the wrapper around one PTYHost: its output arrives as readyRead and its end as a single
 * hangupReceived. Data and a close that come while the constructor is still starting the host are
 * kept in m_early and m_earlyHangup and emitted later from the event loop.
 */
#pragma once

#include <QByteArray>
#include <QObject>
#include <QSize>
#include <QStringList>

class PTYHost;

// The terminal emulator's view of the pseudo-terminal: owns one PTYHost and forwards to it.
class TermPty : public QObject
{
    Q_OBJECT
public:
    TermPty(const QString &workingDirectory, const QString &shell, const QStringList &arguments,
            QObject *parent = nullptr);
    ~TermPty() override;

    bool isStarted() const { return m_started; }
    PTYHost *host() const { return m_host; }
    void write(const QByteArray &data);
    void setWidth(int columns, int pixelWidth);
    void setHeight(int rows, int pixelHeight);
    QSize size();

signals:
    void hangupReceived();
    void readyRead(const QByteArray &data);

public slots:
    void connectionClosed(int errorCode);

private:
    void reportHangup();

    PTYHost *m_host;
    bool m_started = false;
    // True only while the constructor's PTYHost::start call runs; received data then goes into
    // m_early instead of readyRead.
    bool m_starting = false;
    bool m_earlyHangup = false;
    // Set by the first reportHangup, so hangupReceived is emitted at most once.
    bool m_hungUp = false;
    QByteArray m_early;
};
