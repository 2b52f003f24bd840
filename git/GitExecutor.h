#pragma once

#include "git/GitExecutorInterface.h"
#include "git/GitOutputReader.h"

#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QStringList>

class GitEnvironment;
class QSocketNotifier;

namespace lorvane::platform {
class RegistryReader;
}

// Tells when a git that may have changed the repository has ended (every git that is not a
// read for the views): whoever watches the repository's files can tell the changes of the
// program's own operations from those made outside it. Emitted on the executor's thread.
class GitOperations : public QObject
{
    Q_OBJECT
public:
    static GitOperations *instance();

signals:
    void ended();
};

// One git child process. The reader (if any) is fed through the process signals; the
// caller may also run synchronously with start(), write() and waitForFinished().
class GitExecutor : public QObject, public GitExecutorInterface
{
    Q_OBJECT
public:
    GitExecutor(GitEnvironment *environment, const QStringList &arguments, GitOutputReader *reader,
                QObject *parent = nullptr);
    ~GitExecutor() override;

    // Starts git and returns without waiting for it to run: false only when it cannot even
    // be tried (no git, no such folder). A git that then fails to run ends the reader with
    // exit code -1.
    bool start(const QString &workingDirectory);
    bool write(const QByteArray &input);
    // Waits until git ends, keeping the event loop turning (user input excluded). A git
    // that works for a long time (a slow hook) is never killed for it; only terminate()
    // or the end of the program stops it.
    bool waitForFinished(int *exitCode);
    void terminate();
    // Ends git on purpose because its output is no longer wanted (a history stream nobody
    // reads any more): terminated, killed after a grace time, and no error logged for it.
    void stop();

    // Standard output through a pipe of our own that is read only while not paused: git blocks
    // on the full pipe and costs nothing until more of its output is wanted. Set before start().
    // The reader's finished() then comes after the last byte has been read.
    void setOutputFlowControl(bool on) { m_flowControl = on; }
    // For reads that only refresh what the window shows: git runs at a lower priority than
    // the program, so that on a busy machine the GUI thread gets a processor first. Operations
    // the user started are not background. Set before start().
    void setBackground(bool on) { m_background = on; }
    void pauseOutput(bool paused);
    bool outputPaused() const { return m_outputPaused; }

    QByteArray readAllStandardOutput() override;
    QByteArray readAllStandardError() override;

    const QStringList &arguments() const { return m_arguments; }
    const QString &gitPath() const { return m_gitPath; }
    QProcessEnvironment processEnvironment() const;

    // How often a waiting waitForFinished() reports that git is still running (30000 ms by
    // default).
    static int waitInterval();
    static void setWaitInterval(int milliseconds);

    // The git executable, searched once per process and searched again while none is known.
    static QString resolveGitPath();
    // Forgets the resolved path, so the next executor searches again.
    static void forgetGitPath();
    // The git search: the search path first, then the installation folders the registry names.
    static QString searchGit(const lorvane::platform::RegistryReader &registry);
    // The folders to look in for an installation location (cmd, then ../bin from there).
    static QStringList candidateDirectories(const QString &installLocation);
    static QStringList registryCandidates(const lorvane::platform::RegistryReader &registry);

private:
    // Ends a git that is still running at program exit.
    void stopRunning();
    void readOutputPipe();
    void closeOutputPipe();
    void deliverFinished();

    GitEnvironment *m_environment;
    QProcess *m_process;
    QStringList m_arguments;
    QString m_gitPath;
    QPointer<GitOutputReader> m_reader;
    bool m_flowControl = false;
    bool m_background = false;
    bool m_outputPaused = false;
    int m_outputFd = -1;
    QSocketNotifier *m_outputNotifier = nullptr;
    QByteArray m_output;
    bool m_processEnded = false;
    bool m_notStarted = false;
    int m_exitCode = 0;
    QProcess::ExitStatus m_exitStatus = QProcess::NormalExit;
};
