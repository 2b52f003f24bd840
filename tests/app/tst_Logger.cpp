#include "app/Logger.h"
#include "tests/support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

Q_LOGGING_CATEGORY(testDiff, "tarnholt.diff")
Q_LOGGING_CATEGORY(testPushing, "tarnholt.pushing")
Q_LOGGING_CATEGORY(testAskHook, "tarnholt.ask_hook")
Q_LOGGING_CATEGORY(testTermCursor, "term.cursor")

class TestLogger : public QObject
{
    Q_OBJECT
private slots:
    void timeStampFormat();
    void writesFilteredMessages();
    void unicodeFolder();
    void emptyLocationFails();
    void programStartsAndAppendsAcrossRuns();
    void programEndsWhenLogIsUnwritable();

private:
    static QStringList readLines(const QString &path)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromLocal8Bit(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
};

void TestLogger::timeStampFormat()
{
    const QString stamped = Logger::timeStamped(QStringLiteral("hello"));
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d::\\d\\d\\d hello$")).match(stamped).hasMatch(),
             qPrintable(stamped));
}

void TestLogger::writesFilteredMessages()
{
    const QString folder = testsupport::makeTempDir(QStringLiteral("log"));
    QVERIFY(Logger::setUpIn(folder));
    Logger::applyFilterRules();
    qCDebug(testDiff, "diff message");
    qCWarning(testAskHook, "hook message");
    qCDebug(testPushing, "pushing message");
    qCDebug(testTermCursor, "cursor debug");
    qCWarning(testTermCursor, "cursor warning");
    qDebug("plain message");
    Logger::restore();
    qDebug("after restore");

    const QStringList lines = readLines(folder + QStringLiteral("/logfile.txt"));
    QCOMPARE(lines.size(), 4);
    QVERIFY2(lines[0].contains(QStringLiteral("Logfile path: ") + folder), qPrintable(lines[0]));
    // The category prefix comes first, then the time stamp, then the text.
    QVERIFY2(QRegularExpression(QStringLiteral("^tarnholt.pushing: \\d\\d:\\d\\d:\\d\\d::\\d\\d\\d pushing message$"))
                 .match(lines[1]).hasMatch(),
             qPrintable(lines[1]));
    QVERIFY(lines[2].endsWith(QStringLiteral("cursor warning")));
    QVERIFY(lines[3].endsWith(QStringLiteral(" plain message")));
}

void TestLogger::unicodeFolder()
{
    // A home folder outside Latin-1 must still get its log.
    QLoggingCategory::setFilterRules(QString());
    const QString folder = testsupport::makeTempDir() + QStringLiteral("/Пользователь 日本");
    QVERIFY(Logger::setUpIn(folder));
    qWarning("unicode folder works");
    Logger::restore();
    const QStringList lines = readLines(folder + QStringLiteral("/logfile.txt"));
    QVERIFY2(lines.size() == 2, qPrintable(lines.join(QLatin1Char('|'))));
    QVERIFY(lines[1].endsWith(QStringLiteral("unicode folder works")));
}

void TestLogger::emptyLocationFails()
{
    QVERIFY(!Logger::setUpIn(QString()));
    // A file standing where the folder should be.
    const QString blocker = testsupport::makeTempDir() + QStringLiteral("/file");
    QFile f(blocker);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    QVERIFY(!Logger::setUpIn(blocker + QStringLiteral("/sub")));
}

namespace {
QProcessEnvironment programEnvironment(const QString &dataHome)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    return env;
}
}

void TestLogger::programStartsAndAppendsAcrossRuns()
{
    const QString dataHome = testsupport::makeTempDir(QStringLiteral("data"));
    const QString logFile = dataHome + QStringLiteral("/tarnholt/Lorvane/logfile.txt");
    for (int run = 1; run <= 2; ++run) {
        QProcess program;
        program.setProcessEnvironment(programEnvironment(dataHome));
        program.start(testsupport::binDir() + QStringLiteral("/Lorvane"), QStringList());
        QVERIFY(program.waitForStarted());
        // Wait until the window is up (the log shows it), then ask it to quit.
        QTRY_VERIFY_WITH_TIMEOUT(readLines(logFile).join(QLatin1Char('\n')).count(QStringLiteral("Main window shown")) == run,
                                 20000);
        program.terminate();
        QVERIFY(program.waitForFinished(20000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        const QByteArray err = program.readAllStandardError();
        QVERIFY2(!err.contains("QML") && !err.contains("qrc:/"), err.constData());
    }
    const QStringList lines = readLines(logFile);
    QVERIFY(lines.first().contains(QStringLiteral("Logfile path: ") + logFile));
    QCOMPARE(lines.filter(QStringLiteral("Logfile path: ")).size(), 2);
}

void TestLogger::programEndsWhenLogIsUnwritable()
{
    const QString dataHome = testsupport::makeTempDir(QStringLiteral("blocked"));
    QFile blocker(dataHome + QStringLiteral("/tarnholt"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QProcess program;
    program.setProcessEnvironment(programEnvironment(dataHome));
    program.start(testsupport::binDir() + QStringLiteral("/Lorvane"), QStringList());
    QVERIFY(program.waitForFinished(20000));
    QVERIFY(program.exitStatus() == QProcess::CrashExit || program.exitCode() != 0);
    QVERIFY(program.readAllStandardError().contains("Fatal Error: Failed to open logfile for writing!"));
}

LORVANE_TEST_CORE_MAIN(TestLogger)
#include "tst_Logger.moc"
