#pragma once

#include <QEventLoop>
#include <QPointer>
#include <QString>
#include <QTimer>

class QObject;
class TerminalScreen;

// The sink through which the program writes its command log into the built-in terminal.
class TerminalOutput
{
public:
    // The longest `waitQuiet` waits for the terminal to become quiet: a shell that keeps
    // printing (tail -f) must not hold the window.
    static constexpr int kQuietMs = 100;
    static constexpr int kMaxWaitMs = 2000;

    explicit TerminalOutput(QObject *terminal);
    virtual ~TerminalOutput();

    void log(const QString &text, bool newlineFirst = false);
    void insert(const QString &text);
    // Shows the rest of the log. Nothing is sent to the shell.
    void finish();
    // Runs a private event loop until the terminal has shown nothing new for `milliseconds`,
    // or at most kMaxWaitMs.
    void waitQuiet(int milliseconds);

private:
    TerminalScreen *screen() const;

    QPointer<QObject> m_terminal;
    QEventLoop m_loop;
    QTimer m_timer;
    QTimer m_deadline;
};
