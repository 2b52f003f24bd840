/*
 * Sends every Qt message into a log file in the application-data folder. setUpIn checks that the
 * file can be opened, records its path and installs messageHandler. That handler stamps each
 * message with the time, passes it on to the handler that was active before, and appends the
 * formatted line to the file. restore puts the earlier handler back. A mutex guards the path,
 * since messages can arrive from any thread.
 */
#include "app/Logger.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QStandardPaths>
#include <QTime>

Q_LOGGING_CATEGORY(logLocking, "tarnholt.locking")
Q_LOGGING_CATEGORY(logLogger, "tarnholt.Logger")

namespace {

QString g_logFilePath;
// Holds the handler from before the first set-up. g_installed keeps a second setUpIn from storing
// messageHandler here, which would make the handler call itself.
QtMessageHandler g_previousHandler = nullptr;
bool g_installed = false;

QMutex &fileMutex()
{
    static QMutex mutex;
    return mutex;
}

void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // The message is stamped once, so the forwarded copy and the file line carry the same time.
    const QString stamped = Logger::timeStamped(message);
    if (g_previousHandler)
        g_previousHandler(type, context, stamped);

    QMutexLocker lock(&fileMutex());
    // Opened by its Unicode path: a home folder outside Latin-1 must not lose the log.
    QFile file(g_logFilePath);
    // The file is opened, flushed and closed for each message, so every line is on disk before,
    // say, a fatal message ends the process. A failed open drops the line without notice.
    if (file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        const QString line = qFormatLogMessage(type, context, stamped);
        file.write(line.toLocal8Bit());
        file.write("\n");
        file.flush();
        file.close();
    }
}

}

QString Logger::filterRules()
{
    // Qt applies these rules in order, with later lines overriding earlier ones. Every tarnholt
    // category is switched off except Logging and pushing, and term categories keep only warnings
    // and above.
    return QStringLiteral("tarnholt.*=false\n"
                          "tarnholt.Logging=true\n"
                          "tarnholt.pushing=true\n"
                          "tarnholt.ask_hook=false\n"
                          "term.*.debug=false\n"
                          "term.*.info=false");
}

QString Logger::timeStamped(const QString &message)
{
    const QTime now = QTime::currentTime();
    // Example: at 9:05:03.007 the message "x" becomes "09:05:03::007 x".
    return QStringLiteral("%1:%2:%3::%4 %5")
        .arg(now.hour(), 2, 10, QLatin1Char('0'))
        .arg(now.minute(), 2, 10, QLatin1Char('0'))
        .arg(now.second(), 2, 10, QLatin1Char('0'))
        .arg(now.msec(), 3, 10, QLatin1Char('0'))
        .arg(message);
}

bool Logger::setUp()
{
    return setUpIn(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
}

bool Logger::setUpIn(const QString &folder)
{
    // An empty folder means the platform gave no location, so set-up fails.
    if (folder.isEmpty())
        return false;
    QDir dir(folder);
    if (!dir.exists() && !dir.mkpath(QStringLiteral(".")))
        return false;
    const QString path = QDir::cleanPath(folder) + QDir::separator() + QStringLiteral("logfile.txt");
    {
        // This probe runs before anything is installed, so a failure leaves the earlier handler
        // and path untouched.
        QFile probe(path);
        if (!probe.open(QIODevice::WriteOnly | QIODevice::Append))
            return false;
    }
    {
        QMutexLocker lock(&fileMutex());
        g_logFilePath = path;
    }
    QtMessageHandler previous = qInstallMessageHandler(messageHandler);
    if (!g_installed)
        g_previousHandler = previous;
    g_installed = true;
    qCDebug(logLogger, "Logfile path: %s", qUtf8Printable(path));
    return true;
}

void Logger::applyFilterRules()
{
    QLoggingCategory::setFilterRules(filterRules());
}

void Logger::restore()
{
    if (!g_installed)
        return;
    qInstallMessageHandler(g_previousHandler);
    g_previousHandler = nullptr;
    g_installed = false;
}

QString Logger::logFilePath()
{
    QMutexLocker lock(&fileMutex());
    return g_logFilePath;
}
