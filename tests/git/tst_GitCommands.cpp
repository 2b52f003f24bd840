// Git commands run through the git program, on real repositories built by the tests:
// the exact command lines (as echoed to output), results, last-error texts and logs.

#include "git/Git.h"
#include "git/GitEnvironment.h"
#include "git/GitExecutor.h"
#include "tests/git/ProcessProbe.h"
#include "tests/support/ScratchRepo.h"
#include "tests/support/TestEnvironment.h"

#include <git2.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <functional>

using testsupport::ScratchRepo;

namespace {

// Collects every logged message (all levels) while alive.
class LogCapture
{
public:
    LogCapture()
    {
        s_messages.clear();
        m_previous = qInstallMessageHandler(&LogCapture::handle);
        s_previous = m_previous;
    }
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    QString all() const { return s_messages.join(QLatin1Char('\n')); }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        s_messages << message;
        if (s_previous)
            s_previous(type, context, message);
    }
    QtMessageHandler m_previous;
    static inline QStringList s_messages;
    static inline QtMessageHandler s_previous = nullptr;
};

class ScopedPath
{
public:
    explicit ScopedPath(const QByteArray &value)
        : m_old(qgetenv("PATH"))
    {
        qputenv("PATH", value);
        GitExecutor::forgetGitPath();
    }
    ~ScopedPath()
    {
        qputenv("PATH", m_old);
        GitExecutor::forgetGitPath();
    }

private:
    QByteArray m_old;
};

using Action = std::function<bool(Git &, ScratchRepo &)>;

// The command line echoed last.
QString lastLine(const QByteArray &log)
{
    const QStringList lines = QString::fromUtf8(log).split(QLatin1Char('\n'));
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        if (it->startsWith(QLatin1String("git ")))
            return *it;
    }
    return QString();
}

// Waits until the spy has seen `count` signals in all.
bool waitFor(QSignalSpy &spy, int count = 1)
{
    while (spy.count() < count) {
        if (!spy.wait(20000))
            return false;
    }
    return true;
}

void writeExecutable(const QString &path, const QByteArray &script)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(script);
    file.close();
    QVERIFY(file.setPermissions(file.permissions() | QFile::ExeOwner));
}

}

Q_DECLARE_METATYPE(Action)

class tst_GitCommands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void blocking_data();
    void blocking();
    void blockingFailures_data();
    void blockingFailures();
    void headAndBranch();
    void commit();
    void commitInTheBackground();
    void slowHookIsNotKilled();
    void deletedWhileCommitting();
    void gitMissing();

    void writeWorkflow();
    void userNameAndEmail();
    void guiTools();

    void cloneDirectoryName_data();
    void cloneDirectoryName();
    void hideCredentials_data();
    void hideCredentials();

    void clone();
    void cloneHidesCredentials();
    void checkout_data();
    void checkout();
    void fetchAndUpdate();
    void fetchAbort();
    void mergeAndAbort();
    void submodules();
    void stashCommands();

private:
    QObject m_owner;
};

void tst_GitCommands::initTestCase()
{
    git_libgit2_init();
    qputenv("GIT_TERMINAL_PROMPT", "0");
    qRegisterMetaType<Action>();
}

void tst_GitCommands::cleanupTestCase()
{
    git_libgit2_shutdown();
}

void tst_GitCommands::cleanup()
{
    GitExecutor::setWaitInterval(30000);
}

void tst_GitCommands::blocking_data()
{
    QTest::addColumn<Action>("action");
    QTest::addColumn<QString>("echo"); // %1 is the repository path, %2 the id of HEAD
    QTest::addColumn<QStringList>("check"); // a git command run afterwards
    QTest::addColumn<QString>("expected"); // and its output

    QTest::newRow("add odd paths") << Action([](Git &git, ScratchRepo &repo) {
        repo.write(QStringLiteral("dir x/ü.txt"), "u\n");
        repo.write(QStringLiteral("-dash.txt"), "d\n");
        repo.write(QStringLiteral("left out.txt"), "l\n");
        return git.add({QStringLiteral("dir x/ü.txt"), QStringLiteral("-dash.txt")});
    }) << "git add -A -- dir x/ü.txt -dash.txt"
       << QStringList{"-c", "core.quotePath=false", "diff", "--cached", "--name-only"} << "-dash.txt\ndir x/ü.txt\n";
    QTest::newRow("add one deleted path") << Action([](Git &git, ScratchRepo &repo) {
        QFile::remove(repo.file(QStringLiteral("a.txt")));
        return git.add(QStringLiteral("a.txt"));
    }) << "git add -A -- a.txt" << QStringList{"diff", "--cached", "--name-status"} << "D\ta.txt\n";
    QTest::newRow("apply cached reverse") << Action([](Git &git, ScratchRepo &repo) {
        repo.write(QStringLiteral("a.txt"), "a\nmore\n");
        repo.git({QStringLiteral("add"), QStringLiteral("a.txt")});
        const QByteArray patch = repo.git({QStringLiteral("diff"), QStringLiteral("--cached")});
        return git.apply(patch, true, true);
    }) << "git apply --whitespace=nowarn --cached --reverse" << QStringList{"diff", "--cached", "--stat"} << "";
    QTest::newRow("apply to the working tree") << Action([](Git &git, ScratchRepo &repo) {
        repo.write(QStringLiteral("a.txt"), "a\nmore\n");
        const QByteArray patch = repo.git({QStringLiteral("diff")});
        repo.git({QStringLiteral("checkout"), QStringLiteral("--"), QStringLiteral("a.txt")});
        return git.apply(patch, false, false);
    }) << "git apply --whitespace=nowarn" << QStringList{"diff", "--name-only"} << "a.txt\n";
    QTest::newRow("apply a large patch") << Action([](Git &git, ScratchRepo &repo) {
        QByteArray big;
        for (int i = 0; i < 200000; ++i)
            big += "line " + QByteArray::number(i) + '\n';
        repo.write(QStringLiteral("big.txt"), big);
        repo.git({QStringLiteral("add"), QStringLiteral("-N"), QStringLiteral("big.txt")});
        const QByteArray patch = repo.git({QStringLiteral("diff")});
        QFile::remove(repo.file(QStringLiteral("big.txt")));
        repo.git({QStringLiteral("reset"), QStringLiteral("-q")});
        return patch.size() > 2000000 && git.apply(patch, true, false);
    }) << "git apply --whitespace=nowarn --cached" << QStringList{"diff", "--cached", "--numstat"}
       << "200000\t0\tbig.txt\n";
    QTest::newRow("reset to commit") << Action([](Git &git, ScratchRepo &repo) {
        repo.write(QStringLiteral("a b.txt"), "x\n");
        repo.git({QStringLiteral("add"), QStringLiteral("a b.txt")});
        return git.reset({QStringLiteral("a b.txt")}, QStringLiteral("HEAD"));
    }) << "git reset HEAD -- a b.txt" << QStringList{"diff", "--cached", "--stat"} << "";
    QTest::newRow("reset without commit") << Action([](Git &git, ScratchRepo &repo) {
        repo.write(QStringLiteral("a.txt"), "changed\n");
        repo.git({QStringLiteral("add"), QStringLiteral("a.txt")});
        return git.reset(QStringLiteral("a.txt"));
    }) << "git reset -- a.txt" << QStringList{"diff", "--name-only"} << "a.txt\n";
    QTest::newRow("clean only the paths given") << Action([](Git &git, ScratchRepo &repo) {
        repo.write(QStringLiteral("-x.txt"), "x\n");
        repo.write(QStringLiteral("keep.txt"), "k\n");
        return git.clean({QStringLiteral("-x.txt")});
    }) << "git clean -f -- -x.txt" << QStringList{"ls-files", "--others"} << "keep.txt\n";
    QTest::newRow("add remote") << Action([](Git &git, ScratchRepo &) {
        return git.addRemote(QStringLiteral("upstream"), QStringLiteral("https://example.com/r.git"));
    }) << "git remote add upstream https://example.com/r.git"
       << QStringList{"config", "remote.upstream.url"} << "https://example.com/r.git\n";
    QTest::newRow("add remote with password") << Action([](Git &git, ScratchRepo &) {
        return git.addRemote(QStringLiteral("upstream"), QStringLiteral("https://me:s3cret@example.com/r.git"));
    }) << "git remote add upstream https://***@example.com/r.git"
       << QStringList{"config", "remote.upstream.url"} << "https://me:s3cret@example.com/r.git\n";
    QTest::newRow("remove remote") << Action([](Git &git, ScratchRepo &repo) {
        repo.git({QStringLiteral("remote"), QStringLiteral("add"), QStringLiteral("old"), QStringLiteral("/x")});
        return git.removeRemote(QStringLiteral("old"));
    }) << "git remote remove old" << QStringList{"remote"} << "";
    QTest::newRow("annotated tag") << Action([](Git &git, ScratchRepo &repo) {
        return git.createTag(QString::fromLatin1(repo.head()), QStringLiteral("release-2"));
    }) << "git tag -a -m release-2 release-2 %2"
       << QStringList{"for-each-ref", "--format=%(objecttype) %(contents:subject)", "refs/tags/release-2"} << "tag release-2\n";
    QTest::newRow("create branch") << Action([](Git &git, ScratchRepo &) {
        return git.createBranch(QStringLiteral("feature/ü"));
    }) << "git checkout -b feature/ü" << QStringList{"symbolic-ref", "--short", "HEAD"} << "feature/ü\n";
    QTest::newRow("delete merged branch") << Action([](Git &git, ScratchRepo &repo) {
        repo.branch(QStringLiteral("done"));
        return git.deleteBranch(QStringLiteral("done"), false);
    }) << "git branch -d done" << QStringList{"branch", "--list", "done"} << "";
    QTest::newRow("force delete unmerged branch") << Action([](Git &git, ScratchRepo &repo) {
        repo.git({QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("wip")});
        repo.commitFile(QStringLiteral("w.txt"), "w\n");
        repo.checkout(QStringLiteral("main"));
        return git.deleteBranch(QStringLiteral("wip"), true);
    }) << "git branch -D wip" << QStringList{"branch", "--list", "wip"} << "";
    QTest::newRow("config in a repository file") << Action([](Git &git, ScratchRepo &) {
        return git.setConfig(QStringLiteral("workflow.type"), QStringLiteral("git-flow"), QStringLiteral(".gitworkflow"));
    }) << "git config -f %1/.gitworkflow workflow.type git-flow"
       << QStringList{"config", "-f", ".gitworkflow", "workflow.type"} << "git-flow\n";
    QTest::newRow("global bool") << Action([](Git &git, ScratchRepo &) {
        return git.setConfigBool(QStringLiteral("lorvane.automaticFetch"), false);
    }) << "git config --global lorvane.automaticFetch false"
       << QStringList{"config", "--global", "lorvane.automaticFetch"} << "false\n";
    QTest::newRow("unset in a repository file") << Action([](Git &git, ScratchRepo &repo) {
        repo.git({QStringLiteral("config"), QStringLiteral("-f"), QStringLiteral(".gitworkflow"), QStringLiteral("a.b"),
                  QStringLiteral("c")});
        return git.unsetConfig(QStringLiteral("a.b"), QStringLiteral(".gitworkflow"));
    }) << "git config -f %1/.gitworkflow --unset a.b" << QStringList{"config", "-f", ".gitworkflow", "--list"} << "";
}

void tst_GitCommands::blocking()
{
    QFETCH(Action, action);
    QFETCH(QString, echo);
    QFETCH(QStringList, check);
    QFETCH(QString, expected);

    ScratchRepo repo(QStringLiteral("work tree ü"));
    repo.commitFile(QStringLiteral("a.txt"), "a\n");
    Git git(EmptyEnvironment::instance(), repo.path().toUtf8(), nullptr);
    QSignalSpy output(&git, &Git::output);
    QVERIFY(action(git, repo));
    QVERIFY2(git.lastError().isEmpty(), git.lastError().constData());
    const QString expectedEcho = QString(echo)
                                     .replace(QLatin1String("%1"), repo.path())
                                     .replace(QLatin1String("%2"), QString::fromLatin1(repo.head()));
    QCOMPARE(lastLine(git.outputLog()), expectedEcho);
    QVERIFY(!output.isEmpty());
    QCOMPARE(output.at(0).at(0).toString(), lastLine(git.outputLog()) + QLatin1Char('\n'));

    QCOMPARE(QString::fromUtf8(repo.tryGit(check).out), expected);
    repo.tryGit({QStringLiteral("config"), QStringLiteral("--global"), QStringLiteral("--unset"),
                 QStringLiteral("lorvane.automaticFetch")});
}

void tst_GitCommands::blockingFailures_data()
{
    QTest::addColumn<Action>("action");
    QTest::addColumn<QString>("log");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("criticals");

    QTest::newRow("remote exists") << Action([](Git &git, ScratchRepo &) {
        return git.addRemote(QStringLiteral("origin"), QStringLiteral("/elsewhere"));
    }) << "Git::addRemote(), error: error: remote origin already exists." << "error: remote origin already exists.\n" << QStringList{};
    QTest::newRow("unmerged branch") << Action([](Git &git, ScratchRepo &repo) {
        repo.git({QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("wip")});
        repo.commitFile(QStringLiteral("w.txt"), "w\n");
        repo.checkout(QStringLiteral("main"));
        return git.deleteBranch(QStringLiteral("wip"), false);
    }) << "Git::deleteBranch(), error: error: The branch 'wip' is not fully merged." << "error: The branch 'wip' is not fully merged.\nIf you are sure you want to delete it, run 'git branch -D wip'.\n"
       << QStringList{};
    QTest::newRow("bad patch") << Action([](Git &git, ScratchRepo &) {
        return git.apply("not a patch\n", false, false);
    }) << "Git::apply(), error: error: No valid patches in input" << "error: No valid patches in input (allow with \"--allow-empty\")\n" << QStringList{};
    QTest::newRow("empty patch does not hang") << Action([](Git &git, ScratchRepo &) {
        return git.apply(QByteArray(), true, false);
    }) << "Git::apply(), error: error: No valid patches in input" << "error: No valid patches in input (allow with \"--allow-empty\")\n" << QStringList{};
    QTest::newRow("unset missing key") << Action([](Git &git, ScratchRepo &) {
        return git.unsetConfig(QStringLiteral("nothing.here"), QStringLiteral(".gitworkflow"));
    }) << "Git::config --unset nothing.here(), error: " << "" << QStringList{};
    QTest::newRow("clean without paths") << Action([](Git &git, ScratchRepo &repo) {
        repo.write(QStringLiteral("untracked.txt"), "precious\n");
        const bool ok = git.clean({});
        return ok || !QFile::exists(repo.file(QStringLiteral("untracked.txt")));
    }) << "Git::clean(), error: no files to clean" << "no files to clean" << QStringList{};
    QTest::newRow("deleted repository") << Action([](Git &git, ScratchRepo &repo) {
        QDir(repo.path()).removeRecursively();
        return git.add(QStringLiteral("a.txt"));
    }) << "Git::add(): failed to start 'git add -A -- a.txt'" << "failed to start git add"
       << QStringList{"Error: GitExecutor::start() failed, no folder '%REPO%'",
                      "Git::add(): failed to start 'git add -A -- a.txt'"};
}

void tst_GitCommands::blockingFailures()
{
    QFETCH(Action, action);
    QFETCH(QString, log);
    QFETCH(QString, error);
    QFETCH(QStringList, criticals);

    ScratchRepo repo;
    repo.commitFile(QStringLiteral("a.txt"), "a\n");
    repo.addRemote(QStringLiteral("origin"), QStringLiteral("/nowhere"), false);
    Git git(EmptyEnvironment::instance(), repo.path().toUtf8(), nullptr);
    LogCapture capture;
    // %REPO% stands for the scratch repository's folder, which each run names anew.
    for (QString critical : criticals)
        QTest::ignoreMessage(QtCriticalMsg, qPrintable(critical.replace(QLatin1String("%REPO%"), repo.path())));
    QVERIFY(!action(git, repo));
    QCOMPARE(QString::fromUtf8(git.lastError()), error);
    QVERIFY2(capture.all().contains(log), qPrintable(capture.all()));
}

void tst_GitCommands::headAndBranch()
{
    ScratchRepo unborn(QStringLiteral("unborn"));
    Git fresh(EmptyEnvironment::instance(), unborn.path().toUtf8(), nullptr);
    QVERIFY(fresh.headCommit().isEmpty());
    QVERIFY(!fresh.lastError().isEmpty());
    QCOMPARE(fresh.currentBranch(), QByteArray("main"));
    QCOMPARE(fresh.currentBranch(true), QByteArray("refs/heads/main"));

    ScratchRepo repo;
    const QByteArray first = repo.commitFile(QStringLiteral("a.txt"), "a\n");
    repo.commitFile(QStringLiteral("a.txt"), "b\n");
    repo.branch(QStringLiteral("feature/ü"));
    repo.checkout(QStringLiteral("feature/ü"));
    Git git(EmptyEnvironment::instance(), repo.path().toUtf8(), nullptr);
    QCOMPARE(git.headCommit(), repo.head());
    QCOMPARE(git.currentBranch(), QByteArray("feature/ü"));
    QCOMPARE(git.currentBranch(true), QByteArray("refs/heads/feature/ü"));
    QVERIFY(git.outputLog().isEmpty()); // queries are not echoed

    repo.git({QStringLiteral("checkout"), QStringLiteral("-q"), QString::fromLatin1(first)});
    LogCapture capture;
    QCOMPARE(git.headCommit(), first);
    QVERIFY(git.currentBranch().isEmpty());
    QVERIFY(git.currentBranch(true).isEmpty());
    QVERIFY(git.lastError().isEmpty()); // "-q": nothing on standard error
    QVERIFY(capture.all().contains(QLatin1String("Git::branch(), error: ")));
}

void tst_GitCommands::commit()
{
    ScratchRepo repo(QStringLiteral("commit ü"));
    repo.commitFile(QStringLiteral("a.txt"), "a\n");
    Git git(EmptyEnvironment::instance(), repo.path().toUtf8(), nullptr);

    repo.write(QStringLiteral("a.txt"), "b\n");
    repo.git({QStringLiteral("add"), QStringLiteral("a.txt")});
    QByteArray output;
    QVERIFY(git.commit("Größe ändern\n\nmit Text", &output));
    QVERIFY2(output.contains("1 file changed"), output.constData());
    QVERIFY(git.outputLog().isEmpty());
    QCOMPARE(repo.git({QStringLiteral("log"), QStringLiteral("-1"), QStringLiteral("--format=%B")}),
             QByteArray("Größe ändern\n\nmit Text\n\n"));

    QVERIFY(git.commit("Amended", &output, true));
    QCOMPARE(repo.git({QStringLiteral("rev-list"), QStringLiteral("--count"), QStringLiteral("HEAD")}), QByteArray("2\n"));
    QCOMPARE(repo.git({QStringLiteral("log"), QStringLiteral("-1"), QStringLiteral("--format=%s")}), QByteArray("Amended\n"));

    // Nothing staged: git explains on standard output, and that is what the user sees.
    LogCapture capture;
    output = "untouched";
    QVERIFY(!git.commit("Nothing", &output));
    QCOMPARE(output, QByteArray("untouched"));
    QVERIFY2(git.lastError().contains("nothing to commit"), git.lastError().constData());
    QVERIFY(capture.all().contains(QLatin1String("Git::commit(Nothing), error: ")));
}

void tst_GitCommands::commitInTheBackground()
{
    ScratchRepo repo(QStringLiteral("background commit"));
    repo.commitFile(QStringLiteral("a.txt"), "a\n");
    // The hook rejects while a file exists, and holds git until it is told to go on.
    writeExecutable(repo.file(QStringLiteral(".git/hooks/pre-commit")),
                    "#!/bin/sh\nwhile [ ! -e .git/go ]; do sleep 0.05; done\n"
                    "if [ -e .git/reject ]; then echo 'no: tabs found' >&2; exit 1; fi\n");
    repo.write(QStringLiteral("a.txt"), "b\n");
    repo.git({QStringLiteral("add"), QStringLiteral("a.txt")});
    repo.write(QStringLiteral(".git/reject"), "");
    Git git(EmptyEnvironment::instance(), repo.path().toUtf8(), nullptr);
    QSignalSpy done(&git, &Git::finishedCommit);
    QSignalSpy output(&git, &Git::output);

    // Returns while git waits in its hook; the rejection comes with the hook's words.
    git.startCommit("Größe ändern\n");
    QVERIFY(done.isEmpty());
    repo.write(QStringLiteral(".git/go"), "");
    QVERIFY(waitFor(done));
    QCOMPARE(done.takeFirst().value(0).toBool(), false);
    QVERIFY2(git.lastError().contains("no: tabs found"), git.lastError().constData());
    QCOMPARE(output.value(0).value(0).toString(), QStringLiteral("git commit -F -\n"));

    QFile::remove(repo.file(QStringLiteral(".git/reject")));
    git.startCommit("Größe ändern\n\nmit Text\n");
    QVERIFY(waitFor(done));
    QCOMPARE(done.takeFirst().value(0).toBool(), true);
    QCOMPARE(repo.git({QStringLiteral("log"), QStringLiteral("-1"), QStringLiteral("--format=%B")}),
             QByteArray("Größe ändern\n\nmit Text\n\n"));
    repo.write(QStringLiteral("a.txt"), "c\n");
    git.startCommit("Amended\n", true);
    QVERIFY(waitFor(done));
    QCOMPARE(done.takeFirst().value(0).toBool(), true);
    QCOMPARE(repo.git({QStringLiteral("rev-list"), QStringLiteral("--count"), QStringLiteral("HEAD")}), QByteArray("2\n"));
    QCOMPARE(repo.git({QStringLiteral("log"), QStringLiteral("-1"), QStringLiteral("--format=%s")}), QByteArray("Amended\n"));
}

void tst_GitCommands::slowHookIsNotKilled()
{
    GitExecutor::setWaitInterval(200);
    ScratchRepo repo;
    repo.commitFile(QStringLiteral("a.txt"), "a\n");
    writeExecutable(repo.file(QStringLiteral(".git/hooks/pre-commit")), "#!/bin/sh\nsleep 0.8\necho checked >&2\n");
    repo.write(QStringLiteral("a.txt"), "b\n");
    repo.git({QStringLiteral("add"), QStringLiteral("a.txt")});

    Git git(EmptyEnvironment::instance(), repo.path().toUtf8(), nullptr);
    int ticks = 0;
    QTimer timer;
    connect(&timer, &QTimer::timeout, [&ticks]() { ++ticks; });
    timer.start(50);
    QByteArray output;
    QVERIFY2(git.commit("Slow hook", &output), git.lastError().constData());
    QVERIFY(output.contains("checked"));
    QVERIFY2(ticks >= 10, qPrintable(QStringLiteral("the event loop turned %1 times").arg(ticks)));
    QVERIFY(!QFile::exists(repo.file(QStringLiteral(".git/index.lock"))));
    QCOMPARE(repo.git({QStringLiteral("log"), QStringLiteral("-1"), QStringLiteral("--format=%s")}), QByteArray("Slow hook\n"));
}

void tst_GitCommands::deletedWhileCommitting()
{
    // Timers keep running during a blocking command; one of them may drop the Git object.
    GitExecutor::setWaitInterval(300);
    ScratchRepo repo;
    repo.commitFile(QStringLiteral("a.txt"), "a\n");
    writeExecutable(repo.file(QStringLiteral(".git/hooks/pre-commit")), "#!/bin/sh\nsleep 0.5\n");
    repo.write(QStringLiteral("a.txt"), "b\n");
    repo.git({QStringLiteral("add"), QStringLiteral("a.txt")});

    auto *git = new Git(EmptyEnvironment::instance(), repo.path().toUtf8(), nullptr);
    QPointer<Git> watch(git);
    QTimer::singleShot(100, git, &QObject::deleteLater);
    QTest::ignoreMessage(QtWarningMsg, "Git::commit(): deleted while git was running");
    QVERIFY(git->commit("Still committed", nullptr));
    QVERIFY(watch.isNull());
    QCOMPARE(repo.git({QStringLiteral("log"), QStringLiteral("-1"), QStringLiteral("--format=%s")}),
             QByteArray("Still committed\n"));
}

void tst_GitCommands::gitMissing()
{
    ScratchRepo repo;
    repo.commitFile(QStringLiteral("a.txt"), "a\n");
    ScopedPath path(testsupport::makeTempDir().toUtf8());
    Git git(EmptyEnvironment::instance(), repo.path().toUtf8(), nullptr);
    const char *notFound = "Error: GitExecutor::start() failed, git exe not found!";

    QTest::ignoreMessage(QtCriticalMsg, notFound);
    QTest::ignoreMessage(QtCriticalMsg, "Git::init(): failed to start 'git init'");
    QVERIFY(!git.init());
    QCOMPARE(git.lastError(), QByteArray("failed to start git init"));

    QTest::ignoreMessage(QtCriticalMsg, notFound);
    QTest::ignoreMessage(QtCriticalMsg, "Git::commit(): failed to start 'git commit -F -'");
    QVERIFY(!git.commit("x", nullptr));
    QCOMPARE(git.lastError(), QByteArray("failed to start git commit"));

    // A background command reports before its start call returns.
    QSignalSpy fetched(&git, &Git::finishedFetch);
    QTest::ignoreMessage(QtCriticalMsg, notFound);
    QTest::ignoreMessage(QtCriticalMsg, "Git::startFetch(): failed to start 'git fetch --all'");
    git.startFetch();
    QCOMPARE(fetched.count(), 1);
    QCOMPARE(fetched.at(0).at(0).toBool(), false);
    QCOMPARE(git.lastError(), QByteArray("failed to start git fetch"));

    QSignalSpy cloned(&git, &Git::finishedClone);
    QTest::ignoreMessage(QtCriticalMsg, notFound);
    QTest::ignoreMessage(QtCriticalMsg, "Git::startClone(): failed to start 'git clone https://***@example.com/x'");
    git.startClone(QStringLiteral("https://token@example.com/x"));
    QCOMPARE(cloned.count(), 1);
    QCOMPARE(git.lastError(), QByteArray("failed to start git clone"));

    int calls = 0;
    bool result = true;
    QSignalSpy commandDone(&git, &Git::finishedCommand);
    QTest::ignoreMessage(QtCriticalMsg, notFound);
    QTest::ignoreMessage(QtCriticalMsg, "Git::startCommand(): failed to start 'stash pop'");
    git.stashPop([&](bool ok) {
        ++calls;
        result = ok;
    });
    QCOMPARE(calls, 1);
    QCOMPARE(result, false);
    QCOMPARE(commandDone.count(), 1);
    QCOMPARE(git.lastError(), QByteArray("failed to start git stash pop"));
    QVERIFY(!QTest::currentTestFailed());
}

void tst_GitCommands::writeWorkflow()
{
    ScratchRepo repo;
    Git git(EmptyEnvironment::instance(), repo.path().toUtf8(), nullptr);
    QCOMPARE(git.workFlow(), Git::WorkflowNone);
    const QList<QPair<int, QByteArray>> types{{Git::WorkflowFeatureBranch, "feature-branch"},
                                              {Git::WorkflowGitFlow, "git-flow"},
                                              {Git::WorkflowDoviraVaz, "dovira-vaz"}};
    for (const auto &type : types) {
        QVERIFY(git.writeWorkflow(type.first));
        QCOMPARE(repo.git({QStringLiteral("config"), QStringLiteral("-f"), QStringLiteral(".gitworkflow"),
                           QStringLiteral("workflow.type")}),
                 type.second + '\n');
        QCOMPARE(int(git.workFlow()), type.first); // the same object sees the new file
    }
    QVERIFY(git.writeWorkflow(Git::WorkflowNone));
    QVERIFY(!repo.read(QStringLiteral(".gitworkflow")).contains("none"));
    QVERIFY(!repo.tryGit({QStringLiteral("config"), QStringLiteral("-f"), QStringLiteral(".gitworkflow"),
                          QStringLiteral("workflow.type")})
                 .ok());
    QCOMPARE(git.workFlow(), Git::WorkflowNone);
    QVERIFY(!git.writeWorkflow(9));
}

void tst_GitCommands::userNameAndEmail()
{
    ScratchRepo repo;
    Git git(EmptyEnvironment::instance(), repo.path().toUtf8(), nullptr);
    QVERIFY(git.setUserNameAndEmail(QStringLiteral("Jörg Müller"), QStringLiteral("jm@example.com")));
    QCOMPARE(repo.git({QStringLiteral("config"), QStringLiteral("--global"), QStringLiteral("user.name")}),
             QByteArray("Jörg Müller\n"));
    QVERIFY(git.outputLog().contains("git config --global user.email jm@example.com\n"));
    QVERIFY(git.unsetUserNameAndEmail());
    QVERIFY(!Git(EmptyEnvironment::instance(), QByteArray(), nullptr).userConfigured());
    QVERIFY(!git.unsetUserNameAndEmail()); // nothing left to unset: stops after the name
    QCOMPARE(git.outputLog().count("--unset user.email"), 1);
    QVERIFY(git.setUserNameAndEmail(QStringLiteral("Test User"), QStringLiteral("test@example.com")));
}

void tst_GitCommands::guiTools()
{
    ScratchRepo repo;
    const QStringList entries{"guitool.Run Tests.cmd=make test",          "guitool.Run Tests.icon=check",
                              "guitool.x.y.cmd=xy $FILE",                 "guitool.x.y.needsfile=yes",
                              "guitool.cmd=ignored",                      "guitool.merge.cmd=meld $FILE",
                              "guitool.merge.filter=conflict",            "guitool.merge.icon=my-icon",
                              "guitool.plain.other=1",                    "guitool.undef.icon=undefined",
                              "other.guitool.z.cmd=not a tool",
                              "guitool.broken.needsfile=maybe",           "guitool.late.cmd=never read"};
    for (const QString &entry : entries)
        repo.git({QStringLiteral("config"), QStringLiteral("--add"), entry.section(QLatin1Char('='), 0, 0),
                  entry.section(QLatin1Char('='), 1)});
    Git git(EmptyEnvironment::instance(), repo.path().toUtf8(), nullptr);
    QMap<QString, Git::GuiTool> tools;
    git.guiTools(&tools);

    QCOMPARE(tools.keys(), (QStringList{"Run Tests", "broken", "merge", "plain", "undef", "x.y"}));
    QCOMPARE(tools["Run Tests"].cmd, QStringLiteral("make test"));
    QCOMPARE(tools["Run Tests"].icon, QString(QChar(0xf00c)));
    QCOMPARE(tools["Run Tests"].needsFile, false);
    QCOMPARE(tools["x.y"].name, QStringLiteral("x.y"));
    QCOMPARE(tools["x.y"].needsFile, true);
    QCOMPARE(tools["x.y"].icon, QString(QChar(0xf059)));
    QCOMPARE(tools["merge"].filter, QStringLiteral("conflict"));
    QCOMPARE(tools["merge"].icon, QStringLiteral("my-icon"));
    QCOMPARE(tools["plain"].cmd, QString());
    QCOMPARE(tools["undef"].icon, QStringLiteral("undefined"));
}

void tst_GitCommands::cloneDirectoryName_data()
{
    QTest::addColumn<QByteArray>("address");
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("https .git") << QByteArray("https://host.example/group/repo.git") << QByteArray("repo");
    QTest::newRow("https trailing slash") << QByteArray("https://host.example/group/repo/") << QByteArray("repo");
    QTest::newRow("ssh with port") << QByteArray("ssh://git@host:2222/repo.git") << QByteArray("repo");
    QTest::newRow("scp style") << QByteArray("git@host.example:repo.git") << QByteArray("repo");
    QTest::newRow("scp style with folder") << QByteArray("git@host.example:team/repo.git") << QByteArray("repo");
    QTest::newRow("local folder") << QByteArray("/home/me/src/repo") << QByteArray("repo");
    QTest::newRow("local folder .git") << QByteArray("/home/me/src/repo/.git") << QByteArray("repo");
    QTest::newRow("local folder .git slash") << QByteArray("/home/me/src/repo/.git/") << QByteArray("repo");
    QTest::newRow("windows path") << QByteArray("C:\\src\\repo\\") << QByteArray("repo");
    QTest::newRow("plain name") << QByteArray("repo") << QByteArray("repo");
    QTest::newRow("trailing blanks") << QByteArray("https://h/repo.git \n") << QByteArray("repo");
    QTest::newRow("only .git") << QByteArray(".git") << QByteArray("");
}

void tst_GitCommands::cloneDirectoryName()
{
    QFETCH(QByteArray, address);
    QFETCH(QByteArray, name);
    QCOMPARE(Git::cloneDirectoryName(address), name);
}

void tst_GitCommands::hideCredentials_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("user and password") << "git clone https://me:pa55@host/r.git" << "git clone https://***@host/r.git";
    QTest::newRow("token") << "https://ghp_abc123@host/r.git" << "https://***@host/r.git";
    QTest::newRow("no credentials") << "https://host/r.git" << "https://host/r.git";
    QTest::newRow("scp style kept") << "git@host:r.git" << "git@host:r.git";
    QTest::newRow("at in the path kept") << "https://host/a@b" << "https://host/a@b";
    QTest::newRow("two urls") << "from http://a:b@x to ssh://t@y/z" << "from http://***@x to ssh://***@y/z";
    QTest::newRow("mail address kept") << "user.email me@example.com" << "user.email me@example.com";
}

void tst_GitCommands::hideCredentials()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(Git::hideCredentials(text), shown);
}

void tst_GitCommands::clone()
{
    ScratchRepo source(QStringLiteral("source ü"));
    source.commitFile(QStringLiteral("a.txt"), "a\n");
    const QString target = testsupport::makeTempDir();
    Git git(EmptyEnvironment::instance(), target.toUtf8(), nullptr);
    QSignalSpy done(&git, &Git::finishedClone);
    git.startClone(source.path());
    QCOMPARE(done.count(), 0); // reported later, from the event loop
    QVERIFY(waitFor(done));
    QCOMPARE(done.at(0).at(0).toBool(), true);
    QCOMPARE(lastLine(git.outputLog()), QStringLiteral("git clone -- ") + source.path());
    QVERIFY(git.outputLog().contains("Cloning into"));
    const QString folder = target + QLatin1Char('/') + QString::fromUtf8(Git::cloneDirectoryName(source.path().toUtf8()));
    QVERIFY(QFile::exists(folder + QStringLiteral("/a.txt")));

    // A second clone into the same place fails with the address named.
    LogCapture capture;
    git.startClone(source.path());
    QVERIFY(waitFor(done, 2));
    QCOMPARE(done.count(), 2);
    QCOMPARE(done.at(1).at(0).toBool(), false);
    QCOMPARE(git.lastError(), "Failed to clone '" + source.path().toUtf8() + "'.");
    QVERIFY(capture.all().contains(QStringLiteral("Git::onFinishedClone(128): failed to clone '%1': fatal: destination path")
                                       .arg(source.path())));

    // An address that looks like an option is still an address.
    git.startClone(QStringLiteral("--upload-pack=touch pwned"));
    QVERIFY(waitFor(done, 3));
    QCOMPARE(done.at(2).at(0).toBool(), false);
    QVERIFY(!QFile::exists(target + QStringLiteral("/pwned")));
}

void tst_GitCommands::cloneHidesCredentials()
{
    const QString target = testsupport::makeTempDir();
    Git git(EmptyEnvironment::instance(), target.toUtf8(), nullptr);
    QSignalSpy done(&git, &Git::finishedClone);
    LogCapture capture;
    git.startClone(QStringLiteral("https://alice:s3cr3t@127.0.0.1:1/repo.git"));
    QVERIFY(waitFor(done));
    QCOMPARE(done.at(0).at(0).toBool(), false);
    QCOMPARE(git.lastError(), QByteArray("Failed to clone 'https://***@127.0.0.1:1/repo.git'."));
    QCOMPARE(lastLine(git.outputLog()), QStringLiteral("git clone -- https://***@127.0.0.1:1/repo.git"));
    QVERIFY(!git.outputLog().contains("s3cr3t"));
    QVERIFY(!capture.all().contains(QLatin1String("s3cr3t")));
    QVERIFY(capture.all().contains(QLatin1String("Git::onFinishedClone(128): failed to clone 'https://***@127.0.0.1:1/repo.git'")));
}

void tst_GitCommands::checkout_data()
{
    QTest::addColumn<QString>("ref");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("echo");
    QTest::addColumn<QString>("branch");
    QTest::addColumn<QByteArray>("content"); // of "dir x/ü.txt" afterwards
    QTest::addColumn<bool>("dirty"); // the file has local changes before

    QTest::newRow("branch") << "side" << QString() << QStringList{} << true << "git checkout side" << "side"
                            << QByteArray("side\n") << false;
    QTest::newRow("new branch") << "fresh" << QString() << QStringList{"-b"} << true << "git checkout -b fresh"
                                << "fresh" << QByteArray("changed\n") << true;
    QTest::newRow("path only") << QString() << "dir x/ü.txt" << QStringList{} << true << "git checkout -- dir x/ü.txt"
                               << "main" << QByteArray("main\n") << true;
    QTest::newRow("path from ref") << "side" << "dir x/ü.txt" << QStringList{} << true
                                   << "git checkout side -- dir x/ü.txt" << "main" << QByteArray("side\n") << true;
    QTest::newRow("detach") << "side" << QString() << QStringList{"--detach"} << true
                            << "git checkout --detach side" << "" << QByteArray("side\n") << false;
    QTest::newRow("unknown") << "nothing" << QString() << QStringList{} << false << "git checkout nothing" << "main"
                             << QByteArray("changed\n") << true;
}

void tst_GitCommands::checkout()
{
    QFETCH(QString, ref);
    QFETCH(QString, path);
    QFETCH(QStringList, options);
    QFETCH(bool, ok);
    QFETCH(QString, echo);
    QFETCH(QString, branch);
    QFETCH(QByteArray, content);
    QFETCH(bool, dirty);

    ScratchRepo repo;
    repo.commitFile(QStringLiteral("dir x/ü.txt"), "main\n");
    repo.branch(QStringLiteral("side"));
    repo.checkout(QStringLiteral("side"));
    repo.commitFile(QStringLiteral("dir x/ü.txt"), "side\n");
    repo.checkout(QStringLiteral("main"));
    if (dirty)
        repo.write(QStringLiteral("dir x/ü.txt"), "changed\n");

    Git git(EmptyEnvironment::instance(), repo.path().toUtf8(), nullptr);
    QSignalSpy done(&git, &Git::finishedCheckout);
    LogCapture capture;
    git.startCheckout(ref, path, options);
    QVERIFY(waitFor(done));
    QCOMPARE(done.at(0).at(0).toBool(), ok);
    QCOMPARE(lastLine(git.outputLog()), echo);
    QCOMPARE(repo.currentBranch(), branch);
    QCOMPARE(repo.read(QStringLiteral("dir x/ü.txt")), content);
    if (!ok) {
        QCOMPARE(git.lastError(), "Failed to checkout '" + ref.toUtf8() + "'.");
        QVERIFY(capture.all().contains(QStringLiteral("Git::onFinishedCheckout(1): failed to checkout '%1': error: pathspec").arg(ref)));
    }
}

void tst_GitCommands::fetchAndUpdate()
{
    ScratchRepo remote(QStringLiteral("remote.git"), true);
    ScratchRepo repo;
    repo.commitFile(QStringLiteral("a.txt"), "a\n");
    repo.addRemote(QStringLiteral("origin"), remote.path());
    ScratchRepo other = ScratchRepo::wrap(testsupport::makeTempDir() + QStringLiteral("/other"));
    testsupport::runGit(QDir::tempPath(), {QStringLiteral("clone"), QStringLiteral("-q"), remote.path(), other.path()});
    const QByteArray ahead = other.commitFile(QStringLiteral("b.txt"), "b\n");
    other.git({QStringLiteral("push"), QStringLiteral("-q"), QStringLiteral("origin"), QStringLiteral("main")});
    remote.git({QStringLiteral("branch"), QStringLiteral("gone"), QStringLiteral("main")});
    repo.git({QStringLiteral("fetch"), QStringLiteral("-q")});
    remote.git({QStringLiteral("branch"), QStringLiteral("-D"), QStringLiteral("gone")});

    Git git(EmptyEnvironment::instance(), repo.path().toUtf8(), nullptr);
    QSignalSpy fetched(&git, &Git::finishedFetch);
    git.startFetch();
    QVERIFY(waitFor(fetched));
    QCOMPARE(fetched.at(0).at(0).toBool(), true);
    QVERIFY(!git.fetchAborted());
    QCOMPARE(lastLine(git.outputLog()), QStringLiteral("git fetch --all --prune"));
    QVERIFY(!repo.tryGit({QStringLiteral("rev-parse"), QStringLiteral("--verify"), QStringLiteral("origin/gone")}).ok());

    QSignalSpy updated(&git, &Git::finishedUpdate);
    git.startUpdate(QStringLiteral("origin"), QStringLiteral("refs/heads/main"));
    QVERIFY(waitFor(updated));
    QCOMPARE(updated.at(0).at(0).toBool(), true);
    QCOMPARE(repo.head(), ahead);
    QVERIFY(git.outputLog().contains("git pull --ff --ff-only origin refs/heads/main\n"));

    // Diverged: a fast-forward is impossible.
    other.commitFile(QStringLiteral("c.txt"), "c\n");
    other.git({QStringLiteral("push"), QStringLiteral("-q"), QStringLiteral("origin"), QStringLiteral("main")});
    repo.commitFile(QStringLiteral("d.txt"), "d\n");
    LogCapture capture;
    git.startUpdate(QStringLiteral("origin"), QStringLiteral("refs/heads/main"));
    QVERIFY(waitFor(updated, 2));
    QCOMPARE(updated.at(1).at(0).toBool(), false);
    QCOMPARE(git.lastError(), QByteArray("Failed to update branch from remote"));
    QVERIFY(capture.all().contains(QLatin1String("Git::onFinishedUpdate(128): failed to pull: ")));

    // A remote that has gone away.
    repo.git({QStringLiteral("remote"), QStringLiteral("set-url"), QStringLiteral("origin"),
              remote.path() + QStringLiteral("-moved")});
    git.startFetch();
    QVERIFY(waitFor(fetched, 2));
    QCOMPARE(fetched.at(1).at(0).toBool(), false);
    QCOMPARE(git.lastError(), QByteArray("Failed to fetch from remotes"));
    QVERIFY(capture.all().contains(QLatin1String("): failed to fetch: fatal: ")));
}

void tst_GitCommands::fetchAbort()
{
    ScratchRepo remote(QStringLiteral("remote.git"), true);
    ScratchRepo repo;
    repo.commitFile(QStringLiteral("a.txt"), "a\n");
    repo.addRemote(QStringLiteral("origin"), remote.path());
    const QString helperDir = testsupport::makeTempDir();
    const QString slowPack = helperDir + QStringLiteral("/slow upload-pack");
    const QString pidFile = helperDir + QStringLiteral("/pid");
    writeExecutable(slowPack, "#!/bin/sh\necho $$ > \"$(dirname \"$0\")/pid\"\necho waiting >&2\nexec sleep 10\n");
    repo.git({QStringLiteral("config"), QStringLiteral("remote.origin.uploadpack"), QStringLiteral("'") + slowPack + QStringLiteral("'")});

    Git git(EmptyEnvironment::instance(), repo.path().toUtf8(), nullptr);
    QSignalSpy fetched(&git, &Git::finishedFetch);
    QSignalSpy output(&git, &Git::output);
    git.startFetch();
    QVERIFY(output.wait(10000)); // the echoed line is already there; wait for git's own output
    QTRY_VERIFY(git.outputLog().contains("waiting"));
    QVERIFY(fetched.isEmpty());
    git.abortFetch();
    QVERIFY(git.fetchAborted());
    QVERIFY(waitFor(fetched));
    QCOMPARE(fetched.at(0).at(0).toBool(), false);
    QCOMPARE(git.lastError(), QByteArray("Fetch aborted."));
    QVERIFY(git.outputLog().endsWith("^C"));
    // The abort reaches the helpers git started, not only git itself.
    QFile pid(pidFile);
    QVERIFY(pid.open(QIODevice::ReadOnly));
    const QByteArray helperPid = pid.readAll().trimmed();
    QTRY_VERIFY_WITH_TIMEOUT(testsupport::processGone(helperPid), 5000);

    // The next fetch starts afresh.
    repo.git({QStringLiteral("config"), QStringLiteral("--unset"), QStringLiteral("remote.origin.uploadpack")});
    git.startFetch();
    QVERIFY(!git.fetchAborted());
    QVERIFY(waitFor(fetched, 2));
    QCOMPARE(fetched.at(1).at(0).toBool(), true);
}

void tst_GitCommands::mergeAndAbort()
{
    ScratchRepo repo;
    repo.commitFile(QStringLiteral("x.txt"), "x\n");
    repo.branch(QStringLiteral("feature"));
    repo.checkout(QStringLiteral("feature"));
    const QByteArray feature = repo.commitFile(QStringLiteral("f.txt"), "f\n");
    repo.checkout(QStringLiteral("main"));

    Git git(EmptyEnvironment::instance(), repo.path().toUtf8(), nullptr);
    QSignalSpy merged(&git, &Git::finishedMerge);
    git.startMerge(QStringLiteral("feature"));
    QVERIFY(waitFor(merged));
    QCOMPARE(merged.at(0).at(0).toBool(), true);
    QCOMPARE(lastLine(git.outputLog()), QStringLiteral("git merge feature"));
    QCOMPARE(repo.head(), feature); // fast-forward, no editor asked for

    repo.conflict(); // leaves a merge in progress; start a fresh one through Git
    repo.git({QStringLiteral("merge"), QStringLiteral("--abort")});
    LogCapture capture;
    git.startMerge(QStringLiteral("conflicting"));
    QVERIFY(waitFor(merged, 2));
    QCOMPARE(merged.at(1).at(0).toBool(), false);
    QCOMPARE(git.lastError(), QByteArray("Failed to merge branch"));
    QVERIFY(capture.all().contains(QLatin1String("Git::onFinishedMerge(1): failed to merge: ")));
    QCOMPARE(git.operationState(), 5);
    QVERIFY(git.haveConflict());

    git.abortMerge();
    QVERIFY(waitFor(merged, 3));
    QCOMPARE(merged.at(2).at(0).toBool(), true);
    QVERIFY(git.outputLog().contains("git merge --abort\n"));
    QCOMPARE(git.operationState(), 0);
    QVERIFY(!git.haveConflict());

    git.abortMerge(); // nothing to abort
    QVERIFY(waitFor(merged, 4));
    QCOMPARE(merged.at(3).at(0).toBool(), false);
    QCOMPARE(git.lastError(), QByteArray("Failed to merge branch"));
}

void tst_GitCommands::submodules()
{
    ScratchRepo library(QStringLiteral("library"));
    library.commitFile(QStringLiteral("lib.txt"), "lib\n");
    ScratchRepo super(QStringLiteral("super"));
    super.commitFile(QStringLiteral("a.txt"), "a\n");
    super.submodule(library.path(), QStringLiteral("ext/lib ü"));
    ScratchRepo copy = ScratchRepo::wrap(testsupport::makeTempDir() + QStringLiteral("/copy"));
    QVERIFY(testsupport::runGit(QDir::tempPath(), {QStringLiteral("clone"), QStringLiteral("-q"), super.path(), copy.path()}).ok());

    Git git(EmptyEnvironment::instance(), copy.path().toUtf8(), nullptr);
    QSignalSpy initialised(&git, &Git::finishedInitSubmodule);
    git.startInitSubmodule(QStringLiteral("ext/lib ü"));
    QVERIFY(waitFor(initialised));
    QCOMPARE(initialised.at(0).at(0).toBool(), true);
    QCOMPARE(lastLine(git.outputLog()), QStringLiteral("git submodule update --init -- ext/lib ü"));
    QVERIFY(QFile::exists(copy.file(QStringLiteral("ext/lib ü/lib.txt"))));

    LogCapture capture;
    git.startInitSubmodule(QStringLiteral("nothing"));
    QVERIFY(waitFor(initialised, 2));
    QCOMPARE(initialised.at(1).at(0).toBool(), false);
    QCOMPARE(git.lastError(), QByteArray("Failed to submodule init 'nothing'."));
    QVERIFY(capture.all().contains(QLatin1String("Git::onFinishedInitSubmodule(1): failed to init submodule 'nothing': ")));

    // The library moves on; the super project follows it; the copy updates its checkout.
    const QByteArray newer = library.commitFile(QStringLiteral("lib.txt"), "lib 2\n");
    super.git({QStringLiteral("-C"), super.file(QStringLiteral("ext/lib ü")), QStringLiteral("pull"), QStringLiteral("-q"),
               QStringLiteral("origin"), QStringLiteral("main")});
    super.git({QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-am"), QStringLiteral("bump")});
    copy.git({QStringLiteral("pull"), QStringLiteral("-q"), QStringLiteral("--no-recurse-submodules")});
    QSignalSpy updated(&git, &Git::finishedUpdateSubmodules);
    git.startUpdateSubmodules({QStringLiteral("ext/lib ü")});
    QVERIFY(waitFor(updated));
    QCOMPARE(updated.at(0).at(0).toBool(), true);
    QCOMPARE(lastLine(git.outputLog()), QStringLiteral("git submodule update -- ext/lib ü"));
    QCOMPARE(ScratchRepo::wrap(copy.file(QStringLiteral("ext/lib ü"))).head(), newer);

    git.startUpdateSubmodules({QStringLiteral("nothing"), QStringLiteral("none")});
    QVERIFY(waitFor(updated, 2));
    QCOMPARE(updated.at(1).at(0).toBool(), false);
    QCOMPARE(git.lastError(), QByteArray("Failed to submodule update 'nothing, none'."));
}

void tst_GitCommands::stashCommands()
{
    ScratchRepo repo;
    repo.commitFile(QStringLiteral("a.txt"), "a\n");
    repo.write(QStringLiteral("a.txt"), "changed\n");
    Git git(EmptyEnvironment::instance(), repo.path().toUtf8(), nullptr);
    QSignalSpy finished(&git, &Git::finishedCommand);
    QSignalSpy outputs(&git, &Git::output);
    QList<bool> results;
    auto record = [&results](bool ok) { results << ok; };

    git.stash(record);
    QVERIFY(waitFor(finished));
    QCOMPARE(results, QList<bool>{true});
    QVERIFY(git.haveStash());
    QCOMPARE(repo.read(QStringLiteral("a.txt")), QByteArray("a\n"));

    git.stashPop(record);
    QVERIFY(finished.wait(20000));
    QCOMPARE(results, (QList<bool>{true, true}));
    QCOMPARE(repo.read(QStringLiteral("a.txt")), QByteArray("changed\n"));

    LogCapture capture;
    git.stashPop(record); // nothing left
    QVERIFY(finished.wait(20000));
    QCOMPARE(results, (QList<bool>{true, true, false}));
    QCOMPARE(git.lastError(), QByteArray("Failed to run 'stash pop'"));
    QVERIFY(capture.all().contains(QLatin1String("Git::onFinishedCommand(1): 'stash pop' failed: ")));

    git.stashClear(record);
    QVERIFY(finished.wait(20000));
    QCOMPARE(results, (QList<bool>{true, true, false, true}));
    QCOMPARE(git.lastError(), QByteArray("Failed to run 'stash pop'")); // kept until a command fails

    git.startCommand({QStringLiteral("status"), QStringLiteral("--short")});
    QVERIFY(finished.wait(20000));
    QCOMPARE(results.size(), 4); // earlier callbacks are not called again
    QCOMPARE(finished.count(), 5);
    QVERIFY(git.outputLog().contains("git status --short\n M a.txt\n"));
    QString emitted;
    for (const QList<QVariant> &args : outputs)
        emitted += args.at(0).toString();
    QCOMPARE(git.outputLog(), emitted.toUtf8());
}

LORVANE_TEST_CORE_MAIN(tst_GitCommands)
#include "tst_GitCommands.moc"
