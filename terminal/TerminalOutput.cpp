#include "terminal/TerminalOutput.h"

#include "terminal/Screen.h"
#include "terminal/TerminalScreen.h"

TerminalOutput::TerminalOutput(QObject *terminal)
    : m_terminal(terminal)
{
    m_deadline.setSingleShot(true);
    QObject::connect(&m_deadline, &QTimer::timeout, &m_loop, &QEventLoop::quit);
    QObject::connect(&m_timer, &QTimer::timeout, &m_loop, &QEventLoop::quit);
    if (TerminalScreen *terminalScreen = screen()) {
        m_timer.setSingleShot(true);
        m_timer.setInterval(kQuietMs);
        QTimer *timer = &m_timer;
        QObject::connect(terminalScreen->screen(), &Screen::dispatchTextSegmentChanges, &m_timer,
                         [timer] { timer->start(); });
        // A terminal closed while we wait ends the wait.
        QObject::connect(terminalScreen, &QObject::destroyed, &m_loop, &QEventLoop::quit);
    }
}

TerminalOutput::~TerminalOutput() = default;

TerminalScreen *TerminalOutput::screen() const
{
    return qobject_cast<TerminalScreen *>(m_terminal.data());
}

void TerminalOutput::log(const QString &text, bool newlineFirst)
{
    if (TerminalScreen *terminalScreen = screen())
        terminalScreen->log(text, newlineFirst);
    else
        qCritical("Error, can not log to terminal: %s", qPrintable(text));
}

void TerminalOutput::insert(const QString &text)
{
    if (TerminalScreen *terminalScreen = screen())
        terminalScreen->screen()->writeToPty(text.toUtf8());
    else
        qCritical("Error, can not insert terminal: %s", qPrintable(text));
}

void TerminalOutput::finish()
{
    TerminalScreen *terminalScreen = screen();
    if (!terminalScreen) {
        qCritical("Error, can not finish terminal log");
        return;
    }
    // Nothing was sent to the shell, so there is no answer to wait for.
    terminalScreen->logFinish();
}

void TerminalOutput::waitQuiet(int milliseconds)
{
    if (m_loop.isRunning())
        return;
    m_timer.setInterval(milliseconds);
    m_timer.start();
    m_deadline.start(std::max(milliseconds, kMaxWaitMs));
    // Repaints and terminal output go on; user input waits, so no operation starts inside
    // the one whose log is being finished.
    m_loop.exec(QEventLoop::ExcludeUserInputEvents);
    m_timer.stop();
    m_deadline.stop();
}
