#include "terminal/TermPty.h"

#include "terminal/PTYHost.h"

#include <QTimer>

#include <utility>

TermPty::TermPty(const QString &workingDirectory, const QString &shell, const QStringList &arguments, QObject *parent)
    : QObject(parent)
    , m_host(new PTYHost)
{
    connect(m_host, &PTYHost::receivedData, this, [this](const QByteArray &data) {
        if (m_starting)
            m_early += data;
        else
            emit readyRead(data);
    });
    connect(m_host, &PTYHost::connectionClosed, this, &TermPty::connectionClosed);
    m_starting = true;
    m_started = m_host->start(workingDirectory, shell, arguments);
    m_starting = false;
    // What happened while starting (a shell that printed an error and ended at once) reaches
    // the owner, which can connect only once this constructor has returned.
    if (!m_early.isEmpty() || m_earlyHangup || !m_started) {
        QTimer::singleShot(0, this, [this] {
            if (!m_early.isEmpty())
                emit readyRead(std::exchange(m_early, QByteArray()));
            if (m_earlyHangup || !m_started)
                reportHangup();
        });
    }
}

TermPty::~TermPty()
{
    delete m_host;
}

void TermPty::connectionClosed(int)
{
    if (m_starting)
        m_earlyHangup = true;
    else
        reportHangup();
}

void TermPty::reportHangup()
{
    // However the end shows (failed start, closed channels), the owner hears of it once.
    if (m_hungUp)
        return;
    m_hungUp = true;
    emit hangupReceived();
}

void TermPty::write(const QByteArray &data)
{
    m_host->write(data);
}

void TermPty::setWidth(int columns, int pixelWidth)
{
    m_host->setWidth(columns, pixelWidth);
}

void TermPty::setHeight(int rows, int pixelHeight)
{
    m_host->setHeight(rows, pixelHeight);
}

QSize TermPty::size()
{
    return m_host->size();
}
