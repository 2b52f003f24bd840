// Running git: finding the executable, the child's environment, the reader feed and the
// blocking wait that never kills a git that is still working.

#include "platform/RegistryReader.h"
#include "git/GitEnvironment.h"
#include "git/GitExecutor.h"
#include "git/PlainGitReader.h"
#include "tests/git/ProcessProbe.h"
#include "tests/support/ScratchRepo.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WarningGuard.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QElapsedTimer>
#include <QThread>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <unistd.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>

using lorvane::platform::RegistryReader;

namespace {

// Tests GitExecutor, which finds a git executable on the search path or else through install
// locations the registry reports, starts it in a folder with an environment built from the
// inherited one, fixed values and a provider's entries, and passes its output to a reader while a
// blocking wait keeps the event loop turning. init() drops the cached git path and any registry
// override before each test, so every lookup runs afresh with that test's PATH and registry. Many
// tests run shell commands as git aliases whose value starts with '!', so a test can watch what
// git's own child sees. kKey64 and kKey32 are the two keys FakeRegistry is filled under.
const QString kKey64 = QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Git_is1");
const QString kKey32 = QStringLiteral("SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Git_is1");

// A RegistryReader that answers only the "InstallLocation" name, from locations keyed by registry
// key; any other name, or a key with no entry, gives a default-constructed Value.
class FakeRegistry : public RegistryReader
{
public:
    QMap<QString, Value> locations; // by key
    Value read(const QString &key, const QString &name) const override
    {
        if (name != QLatin1String("InstallLocation"))
            return {};
        return locations.value(key);
    }
};

// A GitEnvironment whose entries are exactly map; environment() returns a reference to it, so the
// map must be filled before the executor starts git.
class MapEnvironment : public GitEnvironment
{
public:
    QMap<QString, QString> map;
    const QMap<QString, QString> &environment() override { return map; }
};

// Sets an environment variable for one scope.
class ScopedEnv
{
public:
    // m_had and m_old are read before qputenv overwrites the variable, so the destructor can tell
    // a variable that was unset from one that was set to an empty value.
    ScopedEnv(const char *name, const QByteArray &value)
        : m_name(name)
        , m_had(qEnvironmentVariableIsSet(name))
        , m_old(qgetenv(name))
    {
        qputenv(name, value);
    }
    // Puts back the old value, or removes the variable if it was not set before, so a test's PATH
    // change never leaks into the next test.
    ~ScopedEnv()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

// Looked up before any test empties the search path.
QString realGit()
{
    // The static is filled on the first call only; init() calls this before any test changes PATH,
    // so later tests that point PATH at an empty folder still get the real git.
    static const QString path = QStandardPaths::findExecutable(QStringLiteral("git"));
    return path;
}

// A folder holding a "git" that is the real one.
void linkGitInto(const QString &dir)
{
    QDir().mkpath(dir);
    // On Unix QFile::link makes a symbolic link; it fails if dir already holds a "git", so each
    // call needs a fresh folder.
    QVERIFY(QFile::link(realGit(), dir + QStringLiteral("/git")));
}

}

class tst_GitExecutor : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void registryCandidates_data();
    void registryCandidates();
    void searchPathWinsOverRegistry();
    void registryLocationUsedWhenNotOnPath();
    void missingGitSearchesAgainAndStartFails();

    void environment_data();
    void environment();

    void plainReaderCollectsBothStreams();
    void pausedOutputHoldsGitBack();
    void nullReaderStartsAndWaits();
    void nonZeroExitReportsCode();
    void writeFeedsStandardInput();
    void inputGitDoesNotReadIsNoError();
    void missingWorkingDirectoryFailsToStart();
    void gitThatCannotRunEndsItsReader();
    void crashReportsMinusOne();
    void longRunningGitIsNotKilledAndLoopTurns();
    void destroyingStopsGitAndItsChildren_data();
    void destroyingStopsGitAndItsChildren();
    void readerOwningItsExecutorIsDeletedWhileGitRuns();
    void stoppedRightAfterStartRunsNoHandlerOfOurs();
    void backgroundGitRunsBehindTheProgram_data();
    void backgroundGitRunsBehindTheProgram();
};

void tst_GitExecutor::init()
{
    // Checks that a real git exists at all, since nearly every test runs one; forgetGitPath() then
    // makes the next executor search again.
    QVERIFY(!realGit().isEmpty());
    GitExecutor::forgetGitPath();
    RegistryReader::setSystemOverride(nullptr);
}

void tst_GitExecutor::cleanup()
{
    GitExecutor::forgetGitPath();
    // Undoes the setWaitInterval(200) of longRunningGitIsNotKilledAndLoopTurns, so a failure there
    // cannot shorten the wait for later tests.
    GitExecutor::setWaitInterval(30000);
    RegistryReader::setSystemOverride(nullptr);
}

void tst_GitExecutor::registryCandidates_data()
{
    // Folders are relative to a fresh root; locations too ("" = no value).
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QString>("location64");
    QTest::addColumn<bool>("stringType64");
    QTest::addColumn<QString>("location32");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("cmd then bin") << QStringList{"Git/cmd", "Git/bin"} << "Git" << true << "" << QStringList{"Git/cmd", "Git/bin"};
    QTest::newRow("only cmd") << QStringList{"Git/cmd"} << "Git" << true << "" << QStringList{"Git/cmd"};
    // Without a cmd folder the single candidate is the bin folder beside the location, root/bin,
    // even though Git/bin exists too.
    QTest::newRow("no cmd: bin beside the location") << QStringList{"Git", "bin", "Git/bin"} << "Git" << true << ""
                                                     << QStringList{"bin"};
    // A value of another type than string gives no candidates although both folders exist.
    QTest::newRow("value not a string is ignored") << QStringList{"Git/cmd", "Git/bin"} << "Git" << false << ""
                                                   << QStringList{};
    QTest::newRow("missing location folder") << QStringList{} << "Gone" << true << "" << QStringList{};
    // Candidates of kKey64 come before those of kKey32; B has only a cmd folder, so it adds only
    // B/cmd.
    QTest::newRow("both keys in order") << QStringList{"A/cmd", "A/bin", "B/cmd"} << "A" << true << "B"
                                        << QStringList{"A/cmd", "A/bin", "B/cmd"};
    // An empty location column adds no entry to the registry at all, so this is the case of a key
    // without a value.
    QTest::newRow("no value at all") << QStringList{"Git/cmd"} << "" << true << "" << QStringList{};
}

void tst_GitExecutor::registryCandidates()
{
    QFETCH(QStringList, folders);
    QFETCH(QString, location64);
    QFETCH(bool, stringType64);
    QFETCH(QString, location32);
    QFETCH(QStringList, expected);

    // Taken in canonical form so the expected strings below are the same resolved paths the
    // candidates are built from.
    const QString root = QDir(testsupport::makeTempDir()).canonicalPath();
    for (const QString &folder : folders)
        QVERIFY(QDir().mkpath(root + QLatin1Char('/') + folder));
    FakeRegistry registry;
    if (!location64.isEmpty())
        registry.locations[kKey64] = {stringType64 ? RegistryReader::ValueType::String : RegistryReader::ValueType::Other,
                                      root + QLatin1Char('/') + location64};
    if (!location32.isEmpty())
        registry.locations[kKey32] = {RegistryReader::ValueType::String, root + QLatin1Char('/') + location32};

    QStringList expectedPaths;
    for (const QString &e : expected)
        expectedPaths << root + QLatin1Char('/') + e;
    // Expected entries are relative to root, e.g. "Git/cmd" becomes root + "/Git/cmd", in the
    // order the row lists them.
    QCOMPARE(GitExecutor::registryCandidates(registry), expectedPaths);
}

void tst_GitExecutor::searchPathWinsOverRegistry()
{
    const QString root = testsupport::makeTempDir();
    linkGitInto(root + QStringLiteral("/Git/cmd"));
    FakeRegistry registry;
    registry.locations[kKey64] = {RegistryReader::ValueType::String, root + QStringLiteral("/Git")};
    // PATH is left as it is here, so the real git on the search path is chosen although the
    // registry location also holds a git.
    QCOMPARE(GitExecutor::searchGit(registry), realGit());
}

void tst_GitExecutor::registryLocationUsedWhenNotOnPath()
{
    const QString root = QDir(testsupport::makeTempDir()).canonicalPath();
    linkGitInto(root + QStringLiteral("/Git/bin"));
    QDir().mkpath(root + QStringLiteral("/Git/cmd")); // a cmd folder without git: bin is tried next
    FakeRegistry registry;
    registry.locations[kKey32] = {RegistryReader::ValueType::String, root + QStringLiteral("/Git")};
    // The executor's own lookup uses this registry, which is how the location reaches gitPath()
    // below; init() and cleanup() set the override back to nullptr.
    RegistryReader::setSystemOverride(&registry);
    // An empty folder as the whole search path, so only the registry can lead to git.
    ScopedEnv path("PATH", testsupport::makeTempDir().toUtf8());

    GitExecutor executor(EmptyEnvironment::instance(), {QStringLiteral("--version")}, nullptr);
    // Git/bin rather than Git/cmd, because the cmd folder made above holds no git.
    QCOMPARE(executor.gitPath(), root + QStringLiteral("/Git/bin/git"));
    QVERIFY(executor.start(testsupport::makeTempDir()));
    int code = -1;
    // The found git really runs: --version ends with exit code 0.
    QVERIFY(executor.waitForFinished(&code));
    QCOMPARE(code, 0);
}

void tst_GitExecutor::missingGitSearchesAgainAndStartFails()
{
    const QString emptyDir = testsupport::makeTempDir();
    const QString laterDir = testsupport::makeTempDir();
    FakeRegistry registry; // knows no installation
    RegistryReader::setSystemOverride(&registry);
    {
        ScopedEnv path("PATH", emptyDir.toUtf8());
        // Two rounds: a failed search is not cached, so each new executor searches again and fails
        // again the same way.
        for (int i = 0; i < 2; ++i) {
            PlainGitReader reader;
            GitExecutor executor(EmptyEnvironment::instance(), {QStringLiteral("--version")}, &reader);
            QVERIFY(executor.gitPath().isEmpty());
            // start() reports the missing executable as a critical message; ignoreMessage keeps it
            // from failing the test.
            QTest::ignoreMessage(QtCriticalMsg, "Error: GitExecutor::start() failed, git exe not found!");
            QVERIFY(!executor.start(emptyDir));
        }
        // git appears: the next executor finds it without anyone forgetting the old answer.
        linkGitInto(laterDir);
    }
    // The inner ScopedEnv has already put PATH back when its block closed, so this one starts from
    // the original value and restores it at the end.
    ScopedEnv path("PATH", laterDir.toUtf8());
    GitExecutor executor(EmptyEnvironment::instance(), {QStringLiteral("--version")}, nullptr);
    // Found with no forgetGitPath() call in between, which shows the earlier empty answers were
    // never remembered.
    QCOMPARE(executor.gitPath(), laterDir + QStringLiteral("/git"));
    QVERIFY(executor.start(emptyDir));
    QVERIFY(executor.waitForFinished(nullptr));
}

void tst_GitExecutor::environment_data()
{
    QTest::addColumn<QStringList>("entries"); // name=value pairs of the provider
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");

    // No provider entries: LANG is "C" whatever LANG the test process has.
    QTest::newRow("LANG is C") << QStringList{} << "LANG" << "C";
    QTest::newRow("no optional locks") << QStringList{} << "GIT_OPTIONAL_LOCKS" << "0";
    // A provider entry wins over the executor's fixed values and over inherited variables alike.
    QTest::newRow("provider overrides LANG") << QStringList{"LANG=de_DE.UTF-8"} << "LANG" << "de_DE.UTF-8";
    QTest::newRow("provider adds hook") << QStringList{"GIT_ASKPASS=/x/hook"} << "GIT_ASKPASS" << "/x/hook";
    QTest::newRow("provider overrides inherited") << QStringList{"LORVANE_TST_INHERITED=mine"}
                                                  << "LORVANE_TST_INHERITED" << "mine";
    // A variable of the test process that nobody overrides reaches git unchanged.
    QTest::newRow("inherited kept") << QStringList{} << "LORVANE_TST_INHERITED" << "outer";
}

void tst_GitExecutor::environment()
{
    QFETCH(QStringList, entries);
    QFETCH(QString, name);
    QFETCH(QString, expected);

    // Set in the test process itself, so git inherits "outer" unless the provider replaces it.
    ScopedEnv inherited("LORVANE_TST_INHERITED", "outer");
    MapEnvironment provider;
    for (const QString &entry : entries)
        provider.map.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));

    // Ask the child itself, so what counts is what git really gets.
    PlainGitReader shellReader;
    // For name LANG the alias is !printf %s "$LANG"; %s prints the value with no newline, so the
    // output equals the value byte for byte, and an unset variable prints nothing.
    const QString script = QStringLiteral("!printf %s \"$%1\"").arg(name);
    GitExecutor child(&provider, {QStringLiteral("-c"), QStringLiteral("alias.envshow=") + script, QStringLiteral("envshow")},
                      &shellReader);
    QVERIFY(child.start(testsupport::makeTempDir()));
    QVERIFY(child.waitForFinished(nullptr));
    QCOMPARE(QString::fromUtf8(shellReader.standardOutput()), expected);
}

void tst_GitExecutor::plainReaderCollectsBothStreams()
{
    PlainGitReader reader;
    QSignalSpy chunks(&reader, &PlainGitReader::newAllOutput);
    QSignalSpy finished(&reader, QOverload<int>::of(&PlainGitReader::finished));
    GitExecutor executor(EmptyEnvironment::instance(),
                         {QStringLiteral("-c"), QStringLiteral("alias.both=!echo out; sleep 0.1; echo err >&2"),
                          QStringLiteral("both")},
                         &reader);
    QVERIFY(executor.start(testsupport::makeTempDir()));
    int code = -1;
    QVERIFY(executor.waitForFinished(&code));
    QCOMPARE(code, 0);
    QCOMPARE(reader.standardOutput(), QByteArray("out\n"));
    QCOMPARE(reader.standardError(), QByteArray("err\n"));
    QCOMPARE(reader.allOutput(), QByteArray("out\nerr\n"));
    // Joining every newAllOutput chunk must give allOutput() exactly, so each byte is relayed once
    // and none is lost or repeated.
    QByteArray relayed;
    for (const QList<QVariant> &args : chunks)
        relayed += args.at(0).toByteArray();
    QCOMPARE(relayed, reader.allOutput());
    // One finished signal, carrying exit code 0.
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), 0);
}

void tst_GitExecutor::pausedOutputHoldsGitBack()
{
    PlainGitReader reader;
    QSignalSpy finished(&reader, QOverload<int>::of(&PlainGitReader::finished));
    GitExecutor executor(EmptyEnvironment::instance(),
                         {QStringLiteral("-c"), QStringLiteral("alias.big=!head -c 1048576 /dev/zero | tr '\\000' x"),
                          QStringLiteral("big")},
                         &reader);
    // Flow control is switched on and output paused before start(), so not even the first bytes
    // are read.
    executor.setOutputFlowControl(true);
    executor.pauseOutput(true);
    QVERIFY(executor.start(testsupport::makeTempDir()));
    // Nothing is read while paused: git waits on the full pipe and does not end.
    QTest::qWait(700);
    QCOMPARE(reader.standardOutput().size(), 0);
    QCOMPARE(finished.count(), 0);
    // One turn of the event loop reads at most a pipe's worth, far from all of it.
    executor.pauseOutput(false);
    QElapsedTimer waited;
    waited.start();
    // Polls until the first bytes arrive, for at most 10 s; msleep gives git time to fill the pipe
    // between turns of the loop.
    while (reader.standardOutput().isEmpty() && waited.elapsed() < 10000) {
        QThread::msleep(5);
        QCoreApplication::processEvents();
    }
    // Paused again at once, so held is what that first read took.
    executor.pauseOutput(true);
    const int held = reader.standardOutput().size();
    QVERIFY(held > 0 && held < 1048576);
    // While paused nothing more is read and git cannot end, so neither the size nor the finished
    // count changes.
    QTest::qWait(300);
    QCOMPARE(reader.standardOutput().size(), held);
    QCOMPARE(finished.count(), 0);
    // Resumed, every byte arrives before the end is reported.
    executor.pauseOutput(false);
    // QTRY turns the event loop for up to 10 s until finished fires, after which the whole output
    // must be there.
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
    QCOMPARE(reader.standardOutput(), QByteArray(1048576, 'x'));
    QCOMPARE(finished.at(0).at(0).toInt(), 0);
}

void tst_GitExecutor::nullReaderStartsAndWaits()
{
    // No reader is given, yet start and wait still work.
    GitExecutor executor(EmptyEnvironment::instance(), {QStringLiteral("--version")}, nullptr);
    QVERIFY(executor.start(testsupport::makeTempDir()));
    int code = -1;
    QVERIFY(executor.waitForFinished(&code));
    QCOMPARE(code, 0);
    // Without a reader the output stays in the executor and is read with readAllStandardOutput().
    QVERIFY(executor.readAllStandardOutput().startsWith("git version"));
}

void tst_GitExecutor::nonZeroExitReportsCode()
{
    PlainGitReader reader;
    QSignalSpy finished(&reader, QOverload<int>::of(&PlainGitReader::finished));
    GitExecutor executor(EmptyEnvironment::instance(), {QStringLiteral("rev-parse"), QStringLiteral("--git-dir")},
                         &reader);
    QVERIFY(executor.start(testsupport::makeTempDir())); // not a repository
    int code = -1;
    // A non-zero exit makes waitForFinished() answer false, yet it still stores the code: 128 for
    // a folder that is no repository.
    QVERIFY(!executor.waitForFinished(&code));
    QCOMPARE(code, 128);
    QVERIFY(reader.standardError().contains("not a git repository"));
    QCOMPARE(finished.count(), 1);
    // The reader hears the same exit code.
    QCOMPARE(finished.at(0).at(0).toInt(), 128);
}

void tst_GitExecutor::writeFeedsStandardInput()
{
    PlainGitReader reader;
    GitExecutor executor(EmptyEnvironment::instance(), {QStringLiteral("hash-object"), QStringLiteral("--stdin")},
                         &reader);
    QVERIFY(executor.start(testsupport::makeTempDir()));
    // hash-object --stdin prints the object id of the bytes it reads, so the expected id shows git
    // got exactly "hello\n".
    QVERIFY(executor.write("hello\n"));
    QVERIFY(executor.waitForFinished(nullptr));
    QCOMPARE(reader.standardOutput(), QByteArray("ce013625030ba8dba906f756967f9e9ca394464a\n"));
}

void tst_GitExecutor::inputGitDoesNotReadIsNoError()
{
    // git ending before it has read its input (as a commit whose hook rejects it) is reported by
    // its exit code alone, not as a failure of ours.
    testsupport::WarningGuard guard;
    PlainGitReader reader;
    GitExecutor executor(EmptyEnvironment::instance(), {QStringLiteral("rev-parse"), QStringLiteral("--git-dir")},
                         &reader);
    QVERIFY(executor.start(testsupport::makeTempDir())); // not a repository: git ends at once
    // 4 << 20 is 4194304 bytes, more than a pipe holds, written to a git that has already ended or
    // is about to; write() still answers true.
    QVERIFY(executor.write(QByteArray(4 << 20, 'x')));
    int code = -1;
    QVERIFY(!executor.waitForFinished(&code));
    QCOMPARE(code, 128);
    // WarningGuard collects warnings logged meanwhile; there must be none.
    QCOMPARE(guard.warnings(), QStringList());
}

void tst_GitExecutor::missingWorkingDirectoryFailsToStart()
{
    PlainGitReader reader;
    QSignalSpy finished(&reader, QOverload<int>::of(&PlainGitReader::finished));
    GitExecutor executor(EmptyEnvironment::instance(), {QStringLiteral("status")}, &reader);
    const QString deleted = testsupport::makeTempDir() + QStringLiteral("/deleted");
    QTest::ignoreMessage(QtCriticalMsg,
                         qPrintable(QStringLiteral("Error: GitExecutor::start() failed, no folder '%1'").arg(deleted)));
    // start() checks the folder before running anything and fails with a critical message naming
    // it.
    QVERIFY(!executor.start(deleted));
    int code = -1;
    QVERIFY(!executor.waitForFinished(&code));
    // Without a started git the wait answers false and the code comes back as 0, not the -1 it was
    // set to before the call.
    QCOMPARE(code, 0);
    // Unlike a git that fails after start(), a folder that is missing never reaches the reader.
    QCOMPARE(finished.count(), 0);
}

void tst_GitExecutor::gitThatCannotRunEndsItsReader()
{
    // start() does not wait for git to run: a "git" the system cannot execute is found
    // out afterwards, and the reader still hears the end, as a failure.
    const QString dir = testsupport::makeTempDir();
    QFile fake(dir + QStringLiteral("/git"));
    QVERIFY(fake.open(QIODevice::WriteOnly));
    fake.write("not a program\n");
    fake.close();
    // Executable for its owner but no program the system can run, so only the exec in the child
    // fails.
    QVERIFY(fake.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    ScopedEnv path("PATH", dir.toUtf8());
    // PATH was changed after init() ran, so the cached answer is dropped to make the executor find
    // this file.
    GitExecutor::forgetGitPath();
    PlainGitReader reader;
    QSignalSpy finished(&reader, QOverload<int>::of(&PlainGitReader::finished));
    GitExecutor executor(EmptyEnvironment::instance(), {QStringLiteral("status")}, &reader);
    QCOMPARE(executor.gitPath(), fake.fileName());
    QTest::ignoreMessage(QtCriticalMsg, "GitExecutor::errorOccurred(0)");
    // start() answers true: the failure shows up only afterwards.
    QVERIFY(executor.start(dir));
    // finished.wait() turns the event loop for up to 10 s until the signal arrives; the reader
    // gets -1 as its code.
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), -1);
    int code = -1;
    QVERIFY(!executor.waitForFinished(&code));
}

void tst_GitExecutor::crashReportsMinusOne()
{
    PlainGitReader reader;
    QSignalSpy finished(&reader, QOverload<int>::of(&PlainGitReader::finished));
    GitExecutor executor(EmptyEnvironment::instance(),
                         {QStringLiteral("-c"), QStringLiteral("alias.slow=!sleep 5"), QStringLiteral("slow")}, &reader);
    QVERIFY(executor.start(testsupport::makeTempDir()));
    // The timer can fire only because waitForFinished() turns the event loop while it waits.
    QTimer::singleShot(100, &executor, &GitExecutor::terminate);
    QTest::ignoreMessage(QtCriticalMsg, "GitExecutor::errorOccurred(1)");
    int code = -1;
    QVERIFY(!executor.waitForFinished(&code));
    // A git ended by a signal gives code 0 and false from waitForFinished(), while the reader is
    // told -1.
    QCOMPARE(code, 0);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), -1);
}

void tst_GitExecutor::longRunningGitIsNotKilledAndLoopTurns()
{
    // 200 ms, far shorter than the 1 s git sleeps, so the wait passes several intervals without
    // ending git.
    GitExecutor::setWaitInterval(200);
    PlainGitReader reader;
    GitExecutor executor(EmptyEnvironment::instance(),
                         {QStringLiteral("-c"), QStringLiteral("alias.slow=!sleep 1; echo done"), QStringLiteral("slow")},
                         &reader);
    QVERIFY(executor.start(testsupport::makeTempDir()));
    int ticks = 0;
    QTimer timer;
    connect(&timer, &QTimer::timeout, [&ticks]() { ++ticks; });
    timer.start(50);
    int code = -1;
    QVERIFY(executor.waitForFinished(&code));
    QCOMPARE(code, 0);
    // "done" arrives, so git ran to its end and was not killed at any interval.
    QCOMPARE(reader.standardOutput(), QByteArray("done\n"));
    // A 50 ms timer ticks about 20 times in a second; at least 5 ticks show the event loop kept
    // turning during the blocking wait.
    QVERIFY2(ticks >= 5, qPrintable(QStringLiteral("timer fired %1 times").arg(ticks)));
}

void tst_GitExecutor::destroyingStopsGitAndItsChildren_data()
{
    QTest::addColumn<bool>("background");
    QTest::newRow("an operation, in a session of its own") << false;
    QTest::newRow("a read for the views, in a process group of its own") << true;
}

void tst_GitExecutor::destroyingStopsGitAndItsChildren()
{
    QFETCH(bool, background);
    const QString dir = testsupport::makeTempDir();
    const QString pidFile = dir + QStringLiteral("/pid");
    {
        GitExecutor executor(EmptyEnvironment::instance(),
                             {QStringLiteral("-c"), QStringLiteral("alias.slow=!echo $$ > pid; exec sleep 20"),
                              QStringLiteral("slow")},
                             nullptr);
        executor.setBackground(background);
        QVERIFY(executor.start(dir));
        // Waits until the pid is written, so the executor is destroyed only after that child
        // exists.
        QTRY_VERIFY(QFileInfo(pidFile).size() > 0);
    }
    QFile file(pidFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray pid = file.readAll();
    QVERIFY(!pid.trimmed().isEmpty());
    // Leaving the block destroyed the executor; processGone() is polled until the child named in
    // the file is gone, for both the session and the process group cases.
    QTRY_VERIFY(testsupport::processGone(pid));
}

void tst_GitExecutor::readerOwningItsExecutorIsDeletedWhileGitRuns()
{
    // Some callers make the reader the executor's parent and delete the reader early.
    auto *reader = new PlainGitReader;
    auto *executor = new GitExecutor(EmptyEnvironment::instance(),
                                     {QStringLiteral("-c"), QStringLiteral("alias.slow=!echo started; sleep 20"),
                                      QStringLiteral("slow")},
                                     reader, reader);
    // QPointer becomes null when the executor is deleted, which is the only way to check it after
    // its parent is gone.
    QPointer<GitExecutor> watch(executor);
    QVERIFY(executor->start(testsupport::makeTempDir()));
    QTRY_VERIFY(reader->standardOutput().contains("started"));
    // Deleting the parent deletes the executor while git is still sleeping; the test must return
    // without hanging or crashing.
    delete reader;
    QVERIFY(watch.isNull());
}

namespace {
// A global, because the signal handler cannot reach anything else; -1 until the test opens the
// marker file.
int g_markerFd = -1;
// write and _exit may both be called from a signal handler; _exit ends the forked copy without
// running exit handlers or flushing buffers it shares with this program.
void markTerminated(int)
{
    // Runs only in a forked copy of this program that is not git yet: the test process
    // itself never gets the signal.
    const char mark = 'x';
    if (::write(g_markerFd, &mark, 1) < 0) {
    }
    ::_exit(1);
}
} // namespace

// Stopped at once after its start, git may still be the copy of this program that becomes
// git: it must not get a terminate signal there, which would run this program's own handler
// (a test's crash report, a program's shut-down) in the copy.
void tst_GitExecutor::stoppedRightAfterStartRunsNoHandlerOfOurs()
{
    const QString marker = testsupport::makeTempDir() + QStringLiteral("/marker");
    // O_CLOEXEC keeps the descriptor out of git once it runs; a forked copy that has not yet run
    // git still has it and writes there.
    g_markerFd = ::open(QFile::encodeName(marker).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    QVERIFY(g_markerFd >= 0);
    struct sigaction ours = {};
    struct sigaction before = {};
    // A handler set in this process is also in force in a copy forked from it until that copy runs
    // git, after which the signal takes its default action.
    ours.sa_handler = markTerminated;
    sigemptyset(&ours.sa_mask);
    QVERIFY(::sigaction(SIGTERM, &ours, &before) == 0);
    const QString dir = testsupport::makeTempDir();
    // 200 rounds of start and immediate stop, to give the short window between fork and running
    // git many chances to be hit.
    for (int i = 0; i < 200; ++i) {
        GitExecutor executor(EmptyEnvironment::instance(), {QStringLiteral("version")}, nullptr);
        QVERIFY(executor.start(dir));
        executor.stop();
    }
    ::sigaction(SIGTERM, &before, nullptr);
    ::close(g_markerFd);
    // An empty marker means no copy ever ran the handler; this process getting the signal would
    // have ended the test through _exit.
    QCOMPARE(QFileInfo(marker).size(), 0);
}

void tst_GitExecutor::backgroundGitRunsBehindTheProgram_data()
{
    QTest::addColumn<bool>("background");
    QTest::newRow("a read for the views") << true;
    QTest::newRow("an operation") << false;
}

// Where the kernel makes each session a scheduling group, a git in a session of its own
// weighs as much as the whole program: a read for the views stays in the program's session
// and scheduling group, in a process group of its own, at a lower priority. An operation
// has a session of its own at the program's priority.
void tst_GitExecutor::backgroundGitRunsBehindTheProgram()
{
    QFETCH(bool, background);
    PlainGitReader reader;
    // One program, started by git's shell, reads how it runs: its stat line (process group,
    // session, priority) and, where the kernel has them, its scheduling group.
    GitExecutor executor(EmptyEnvironment::instance(),
                         {QStringLiteral("-c"),
                          QStringLiteral("alias.where=!cat /proc/self/stat /proc/self/autogroup 2>/dev/null; :"),
                          QStringLiteral("where")},
                         &reader);
    executor.setBackground(background);
    QVERIFY(executor.start(testsupport::makeTempDir()));
    int code = -1;
    QVERIFY(executor.waitForFinished(&code));
    const QByteArray output = reader.standardOutput();
    const QByteArray seen = "output: " + output + "\nerrors: " + reader.standardError();
    QVERIFY2(code == 0, seen.constData());
    const int newline = output.indexOf('\n');
    // The program name in stat sits in parentheses and may contain spaces, so fields are counted
    // from the last ')' on the first line.
    const int name = output.lastIndexOf(')', newline);
    QVERIFY2(newline > 0 && name > 0, seen.constData());
    // After the program's name: state, parent, process group, session, ..., nice (the 17th).
    const QList<QByteArray> fields = output.mid(name + 2, newline - name - 2).split(' ');
    QVERIFY2(fields.size() > 16, seen.constData());
    const pid_t group = pid_t(fields.at(2).toLong());
    const pid_t session = pid_t(fields.at(3).toLong());
    const int priority = fields.at(16).toInt();
    // getpriority() may rightly return -1, so errno is cleared first and checked after to tell an
    // error from that value.
    errno = 0;
    const int ours = ::getpriority(PRIO_PROCESS, 0);
    QCOMPARE(errno, 0);
    // A background git runs 10 steps nicer than this program, capped at 19: ours 0 gives 10, ours
    // 15 gives 19.
    QVERIFY2(priority == (background ? std::min(19, ours + 10) : ours), seen.constData());
    // Either way git leads a process group of its own.
    QVERIFY2(group != ::getpgrp(), seen.constData());
    // Only a background git stays in this program's session.
    QVERIFY2((session == ::getsid(0)) == background, seen.constData());
    // An operation's git leads its own session, so its group and session ids are equal; a
    // background git's group is not a session.
    QVERIFY2((group == session) == !background, seen.constData());
    const QByteArray scheduling = output.mid(newline + 1).trimmed();
    QFile own(QStringLiteral("/proc/self/autogroup"));
    // Compared only where both the child's and this program's scheduling group could be read.
    if (!scheduling.isEmpty() && own.open(QIODevice::ReadOnly))
        QVERIFY2((scheduling == own.readAll().trimmed()) == background, seen.constData());
}

LORVANE_TEST_CORE_MAIN(tst_GitExecutor)
#include "tst_GitExecutor.moc"
