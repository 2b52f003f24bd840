#include "git/GitExecutor.h"

#include "platform/RegistryReader.h"
#include "git/GitEnvironment.h"
#include "git/GitOutputReader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QEventLoop>
#include <QMutex>
#include <QMutexLocker>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <utility>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#endif

namespace {

QMutex g_gitPathMutex;
QString g_gitPath;
std::atomic<int> g_waitInterval{30000};

// Grace period for git to clean up its lock files after a terminate at program exit.
constexpr int kTerminateGraceMs = 3000;

const char *const kInstallKeys[] = {
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Git_is1",
    "SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Git_is1",
};

// git runs in a session of its own: a cancel reaches the helpers it started too (fetch
// --all runs one git per remote, each with its upload-pack or ssh), and git never stops
// on a terminal prompt behind the window; it asks through the ask-pass hooks.
// A read for the views is the exception (GitExecutor::setBackground): where the kernel
// groups tasks by session for scheduling, a session of its own would weigh as much as the
// whole program, and lowering its group's priority is refused to a user more than once in a
// tenth of a second. It stays in the program's session, in a process group of its own (a
// cancel still reaches its helpers), at a lower priority. It never prompts; should it touch
// a terminal all the same, it gets an error instead of being stopped.
class GitProcess : public QProcess
{
public:
    using QProcess::QProcess;

    // The write end of a pipe that becomes the child's standard output, -1 for QProcess's own.
    int outputFd = -1;
    // A read for the views: see above.
    bool background = false;

protected:
#ifdef Q_OS_UNIX
    void setupChildProcess() override
    {
        // Until exec this is a copy of the program with its signal handlers: a stop that comes
        // now must end it, not run the program's own handling in it. Then a session or a
        // process group of its own, so a stop reaches git's children too. Only what may be
        // done between fork and exec is done here.
        for (int number : {SIGTERM, SIGINT, SIGHUP, SIGQUIT})
            ::signal(number, SIG_DFL);
        if (background) {
            ::signal(SIGTTIN, SIG_IGN);
            ::signal(SIGTTOU, SIG_IGN);
            ::setpgid(0, 0);
            (void)!::nice(10);
        } else {
            ::setsid();
        }
        if (outputFd >= 0)
            ::dup2(outputFd, STDOUT_FILENO);
    }
#endif
};

// What one turn of the event loop reads of a flow-controlled pipe at most: large blocks, yet
// a pause takes effect soon.
constexpr int kPipeReadLimit = 256 * 1024;

} // namespace

GitOperations *GitOperations::instance()
{
    static GitOperations operations;
    return &operations;
}

GitExecutor::GitExecutor(GitEnvironment *environment, const QStringList &arguments, GitOutputReader *reader,
                         QObject *parent)
    : QObject(parent)
    , m_environment(environment)
    , m_process(nullptr)
{
    m_gitPath = resolveGitPath();
    m_process = new GitProcess(this);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LANG"), QStringLiteral("C"));
    // Our background reads must never hold index.lock against a git the user runs meanwhile.
    env.insert(QStringLiteral("GIT_OPTIONAL_LOCKS"), QStringLiteral("0"));
    if (m_environment) {
        const QMap<QString, QString> &extra = m_environment->environment();
        for (auto it = extra.begin(); it != extra.end(); ++it)
            env.insert(it.key(), it.value());
    }
    m_process->setProcessEnvironment(env);

    m_arguments = arguments;

    connect(m_process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this, [this] {
        if (!m_background)
            emit GitOperations::instance()->ended();
    });

    if (reader) {
        m_reader = reader;
        reader->setExecutor(this);
        connect(m_process, &QProcess::readyReadStandardOutput, reader, &GitOutputReader::readOutput);
        connect(m_process, &QProcess::readyReadStandardError, reader, &GitOutputReader::readError);
        connect(m_process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
                [this](int code, QProcess::ExitStatus status) {
                    m_processEnded = true;
                    m_exitCode = code;
                    m_exitStatus = status;
                    if (m_outputFd < 0)
                        deliverFinished();
                });
        connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
            // git may end before it has read all it was given (a hook that rejects a commit
            // whose message comes on its input); how it ended tells the result.
            if (error == QProcess::WriteError) {
                qInfo("GitExecutor: git did not read all of its input");
                return;
            }
            qCritical("GitExecutor::errorOccurred(%i)", int(error));
            // A git that never ran ends its reader all the same, as a failure, so whoever
            // waits for the reader goes on.
            if (error == QProcess::FailedToStart && !m_processEnded) {
                m_processEnded = true;
                m_exitCode = -1;
                m_exitStatus = QProcess::CrashExit;
                closeOutputPipe();
                deliverFinished();
            }
        });
    }
}

GitExecutor::~GitExecutor()
{
    // The reader may outlive us; it must not pull from a dead executor.
    m_process->disconnect();
    closeOutputPipe();
    if (m_process->state() != QProcess::NotRunning)
        stopRunning();
    if (m_reader && m_reader->executor() == this)
        m_reader->setExecutor(nullptr);
}

bool GitExecutor::start(const QString &workingDirectory)
{
    if (m_gitPath.isEmpty()) {
        qCritical("Error: GitExecutor::start() failed, git exe not found!");
        return false;
    }
    // A folder that is gone fails here, at once, as the caller expects of a git that cannot start.
    if (!workingDirectory.isEmpty() && !QFileInfo(workingDirectory).isDir()) {
        qCritical("Error: GitExecutor::start() failed, no folder '%s'", qUtf8Printable(workingDirectory));
        m_notStarted = true;
        return false;
    }
    m_process->setWorkingDirectory(workingDirectory);
    m_process->setReadChannel(QProcess::StandardOutput);
#ifdef Q_OS_UNIX
    static_cast<GitProcess *>(m_process)->background = m_background;
    int fds[2] = {-1, -1};
    if (m_flowControl && ::pipe2(fds, O_CLOEXEC) == 0) {
        m_process->setStandardOutputFile(QProcess::nullDevice());
        static_cast<GitProcess *>(m_process)->outputFd = fds[1];
    } else {
        m_flowControl = false; // QProcess's own channel then
    }
#else
    m_flowControl = false;
#endif
    // Not waited for: until git has replaced the forked copy of us, waiting holds the GUI
    // thread for as long as the machine takes to schedule the child. A git that fails to
    // start is reported through errorOccurred(), which ends the reader as a failure.
    m_process->start(m_gitPath, m_arguments, QIODevice::ReadWrite);
    const bool started = m_process->state() != QProcess::NotRunning;
#ifdef Q_OS_UNIX
    if (fds[1] >= 0) {
        ::close(fds[1]);
        static_cast<GitProcess *>(m_process)->outputFd = -1;
        if (!started) {
            ::close(fds[0]);
        } else {
            ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK);
            m_outputFd = fds[0];
            m_outputNotifier = new QSocketNotifier(m_outputFd, QSocketNotifier::Read, this);
            m_outputNotifier->setEnabled(!m_outputPaused);
            connect(m_outputNotifier, &QSocketNotifier::activated, this, &GitExecutor::readOutputPipe);
        }
    }
#endif
    return started;
}

void GitExecutor::pauseOutput(bool paused)
{
    m_outputPaused = paused;
    if (m_outputNotifier)
        m_outputNotifier->setEnabled(!paused);
}

void GitExecutor::readOutputPipe()
{
#ifdef Q_OS_UNIX
    qint64 total = 0;
    bool ended = false;
    while (total < kPipeReadLimit) {
        const int old = m_output.size();
        m_output.resize(old + 64 * 1024);
        const ssize_t n = ::read(m_outputFd, m_output.data() + old, 64 * 1024);
        m_output.resize(old + int(qMax<ssize_t>(n, 0)));
        if (n > 0) {
            total += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        ended = n == 0 || errno != EAGAIN;
        break;
    }
    if (!m_output.isEmpty() && m_reader)
        m_reader->readOutput();
    if (ended) {
        closeOutputPipe();
        if (m_processEnded)
            deliverFinished();
    }
#endif
}

void GitExecutor::closeOutputPipe()
{
    delete m_outputNotifier;
    m_outputNotifier = nullptr;
#ifdef Q_OS_UNIX
    if (m_outputFd >= 0)
        ::close(m_outputFd);
#endif
    m_outputFd = -1;
}

void GitExecutor::deliverFinished()
{
    if (m_reader)
        m_reader->finished(m_exitCode, m_exitStatus);
}

bool GitExecutor::write(const QByteArray &input)
{
    if (m_process->write(input) < 0)
        return false;
    m_process->closeWriteChannel();
    return true;
}

bool GitExecutor::waitForFinished(int *exitCode)
{
    if (m_notStarted) {
        if (exitCode)
            *exitCode = 0;
        return false;
    }
    if (m_process->state() != QProcess::NotRunning) {
        if (QCoreApplication::instance()) {
            // Repaints and timers go on while git works; user input waits, so nothing can
            // start a second command on top of this one.
            QEventLoop loop;
            connect(m_process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), &loop, &QEventLoop::quit);
            connect(m_process, &QProcess::errorOccurred, &loop, [this, &loop](QProcess::ProcessError) {
                if (m_process->state() == QProcess::NotRunning)
                    loop.quit();
            });
            QTimer reminder;
            QString command; // the subcommand, not a leading -c option
            for (const QString &argument : m_arguments) {
                if (!argument.startsWith(QLatin1Char('-')) && !argument.contains(QLatin1Char('='))) {
                    command = argument;
                    break;
                }
            }
            int waited = 0;
            connect(&reminder, &QTimer::timeout, &loop, [&waited, &command]() {
                waited += waitInterval();
                qInfo("GitExecutor::waitForFinished(): git %s still running after %i ms", qUtf8Printable(command),
                      waited);
            });
            reminder.start(waitInterval());
            if (m_process->state() != QProcess::NotRunning)
                loop.exec(QEventLoop::ExcludeUserInputEvents);
        } else {
            m_process->waitForFinished(-1);
        }
        if (m_process->state() != QProcess::NotRunning) {
            // The nested loop only ends early when the application quits: let git remove
            // its lock files before it goes.
            qWarning("GitExecutor::waitForFinished(): program exits, stopping git %s",
                     qUtf8Printable(m_arguments.value(0)));
            stopRunning();
            if (exitCode)
                *exitCode = 0;
            return false;
        }
    }
    if (m_process->exitStatus() != QProcess::NormalExit || m_process->error() == QProcess::FailedToStart) {
        if (exitCode)
            *exitCode = 0;
        return false;
    }
    const int code = m_process->exitCode();
    if (exitCode)
        *exitCode = code;
    return code == 0;
}

void GitExecutor::stopRunning()
{
    // A terminated git removes its lock files; a killed one leaves index.lock behind.
    terminate();
    if (!m_process->waitForFinished(kTerminateGraceMs)) {
        m_process->kill();
        m_process->waitForFinished(kTerminateGraceMs);
    }
}

void GitExecutor::stop()
{
    if (m_process->state() == QProcess::NotRunning)
        return;
    disconnect(m_process, &QProcess::errorOccurred, nullptr, nullptr);
    stopRunning();
}

void GitExecutor::terminate()
{
#ifdef Q_OS_UNIX
    const qint64 pid = m_process->processId();
    if (pid > 0 && ::kill(-pid_t(pid), SIGTERM) == 0)
        return;
    // No session or group of its own yet: the child is still the copy of this program that
    // becomes git, with this program's handlers. Nothing of git runs, nothing is left behind:
    // it is killed.
    if (pid > 0 && errno == ESRCH) {
        ::kill(pid_t(pid), SIGKILL);
        return;
    }
#endif
    m_process->terminate();
}

QByteArray GitExecutor::readAllStandardOutput()
{
    if (m_flowControl)
        return std::exchange(m_output, QByteArray());
    return m_process->readAllStandardOutput();
}

QByteArray GitExecutor::readAllStandardError()
{
    return m_process->readAllStandardError();
}

QProcessEnvironment GitExecutor::processEnvironment() const
{
    return m_process->processEnvironment();
}

int GitExecutor::waitInterval()
{
    return g_waitInterval.load();
}

void GitExecutor::setWaitInterval(int milliseconds)
{
    g_waitInterval.store(milliseconds > 0 ? milliseconds : 30000);
}

QString GitExecutor::resolveGitPath()
{
    QMutexLocker lock(&g_gitPathMutex);
    if (g_gitPath.isEmpty())
        g_gitPath = searchGit(lorvane::platform::RegistryReader::system());
    return g_gitPath;
}

void GitExecutor::forgetGitPath()
{
    QMutexLocker lock(&g_gitPathMutex);
    g_gitPath.clear();
}

QString GitExecutor::searchGit(const lorvane::platform::RegistryReader &registry)
{
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("git"));
    if (!onPath.isEmpty())
        return onPath;
    const QStringList candidates = registryCandidates(registry);
    if (candidates.isEmpty())
        return QString();
    return QStandardPaths::findExecutable(QStringLiteral("git"), candidates);
}

QStringList GitExecutor::candidateDirectories(const QString &installLocation)
{
    QStringList result;
    if (installLocation.isEmpty())
        return result;
    QDir dir(installLocation);
    if (dir.cd(QStringLiteral("cmd")))
        result << dir.absolutePath();
    if (dir.cd(QStringLiteral("../bin")))
        result << dir.absolutePath();
    return result;
}

QStringList GitExecutor::registryCandidates(const lorvane::platform::RegistryReader &registry)
{
    QStringList result;
    for (const char *key : kInstallKeys)
        result << candidateDirectories(registry.readString(QLatin1String(key), QStringLiteral("InstallLocation")));
    return result;
}
