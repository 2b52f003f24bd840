/*
 * Builds command lines that open a folder in a terminal emulator or file manager, and starts them
 * detached. terminal() and fileManager() only locate a program through findProgram and fill a
 * Command, with a message for the user when none is found. start() then checks the folder and
 * launches the program, passing that message on when the program is empty. Finding and starting
 * can therefore happen at different times.
 */
#include "platform/DesktopLauncher.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace lorvane::platform {

namespace {

// `name` found like a shell would: a path with a slash as it is, a bare name on PATH.
QString findProgram(const QString &name, const QProcessEnvironment &environment)
{
    // A name with a slash is taken as a path, with relative paths resolved against this process's
    // current directory, and is never looked up on PATH.
    if (name.contains(QLatin1Char('/'))) {
        const QFileInfo info(name);
        return info.isFile() && info.isExecutable() ? info.absoluteFilePath() : QString();
    }
    // The search uses PATH from the given environment, not this process's own.
    const QStringList path = environment.value(QStringLiteral("PATH")).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    // An empty list would make QStandardPaths::findExecutable search the system PATH instead, so
    // it is answered here as not found.
    if (path.isEmpty())
        return QString();
    return QStandardPaths::findExecutable(name, path);
}

}

DesktopLauncher::Command DesktopLauncher::terminal(const QProcessEnvironment &environment)
{
    Command command;
    QStringList tried;
    // $TERMINAL may carry options ("kitty --single-instance"); words are split at blanks.
    const QStringList words =
        environment.value(QStringLiteral("TERMINAL")).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    // Example: TERMINAL="kitty --single-instance" gives program set to kitty's absolute path and
    // arguments {"--single-instance"}.
    if (!words.isEmpty()) {
        command.program = findProgram(words.first(), environment);
        if (!command.program.isEmpty()) {
            command.arguments = words.mid(1);
            return command;
        }
        // A TERMINAL that names no runnable program is not an error yet: it is kept for the
        // message, and the system default is tried next.
        tried << QStringLiteral("'%1' (from TERMINAL)").arg(words.first());
    }
    command.program = findProgram(QStringLiteral("x-terminal-emulator"), environment);
    if (!command.program.isEmpty())
        return command;
    tried << QStringLiteral("'x-terminal-emulator'");
    // When both fail, the message reads e.g. "looked for 'foo' (from TERMINAL) and
    // 'x-terminal-emulator'".
    command.error = QStringLiteral("No terminal emulator found (looked for %1). "
                                   "Set the environment variable TERMINAL to your terminal program.")
                        .arg(tried.join(QStringLiteral(" and ")));
    return command;
}

DesktopLauncher::Command DesktopLauncher::fileManager(const QString &folder, const QProcessEnvironment &environment)
{
    Command command;
    command.program = findProgram(QStringLiteral("xdg-open"), environment);
    if (command.program.isEmpty()) {
        command.error = QStringLiteral("No file manager found: the program 'xdg-open' is not installed "
                                       "(it comes with the package xdg-utils).");
        return command;
    }
    // The folder is made absolute and cleaned here, so a relative folder resolves against this
    // process's directory, not the started program's.
    command.arguments << QDir::cleanPath(QDir(folder).absolutePath());
    return command;
}

bool DesktopLauncher::start(const Command &command, const QString &folder, QString *error)
{
    if (command.program.isEmpty()) {
        if (error)
            *error = command.error;
        return false;
    }
    // A missing folder gets its own message instead of a generic start failure.
    if (!QFileInfo(folder).isDir()) {
        if (error)
            *error = QStringLiteral("The folder '%1' does not exist.").arg(folder);
        return false;
    }
    QProcess process;
    process.setProgram(command.program);
    process.setArguments(command.arguments);
    process.setWorkingDirectory(folder);
    // With standard input on the null device, the started program never reads from the terminal of
    // this process.
    process.setStandardInputFile(QProcess::nullDevice());
    // Only a failure to launch is reported; the detached program outlives this QProcess, and its
    // exit is never seen.
    if (!process.startDetached()) {
        if (error)
            *error = QStringLiteral("Failed to start '%1': %2").arg(command.program, process.errorString());
        return false;
    }
    return true;
}

}
