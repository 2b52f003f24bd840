// Repository queries of Git on real repositories built by the tests.

#include "git/Git.h"
#include "git/GitEnvironment.h"
#include "tests/support/ScratchRepo.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WarningGuard.h"

#include <git2.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

using testsupport::ScratchRepo;

namespace {

// Tests Git's repository queries on real repositories that ScratchRepo builds and changes with the
// git command line, often checking an answer against what git itself prints. Each Git comes from
// open(), built on the repository's path with an empty environment and parented to m_owner, so it
// lives until the test object goes. Failing lookups log critical messages; expectCritical()
// registers one just before the call that logs it, matching only the start of the message. libgit2
// is set up once in initTestCase() and shut down in cleanupTestCase(), around all tests.
Git *open(const ScratchRepo &repo, QObject *parent)
{
    return new Git(EmptyEnvironment::instance(), repo.path().toUtf8(), parent);
}

// The '^' anchor and the escaping make the prefix match literally at the start of the message;
// whatever follows, such as a libgit error text, may vary.
void expectCritical(const char *prefix)
{
    QTest::ignoreMessage(QtCriticalMsg,
                         QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(QLatin1String(prefix))));
}

}

class tst_GitQueries : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void emptyPathAnswersEmpty();
    void repositoryExists();

    void references();
    void unknownReferencesAnswerEmpty();
    void abbreviatedId();
    void annotatedTag();
    void commitDetails();
    void fastForward_data();
    void fastForward();
    void headStates();
    void headBranchAsGitNamesIt_data();
    void headBranchAsGitNamesIt();
    void stash();
    void fileInHead_data();
    void fileInHead();

    void remotesAndTracking();
    void config_data();
    void config();
    void userIdentity();

    void workflowType_data();
    void workflowType();
    void repositoryConfigOverridesWorkflowFile();
    void stableBranch_data();
    void stableBranch();

    void operationState_data();
    void operationState();
    void operationStateOfRealCommands();
    void conflicts();
    void binary_data();
    void binary();
    void conflictMarker_data();
    void conflictMarker();
    void unquote_data();
    void unquote();

private:
    // Parent of every Git made by open(); as a member it deletes them all when the test object is
    // destroyed.
    QObject m_owner;
};

void tst_GitQueries::initTestCase()
{
    // Balanced by git_libgit2_shutdown() in cleanupTestCase(), so the library stays set up across
    // every test in between.
    git_libgit2_init();
}

void tst_GitQueries::cleanupTestCase()
{
    git_libgit2_shutdown();
}

void tst_GitQueries::emptyPathAnswersEmpty()
{
    // With an empty path every query answers empty, false, None or -1 and logs no warning.
    testsupport::WarningGuard guard;
    Git git(EmptyEnvironment::instance(), QByteArray(), nullptr);
    QVERIFY(!git.libGitInitIfNeeded());
    QVERIFY(!git.repositoryExists());
    QVERIFY(git.refResolveDWIM("main").isEmpty());
    QVERIFY(git.ref2Oid("HEAD").isEmpty());
    QVERIFY(!git.commitDateTime("refs/heads/main").isValid());
    QVERIFY(!git.headIsValid());
    QVERIFY(git.remoteNames().isEmpty());
    QCOMPARE(git.workFlow(), Git::WorkflowNone);
    QVERIFY(!git.isStableBranch("main"));
    QCOMPARE(git.fileInHead("a"), -1);
    QVERIFY(!git.isBinary("a"));
    QVERIFY(!git.haveConflict());
    QVERIFY(guard.warnings().isEmpty());

    expectCritical("Git::operationActive(): failed to init libgit");
    // operationState() is the exception: it logs a critical message and answers 0.
    QCOMPARE(git.operationState(), 0);
    // The one query that needs no repository: the user's own configuration.
    QVERIFY(git.userConfigured());
    // A default-constructed Git has an empty path and still answers userConfigured().
    Git qmlMade;
    QVERIFY(qmlMade.path().isEmpty());
    QVERIFY(qmlMade.userConfigured());
}

void tst_GitQueries::repositoryExists()
{
    ScratchRepo repo(QStringLiteral("exists repo"));
    repo.commitFile(QStringLiteral("a.txt"), "a\n");
    QDir().mkpath(repo.file(QStringLiteral("sub")));
    testsupport::WarningGuard guard;
    QVERIFY(Git(EmptyEnvironment::instance(), repo.path().toUtf8(), nullptr).repositoryExists());
    // A trailing slash on the path still finds the repository.
    QVERIFY(Git(EmptyEnvironment::instance(), (repo.path() + QLatin1Char('/')).toUtf8(), nullptr).repositoryExists());
    // A folder inside the work tree is not a repository by itself: the given folder must hold it,
    // with no search up through parents.
    QVERIFY(!Git(EmptyEnvironment::instance(), repo.file(QStringLiteral("sub")).toUtf8(), nullptr).repositoryExists());
    // A path that does not exist answers false as well, and none of these cases logs a warning.
    QVERIFY(!Git(EmptyEnvironment::instance(), repo.file(QStringLiteral("gone")).toUtf8(), nullptr).repositoryExists());
    QVERIFY(guard.warnings().isEmpty());
}

void tst_GitQueries::references()
{
    // The second argument makes the remote bare.
    ScratchRepo remote(QStringLiteral("remote.git"), true);
    ScratchRepo repo;
    const QByteArray first = repo.commitFile(QStringLiteral("a.txt"), "a\n");
    // After addRemote the repository has origin/main on the first commit, which the checks below
    // rely on.
    repo.addRemote(QStringLiteral("origin"), remote.path());
    repo.branch(QStringLiteral("feature/x"));
    repo.tag(QStringLiteral("light"));

    Git *git = open(repo, &m_owner);
    // Short names resolve to full ones among local branches, remote-tracking branches and tags
    // alike.
    QCOMPARE(git->refResolveDWIM("main"), QByteArray("refs/heads/main"));
    QCOMPARE(git->refResolveDWIM("feature/x"), QByteArray("refs/heads/feature/x"));
    QCOMPARE(git->refResolveDWIM("origin/main"), QByteArray("refs/remotes/origin/main"));
    QCOMPARE(git->refResolveDWIM("light"), QByteArray("refs/tags/light"));
    QCOMPARE(git->dwimFullName("origin/main"), QByteArray("refs/remotes/origin/main"));
    // ref2Oid() gives the full commit id for HEAD as well as for a short remote name.
    QCOMPARE(git->ref2Oid("HEAD"), first);
    QCOMPARE(git->ref2Oid("origin/main"), first);
    QVERIFY(git->isLocalBranch("feature/x"));
    QVERIFY(!git->isRemoteBranch("feature/x"));
    QVERIFY(git->isRemoteBranch("origin/main"));
    QVERIFY(!git->isLocalBranch("origin/main"));
    // A tag and an unknown name are both not local branches, and asking logs nothing.
    QVERIFY(!git->isLocalBranch("light"));
    QVERIFY(!git->isLocalBranch("nothing"));
    QVERIFY(git->pointsToSameCommit("refs/heads/main", "refs/remotes/origin/main"));
    // HEAD can be compared too; feature/x was made on the same commit.
    QVERIFY(git->pointsToSameCommit("HEAD", "refs/heads/feature/x"));
}

void tst_GitQueries::unknownReferencesAnswerEmpty()
{
    ScratchRepo repo;
    repo.commitFile(QStringLiteral("a.txt"), "a\n");
    Git *git = open(repo, &m_owner);
    // Each lookup of an unknown name logs a critical message and answers empty or false.
    expectCritical("Git::refResolveDWIM(): failed to find ref, libgit error: -3/");
    QVERIFY(git->refResolveDWIM("nothing").isEmpty());
    expectCritical("Git:dwimFullName(): failed to find: 'nothing' aborting, libgit error: -3/");
    QVERIFY(git->dwimFullName("nothing").isEmpty());
    expectCritical("Git::ref2Oid(): failed to find ref, libgit error:");
    QVERIFY(git->ref2Oid("nothing").isEmpty());
    expectCritical("Git::resolveTag(): failed to lookup tag");
    QVERIFY(git->resolveTag("1234").isEmpty());
    expectCritical("Git::readCommitMessage(): failed to lookup reference");
    QVERIFY(!git->readCommitMessage("main", nullptr)); // only full names count
    expectCritical("Git::commitDateTime(): failed to lookup reference");
    QVERIFY(!git->commitDateTime("refs/heads/nothing").isValid());
    // isFastForward() also fails, with its own message, when its older reference cannot be found.
    expectCritical("Git::isFastForward(): failed to get older");
    QVERIFY(!git->isFastForward("main", "nothing"));
}

void tst_GitQueries::abbreviatedId()
{
    ScratchRepo repo;
    const QByteArray id = repo.commitFile(QStringLiteral("a.txt"), "a\n");
    // core.abbrev set to 12 in the repository fixes the length of abbreviated ids.
    repo.git({QStringLiteral("config"), QStringLiteral("core.abbrev"), QStringLiteral("12")});
    Git *git = open(repo, &m_owner);
    // With true, ref2Oid() cuts the id to the configured length; with false it gives all of it.
    QCOMPARE(git->ref2Oid("main", true), id.left(12));
    QCOMPARE(git->ref2Oid("main", false), id);
}

void tst_GitQueries::annotatedTag()
{
    ScratchRepo repo;
    const QByteArray id = repo.commitFile(QStringLiteral("a.txt"), "a\n");
    repo.tag(QStringLiteral("v1"), QStringLiteral("release one"));
    Git *git = open(repo, &m_owner);
    // For an annotated tag ref2Oid() gives the id of the tag object, which differs from the
    // commit's.
    const QByteArray tagObject = git->ref2Oid("v1");
    QVERIFY(tagObject != id);
    // resolveTag() takes the tag object's id and answers the commit it points to.
    QCOMPARE(git->resolveTag(tagObject), id);
    // commitDateTime() follows the tag to its commit, so the tag and main give the same time.
    QCOMPARE(git->commitDateTime("refs/tags/v1"), git->commitDateTime("refs/heads/main"));
    expectCritical("Git::resolveTag(): failed to lookup tag");
    QVERIFY(git->resolveTag(id).isEmpty()); // a commit is not a tag
}

void tst_GitQueries::commitDetails()
{
    ScratchRepo repo;
    // A non-ASCII subject and a body, committed on an empty tree; the empty QByteArray is the
    // input given to the command.
    repo.git({QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("--allow-empty"), QStringLiteral("-m"),
              QStringLiteral("Größe\n\nbody line")},
             QByteArray());
    const QByteArray base = repo.head();
    repo.git({QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("side")});
    repo.commitFile(QStringLiteral("side.txt"), "s\n");
    repo.checkout(QStringLiteral("main"));
    repo.commitFile(QStringLiteral("main.txt"), "m\n");
    repo.git({QStringLiteral("merge"), QStringLiteral("-q"), QStringLiteral("--no-edit"), QStringLiteral("side")});
    // old points at that first commit, so its message can be read after the merge moved main.
    repo.git({QStringLiteral("branch"), QStringLiteral("old"), QString::fromLatin1(base)});

    Git *git = open(repo, &m_owner);
    QByteArray message;
    QVERIFY(git->readCommitMessage("refs/heads/old", &message));
    // The message comes back as raw UTF-8 bytes with the trailing newline git stores.
    QCOMPARE(message, QByteArray("Größe\n\nbody line\n"));
    // main's tip is the merge of side, a commit with two parents; side's tip has one.
    QVERIFY(git->commitIsMerge("refs/heads/main"));
    QVERIFY(!git->commitIsMerge("refs/heads/side"));

    // %ct is the committer time in whole seconds since the epoch, so the comparisons are at second
    // precision.
    const QByteArray when = repo.git({QStringLiteral("log"), QStringLiteral("-1"), QStringLiteral("--format=%ct"),
                                      QStringLiteral("main")})
                                .trimmed();
    const QDateTime expected = QDateTime::fromSecsSinceEpoch(when.toLongLong());
    QCOMPARE(git->commitDateTime("refs/heads/main"), expected);
    QCOMPARE(git->commitDateTime("HEAD"), expected);
    QCOMPARE(git->commitDateTime("refs/heads/main").timeSpec(), Qt::LocalTime);
    // HEAD is on main here, so the repository's time equals main's latest commit time.
    QCOMPARE(git->repositoryDateTime(), expected);

    ScratchRepo unborn;
    // A repository without any commit has no time at all.
    QVERIFY(!open(unborn, &m_owner)->repositoryDateTime().isValid());
}

void tst_GitQueries::fastForward_data()
{
    QTest::addColumn<QByteArray>("newer");
    QTest::addColumn<QByteArray>("older");
    QTest::addColumn<bool>("expected");

    // The repository below: base, side and the annotated tag v0 are on the first commit, main
    // moved one commit on, and side then got a commit of its own.
    QTest::newRow("descendant") << QByteArray("main") << QByteArray("base") << true;
    QTest::newRow("ancestor") << QByteArray("base") << QByteArray("main") << false;
    // A reference is no fast-forward of itself, in either variant unless equal ids are allowed.
    QTest::newRow("same commit") << QByteArray("main") << QByteArray("main") << false;
    QTest::newRow("diverged") << QByteArray("side") << QByteArray("main") << false;
    // The older side is given through an annotated tag and still counts.
    QTest::newRow("through a tag") << QByteArray("main") << QByteArray("v0") << true;
}

void tst_GitQueries::fastForward()
{
    QFETCH(QByteArray, newer);
    QFETCH(QByteArray, older);
    QFETCH(bool, expected);
    ScratchRepo repo;
    repo.commitFile(QStringLiteral("a.txt"), "a\n");
    repo.tag(QStringLiteral("v0"), QStringLiteral("zero"));
    repo.branch(QStringLiteral("base"));
    repo.branch(QStringLiteral("side"));
    repo.commitFile(QStringLiteral("a.txt"), "b\n");
    repo.checkout(QStringLiteral("side"));
    repo.commitFile(QStringLiteral("s.txt"), "s\n");

    Git *git = open(repo, &m_owner);
    QCOMPARE(git->isFastForward(newer, older), expected);
    // v0 is swapped for base because ref2Oid() of an annotated tag gives the tag object, not its
    // commit.
    const QByteArray newerId = git->ref2Oid(newer == "v0" ? "base" : newer);
    const QByteArray olderId = git->ref2Oid(older == "v0" ? "base" : older);
    QCOMPARE(git->isFastForwardSHA1(newerId, olderId, false), expected);
    // The third argument makes equal ids count as a fast-forward, which is only checked for the
    // same-commit row.
    if (newerId == olderId)
        QVERIFY(git->isFastForwardSHA1(newerId, olderId, true));
}

void tst_GitQueries::headStates()
{
    ScratchRepo unborn(QStringLiteral("unborn"));
    Git *git = open(unborn, &m_owner);
    // An unborn branch: HEAD names a branch with no commit, so HEAD is not valid yet is on a
    // branch.
    QVERIFY(!git->headIsValid());
    QVERIFY(git->isHeadOnBranch());
    // With a repository but no HEAD commit the answer is 0, while an empty path gives -1.
    QCOMPARE(git->fileInHead("a"), 0);

    ScratchRepo repo;
    repo.commitFile(QStringLiteral("a.txt"), "a\n");
    repo.commitFile(QStringLiteral("a.txt"), "b\n");
    git = open(repo, &m_owner);
    QVERIFY(git->headIsValid());
    QVERIFY(git->isHeadOnBranch());
    // Checking out HEAD~1 detaches HEAD; the Git opened earlier sees it, so HEAD is read on each
    // call.
    repo.git({QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("HEAD~1")});
    QVERIFY(git->headIsValid());
    QVERIFY(!git->isHeadOnBranch());
}

void tst_GitQueries::headBranchAsGitNamesIt_data()
{
    // Commands run in a repository with one commit on "main".
    QTest::addColumn<QList<QStringList>>("commands");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("on a branch") << QList<QStringList>{} << QByteArray("main");
    QTest::newRow("unborn branch") << QList<QStringList>{{"checkout", "-q", "--orphan", "fresh"}}
                                   << QByteArray("fresh");
    QTest::newRow("non-ASCII and slashes") << QList<QStringList>{{"checkout", "-q", "-b", "feature/ü"}}
                                           << QByteArray("feature/ü");
    QTest::newRow("detached") << QList<QStringList>{{"checkout", "-q", "--detach"}} << QByteArray();
    // A tag named main makes the short name ambiguous, so git prints "heads/main", and
    // headBranch() must give the same.
    QTest::newRow("a tag of the same name") << QList<QStringList>{{"tag", "main"}} << QByteArray("heads/main");
    // A reference right under refs/ with the branch's name causes the same ambiguity.
    QTest::newRow("a top reference of the same name") << QList<QStringList>{{"update-ref", "refs/main", "HEAD"}}
                                                      << QByteArray("heads/main");
}

void tst_GitQueries::headBranchAsGitNamesIt()
{
    QFETCH(QList<QStringList>, commands);
    QFETCH(QByteArray, expected);
    ScratchRepo repo;
    repo.commitFile(QStringLiteral("a.txt"), "a\n");
    for (const QStringList &command : commands)
        repo.git(command);
    // Each row is first checked against git's own symbolic-ref --short, so the table cannot drift
    // from git.
    if (!expected.isEmpty()) { // git answers a detached HEAD with a failure
        QByteArray printed = repo.git({"symbolic-ref", "-q", "--short", "HEAD"});
        // Drops git's trailing newline, if there is one.
        printed.chop(printed.endsWith('\n') ? 1 : 0);
        QCOMPARE(printed, expected); // the table itself agrees with git
    }
    QCOMPARE(open(repo, &m_owner)->headBranch(), expected);
}

void tst_GitQueries::stash()
{
    ScratchRepo repo;
    repo.commitFile(QStringLiteral("a.txt"), "a\n");
    Git *git = open(repo, &m_owner);
    // Checked before the stashes exist; the same Git then sees the two stashes made later.
    QVERIFY(!git->haveStash());
    repo.write(QStringLiteral("a.txt"), "changed\n");
    repo.git({QStringLiteral("stash"), QStringLiteral("-q")});
    repo.write(QStringLiteral("a.txt"), "changed again\n");
    repo.git({QStringLiteral("stash"), QStringLiteral("-q")});
    QVERIFY(git->haveStash());
}

void tst_GitQueries::fileInHead_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("expected");
    QTest::newRow("top level") << "a.txt" << 1;
    QTest::newRow("spaces and umlauts") << "dir with space/Größe.txt" << 1;
    // A folder that is part of HEAD counts just like a file.
    QTest::newRow("folder") << "dir with space" << 1;
    // Staged but not committed is not in HEAD, so only the committed tree counts.
    QTest::newRow("staged only") << "new.txt" << 0;
    QTest::newRow("missing") << "nothing.txt" << 0;
}

void tst_GitQueries::fileInHead()
{
    QFETCH(QString, path);
    QFETCH(int, expected);
    ScratchRepo repo;
    repo.commit({{QStringLiteral("a.txt"), "a\n"}, {QStringLiteral("dir with space/Größe.txt"), "g\n"}});
    repo.write(QStringLiteral("new.txt"), "n\n");
    repo.git({QStringLiteral("add"), QStringLiteral("new.txt")});
    QCOMPARE(open(repo, &m_owner)->fileInHead(path.toUtf8()), expected);
}

void tst_GitQueries::remotesAndTracking()
{
    ScratchRepo remote(QStringLiteral("remote.git"), true);
    ScratchRepo repo;
    repo.commitFile(QStringLiteral("a.txt"), "a\n");
    repo.addRemote(QStringLiteral("origin"), remote.path());
    repo.git({QStringLiteral("remote"), QStringLiteral("add"), QStringLiteral("mirror"), remote.path()});
    // The key makes a remote named "up.stream"; remoteNames() below leaves it out.
    repo.git({QStringLiteral("config"), QStringLiteral("remote.up.stream.url"), remote.path()});
    // nofetch has a URL but no fetch refspec.
    repo.git({QStringLiteral("config"), QStringLiteral("remote.nofetch.url"), remote.path()});
    // This replaces the refspec that "remote add" gave mirror, so its branches map to
    // refs/remotes/mirrored/.
    repo.git({QStringLiteral("config"), QStringLiteral("remote.mirror.fetch"),
              QStringLiteral("+refs/heads/*:refs/remotes/mirrored/*")});
    repo.branch(QStringLiteral("local-only"));

    Git *git = open(repo, &m_owner);
    QCOMPARE(git->remoteNames(), (QSet<QByteArray>{"origin", "mirror", "nofetch"}));

    QByteArray local;
    QVERIFY(git->localRemoteBranch("origin", "refs/heads/main", &local));
    QCOMPARE(local, QByteArray("refs/remotes/origin/main"));
    QVERIFY(git->localRemoteBranch("mirror", "refs/heads/topic/a", &local));
    // The remote's branch is mapped through its fetch refspec: refs/heads/topic/a becomes
    // refs/remotes/mirrored/topic/a.
    QCOMPARE(local, QByteArray("refs/remotes/mirrored/topic/a"));
    QTest::ignoreMessage(QtCriticalMsg, "Git::localRemoteBranch(): failed to find refspec for remote branch.");
    // Without a fetch refspec there is nothing to map through, so the call fails.
    QVERIFY(!git->localRemoteBranch("nofetch", "refs/heads/main", &local));
    expectCritical("Git::localRemoteBranch(): remote lookup");
    QVERIFY(!git->localRemoteBranch("nothing", "refs/heads/main", &local));

    QByteArray remoteName;
    QByteArray merge;
    // main tracks origin's main, set up by addRemote.
    QVERIFY(git->trackingBranch("main", &remoteName, &merge));
    QCOMPARE(remoteName, QByteArray("origin"));
    QCOMPARE(merge, QByteArray("refs/heads/main"));
    // remoteTrackingBranch() combines the tracking data with the refspec mapping into the local
    // name of the remote branch.
    QCOMPARE(git->remoteTrackingBranch("main"), QByteArray("refs/remotes/origin/main"));

    // local-only has no remote configured, so the lookup fails at the remote step.
    expectCritical("Git::trackingBranch(): get branch remote");
    QVERIFY(git->remoteTrackingBranch("local-only").isEmpty());
    // Now a remote but still no merge branch is configured.
    repo.git({QStringLiteral("config"), QStringLiteral("branch.local-only.remote"), QStringLiteral("origin")});
    expectCritical("get branch merge");
    // Cleared so the next check shows trackingBranch() fills remoteName before it fails on the
    // merge setting.
    remoteName.clear();
    QVERIFY(!git->trackingBranch("local-only", &remoteName, &merge));
    QCOMPARE(remoteName, QByteArray("origin"));
}

void tst_GitQueries::config_data()
{
    QTest::addColumn<QString>("value"); // empty: not set
    QTest::addColumn<bool>("isSet");
    QTest::addColumn<bool>("boolOk");
    QTest::addColumn<bool>("boolValue");

    QTest::newRow("unset") << QString() << false << false << false;
    QTest::newRow("true") << "true" << true << true << true;
    // The boolean rows follow git's own spellings: yes and true are true, off and 0 are false.
    QTest::newRow("yes") << "yes" << true << true << true;
    QTest::newRow("off") << "off" << true << true << false;
    QTest::newRow("zero") << "0" << true << true << false;
    // Set, but not a boolean: getConfig() finds it and getConfigBool() fails.
    QTest::newRow("not a boolean") << "sometimes" << true << false << false;
}

void tst_GitQueries::config()
{
    QFETCH(QString, value);
    QFETCH(bool, isSet);
    QFETCH(bool, boolOk);
    QFETCH(bool, boolValue);
    ScratchRepo repo;
    if (!value.isNull())
        repo.git({QStringLiteral("config"), QStringLiteral("lorvane.automaticFetch"), value});
    Git *git = open(repo, &m_owner);

    // Starts as "stale" so a value really read can be told from one left untouched.
    QByteArray read = "stale";
    QCOMPARE(git->getConfig("lorvane.automaticFetch", &read), isSet);
    if (isSet)
        QCOMPARE(read, value.toUtf8());
    // Starts true so a false read is visible.
    bool flag = true;
    if (isSet && !boolOk)
        expectCritical("Git::getConfigBool(): failed to parse bool for 'lorvane.automaticFetch': sometimes");
    QCOMPARE(git->getConfigBool("lorvane.automaticFetch", &flag), boolOk);
    // On failure, whether unset or not a boolean, flag keeps its earlier value.
    QCOMPARE(flag, boolOk ? boolValue : true); // untouched when not a boolean
}

void tst_GitQueries::userIdentity()
{
    ScratchRepo repo;
    Git *git = open(repo, &m_owner);
    QByteArray name;
    QByteArray email;
    QVERIFY(git->userNameAndEmail(&name, &email));
    // The identity comes from configuration outside the repository, as no repository value is set
    // here.
    QCOMPARE(name, QByteArray("Test User"));
    QCOMPARE(email, QByteArray("test@example.com"));
    QVERIFY(git->userConfigured());

    // An empty value in the repository hides the global one.
    repo.git({QStringLiteral("config"), QStringLiteral("user.email"), QString()});
    QVERIFY(!open(repo, &m_owner)->userConfigured());
}

void tst_GitQueries::workflowType_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("expected");
    QTest::newRow("unset") << QString() << int(Git::WorkflowNone);
    QTest::newRow("feature-branch") << "feature-branch" << int(Git::WorkflowFeatureBranch);
    QTest::newRow("git-flow") << "git-flow" << int(Git::WorkflowGitFlow);
    // The value's case is ignored.
    QTest::newRow("case ignored") << "Git-Flow" << int(Git::WorkflowGitFlow);
    QTest::newRow("dovira-vaz") << "DOVIRA-VAZ" << int(Git::WorkflowDoviraVaz);
    // Only the exact hyphenated names count; "gitflow" and "none" both give WorkflowNone.
    QTest::newRow("gitflow is unknown") << "gitflow" << int(Git::WorkflowNone);
    QTest::newRow("none is unknown") << "none" << int(Git::WorkflowNone);
}

void tst_GitQueries::workflowType()
{
    QFETCH(QString, value);
    QFETCH(int, expected);
    ScratchRepo repo;
    if (!value.isNull())
        repo.git({QStringLiteral("config"), QStringLiteral("-f"), QStringLiteral(".gitworkflow"),
                  QStringLiteral("workflow.type"), value});
    QCOMPARE(int(open(repo, &m_owner)->workFlow()), expected);
}

void tst_GitQueries::repositoryConfigOverridesWorkflowFile()
{
    ScratchRepo repo;
    repo.git({QStringLiteral("config"), QStringLiteral("-f"), QStringLiteral(".gitworkflow"),
              QStringLiteral("workflow.type"), QStringLiteral("git-flow")});
    // A user-wide value, which the end of this test unsets again so other tests do not see it.
    repo.git({QStringLiteral("config"), QStringLiteral("--global"), QStringLiteral("workflow.type"),
              QStringLiteral("dovira-vaz")});
    QCOMPARE(open(repo, &m_owner)->workFlow(), Git::WorkflowGitFlow); // the file beats the user's default
    // A value in the repository's own configuration beats both the file and the user-wide value.
    repo.git({QStringLiteral("config"), QStringLiteral("workflow.type"), QStringLiteral("feature-branch")});
    Git *git = open(repo, &m_owner);
    QCOMPARE(git->workFlow(), Git::WorkflowFeatureBranch);
    // The workflow file stays out of the repository's own configuration.
    repo.git({QStringLiteral("config"), QStringLiteral("-f"), QStringLiteral(".gitworkflow"),
              QStringLiteral("workflow.only"), QStringLiteral("file")});
    // getConfig() does not read the workflow file, so a key set only there is not found.
    QVERIFY(!open(repo, &m_owner)->getConfig("workflow.only", nullptr));
    repo.git({QStringLiteral("config"), QStringLiteral("--global"), QStringLiteral("--unset"),
              QStringLiteral("workflow.type")});
}

void tst_GitQueries::stableBranch_data()
{
    QTest::addColumn<QString>("workflow");
    QTest::addColumn<QStringList>("stableValues");
    QTest::addColumn<QStringList>("stable");
    QTest::addColumn<QStringList>("notStable");

    // Without a workflow only main and master are stable, in short, remote-tracking and full form;
    // "mainline" shows a whole name must match.
    QTest::newRow("default") << QString() << QStringList{}
                             << QStringList{"main", "master", "origin/main", "refs/heads/main", "refs/remotes/origin/master"}
                             << QStringList{"develop", "feature/x", "origin/develop", "mainline"};
    // git-flow adds develop and release branches to main and master; feature and hotfix branches
    // are not stable.
    QTest::newRow("git-flow defaults") << "git-flow" << QStringList{}
                                       << QStringList{"develop", "release/1.0", "origin/release/1.0", "master",
                                                      "origin/main", "origin/develop"}
                                       << QStringList{"feature/x", "hotfix/1", "origin/feature/x"};
    // stableBranch values replace the defaults entirely, even those of the workflow.
    QTest::newRow("names replace defaults") << "git-flow" << QStringList{"trunk", "stable"}
                                            << QStringList{"trunk", "origin/stable", "refs/heads/trunk"}
                                            << QStringList{"main", "develop", "release/1.0"};
    // A value in slashes is a regular expression; the anchors make "my-hotfix-1" fail, and the
    // remote prefix is not part of the matched name.
    QTest::newRow("pattern") << QString() << QStringList{"/^hotfix-.*$/"}
                             << QStringList{"hotfix-1", "origin/hotfix-2"} << QStringList{"main", "my-hotfix-1"};
    // A lone "/" is taken as a plain name, not a pattern.
    QTest::newRow("slash alone is a name") << QString() << QStringList{"/"} << QStringList{"/"}
                                           << QStringList{"main"};
}

void tst_GitQueries::stableBranch()
{
    QFETCH(QString, workflow);
    QFETCH(QStringList, stableValues);
    QFETCH(QStringList, stable);
    QFETCH(QStringList, notStable);

    ScratchRepo remote(QStringLiteral("remote.git"), true);
    ScratchRepo repo;
    repo.commitFile(QStringLiteral("a.txt"), "a\n");
    repo.addRemote(QStringLiteral("origin"), remote.path());
    if (!workflow.isEmpty())
        repo.git({QStringLiteral("config"), QStringLiteral("-f"), QStringLiteral(".gitworkflow"),
                  QStringLiteral("workflow.type"), workflow});
    for (const QString &value : stableValues)
        repo.git({QStringLiteral("config"), QStringLiteral("-f"), QStringLiteral(".gitworkflow"), QStringLiteral("--add"),
                  QStringLiteral("workflow.stableBranch"), value});

    Git *git = open(repo, &m_owner);
    for (const QString &name : stable)
        QVERIFY2(git->isStableBranch(name.toUtf8()), qPrintable(name));
    for (const QString &name : notStable)
        QVERIFY2(!git->isStableBranch(name.toUtf8()), qPrintable(name));
}

void tst_GitQueries::operationState_data()
{
    // Files made in the git directory; a trailing "/" makes a folder.
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QByteArray>("todo");
    QTest::addColumn<int>("expected");

    QTest::newRow("nothing") << QStringList{} << QByteArray() << 0;
    // The rebase folder beats MERGE_HEAD: the answer is the rebasing state, not the merge one.
    QTest::newRow("rebase merge") << QStringList{"rebase-merge/", "MERGE_HEAD"} << QByteArray() << 1;
    QTest::newRow("rebase apply rebasing") << QStringList{"rebase-apply/", "rebase-apply/rebasing"} << QByteArray() << 1;
    QTest::newRow("rebase apply mailbox") << QStringList{"rebase-apply/", "rebase-apply/applying"} << QByteArray() << 2;
    // A rebase-apply folder with neither marker file inside gives the undecided state.
    QTest::newRow("rebase apply undecided") << QStringList{"rebase-apply/"} << QByteArray() << 3;
    QTest::newRow("bisect") << QStringList{"BISECT_LOG"} << QByteArray() << 4;
    // MERGE_HEAD beats BISECT_LOG.
    QTest::newRow("merge wins over bisect") << QStringList{"MERGE_HEAD", "BISECT_LOG"} << QByteArray() << 5;
    QTest::newRow("cherry-pick head") << QStringList{"CHERRY_PICK_HEAD"} << QByteArray() << 6;
    QTest::newRow("revert head") << QStringList{"REVERT_HEAD"} << QByteArray() << 7;
    QTest::newRow("sequencer pick") << QStringList{} << QByteArray("pick 1234 subject\n") << 6;
    QTest::newRow("sequencer p") << QStringList{} << QByteArray("p 1234 subject\n") << 6;
    QTest::newRow("sequencer revert") << QStringList{} << QByteArray("revert 1234 subject\n") << 7;
    QTest::newRow("sequencer other, bisect") << QStringList{"BISECT_LOG"} << QByteArray("exec make\n") << 4;
    QTest::newRow("empty todo") << QStringList{} << QByteArray("") << 0;
}

void tst_GitQueries::operationState()
{
    QFETCH(QStringList, files);
    QFETCH(QByteArray, todo);
    QFETCH(int, expected);
    ScratchRepo repo;
    const QString gitDir = repo.file(QStringLiteral(".git/"));
    for (const QString &f : files) {
        // A trailing "/" makes a folder; any other entry becomes a file holding "x\n".
        if (f.endsWith(QLatin1Char('/')))
            QDir().mkpath(gitDir + f);
        else
            repo.write(QStringLiteral(".git/") + f, "x\n");
    }
    if (!todo.isNull())
        repo.write(QStringLiteral(".git/sequencer/todo"), todo);
    Git *git = open(repo, &m_owner);
    QCOMPARE(git->operationState(), expected);
    // Only the states 1 and 3 count as rebasing; applying a mailbox does not.
    QCOMPARE(Git::isRebasing(expected), expected == 1 || expected == 3);
}

void tst_GitQueries::operationStateOfRealCommands()
{
    QCOMPARE(Git::operationStateText(0), QStringLiteral("doing nothing"));
    QCOMPARE(Git::operationStateText(3), QStringLiteral("applying a mailbox or rebasing"));
    QCOMPARE(Git::operationStateText(6), QStringLiteral("cherry-picking"));
    QCOMPARE(Git::operationStateText(7), QStringLiteral("reverting"));

    // A merge in progress.
    ScratchRepo merging;
    merging.commitFile(QStringLiteral("x.txt"), "x\n");
    // conflict() leaves a merge stopped at a conflict.
    merging.conflict();
    Git *git = open(merging, &m_owner);
    QCOMPARE(git->operationState(), 5);
    QVERIFY(git->mergeInProgress());
    QVERIFY(git->readMergeMessage().startsWith("Merge branch 'conflicting'"));

    // A two-commit cherry-pick whose first commit conflicted and was then committed by
    // hand: CHERRY_PICK_HEAD is gone, the sequencer still has the second pick to do.
    ScratchRepo picking;
    picking.commitFile(QStringLiteral("f.txt"), "base\n");
    picking.git({QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("other")});
    const QByteArray a = picking.commitFile(QStringLiteral("f.txt"), "other\n");
    const QByteArray b = picking.commitFile(QStringLiteral("g.txt"), "g\n");
    picking.checkout(QStringLiteral("main"));
    picking.commitFile(QStringLiteral("f.txt"), "main\n");
    // tryGit() runs a command that may fail; the cherry-pick stops at a's conflict with b still to
    // do.
    QVERIFY(!picking.tryGit({QStringLiteral("cherry-pick"), QString::fromLatin1(a), QString::fromLatin1(b)}).ok());
    git = open(picking, &m_owner);
    QCOMPARE(git->operationState(), 6);
    QVERIFY(!git->mergeInProgress());
    // During the cherry-pick a merge message exists even though no merge is in progress.
    QVERIFY(git->readMergeMessage().size() > 0);
    picking.write(QStringLiteral("f.txt"), "resolved\n");
    picking.git({QStringLiteral("add"), QStringLiteral("f.txt")});
    picking.git({QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("--no-edit")});
    QVERIFY(!QFile::exists(picking.file(QStringLiteral(".git/CHERRY_PICK_HEAD"))));
    QCOMPARE(git->operationState(), 6);
    picking.git({QStringLiteral("cherry-pick"), QStringLiteral("--continue")});
    // After --continue the sequencer is done: no operation and no merge message remain.
    QCOMPARE(git->operationState(), 0);
    QVERIFY(git->readMergeMessage().isEmpty());
}

void tst_GitQueries::conflicts()
{
    ScratchRepo repo;
    repo.commit({{QStringLiteral("a.txt"), "a\n"}, {QStringLiteral("dir x/ü.txt"), "u\n"}, {QStringLiteral("gone.txt"), "g\n"}});
    repo.git({QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("theirs")});
    repo.commit({{QStringLiteral("a.txt"), "theirs\n"}, {QStringLiteral("dir x/ü.txt"), "theirs\n"}, {QStringLiteral("gone.txt"), "theirs\n"}});
    repo.checkout(QStringLiteral("main"));
    repo.commit({{QStringLiteral("a.txt"), "ours\n"}, {QStringLiteral("dir x/ü.txt"), "ours\n"}});
    // gone.txt is deleted on main but changed on theirs, so the merge hits a modify/delete
    // conflict.
    repo.git({QStringLiteral("rm"), QStringLiteral("-q"), QStringLiteral("gone.txt")});
    repo.git({QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("delete")});

    Git *git = open(repo, &m_owner);
    QVERIFY(!git->haveConflict());
    QVERIFY(!repo.tryGit({QStringLiteral("merge"), QStringLiteral("theirs")}).ok());
    QVERIFY(git->haveConflict());
    QSet<QByteArray> paths;
    // filenamesWithConflict() fills the set and answers how many paths it found, each path once.
    QCOMPARE(git->filenamesWithConflict(&paths), 3);
    QCOMPARE(paths, (QSet<QByteArray>{"a.txt", "dir x/ü.txt", "gone.txt"})); // gone.txt: only theirs exists
    QVERIFY(git->pathHasConflict("dir x/ü.txt"));
    QVERIFY(!git->pathHasConflict("other.txt"));
    // The failed merge left conflict markers in a.txt in the work tree.
    QVERIFY(git->haveConflictMarker("a.txt"));
}

void tst_GitQueries::binary_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("expected");
    QTest::newRow("text") << QByteArray("hello\nworld\n") << false;
    // An empty file is text.
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("utf-8 text") << QByteArray("Größe\n") << false;
    QTest::newRow("nul early") << QByteArray("ab\0cd", 5) << true;
    // Only the first 8000 bytes are looked at: a NUL at index 7999 marks the file binary, one at
    // index 8000 does not.
    QTest::newRow("nul at byte 8000") << QByteArray(7999, 'x') + QByteArray(1, '\0') << true;
    QTest::newRow("nul after byte 8000") << QByteArray(8000, 'x') + QByteArray(1, '\0') << false;
}

void tst_GitQueries::binary()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, expected);
    ScratchRepo repo;
    // Written but never added: isBinary() reads the file in the work tree, here with a space and a
    // non-ASCII letter in its name.
    repo.write(QStringLiteral("odd name ü.bin"), content);
    QCOMPARE(open(repo, &m_owner)->isBinary("odd name ü.bin"), expected);
}

void tst_GitQueries::conflictMarker_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("expected");
    QTest::newRow("clean") << QByteArray("a\nb\n") << false;
    QTest::newRow("ours marker") << QByteArray("a\n<<<<<<< HEAD\nb\n") << true;
    QTest::newRow("separator") << QByteArray("a\n=======\n") << true;
    // A marker on the last line without a newline still counts.
    QTest::newRow("theirs marker last line") << QByteArray("a\n>>>>>>> x") << true;
    // Markers count only at the start of a line and with seven characters; an indented or
    // six-character one does not.
    QTest::newRow("indented marker") << QByteArray("a\n  <<<<<<< HEAD\n") << false;
    QTest::newRow("short marker") << QByteArray("<<<<<< six\n") << false;
    // A binary file never has conflict markers, even with a marker line.
    QTest::newRow("binary with marker") << QByteArray("<<<<<<<\n\0", 9) << false;
    // A line ending in "\r\n" still counts as a marker line.
    QTest::newRow("crlf") << QByteArray("a\r\n=======\r\n") << true;
}

void tst_GitQueries::conflictMarker()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, expected);
    ScratchRepo repo;
    repo.write(QStringLiteral("file.txt"), content);
    Git *git = open(repo, &m_owner);
    QCOMPARE(git->haveConflictMarker("file.txt"), expected);
    // For a missing file both isBinary() and haveConflictMarker() log a critical message, and the
    // answer is false.
    QTest::ignoreMessage(QtCriticalMsg, "Git::isBinary(missing.txt) failed to open file.");
    QTest::ignoreMessage(QtCriticalMsg, "Git::haveConflictMarker(missing.txt) failed to open file.");
    QVERIFY(!git->haveConflictMarker("missing.txt"));
}

void tst_GitQueries::unquote_data()
{
    QTest::addColumn<QByteArray>("in");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("out");
    QTest::newRow("plain") << QByteArray("\"a b.txt\"") << true << QByteArray("a b.txt");
    QTest::newRow("quote and backslash") << QByteArray(R"("say \"hi\" \\ now")") << true << QByteArray(R"(say "hi" \ now)");
    QTest::newRow("tab and newline") << QByteArray(R"("a\tb\nc")") << true << QByteArray("a\tb\nc");
    // Three-digit octal escapes become raw bytes, so a UTF-8 name comes back as its bytes.
    QTest::newRow("octal utf-8") << QByteArray(R"("Gr\303\266\303\237e.txt")") << true << QByteArray("Größe.txt");
    // Empty quotes give an empty result and still succeed.
    QTest::newRow("empty quotes") << QByteArray("\"\"") << true << QByteArray();
    QTest::newRow("not quoted") << QByteArray("a.txt") << false << QByteArray();
    QTest::newRow("one quote") << QByteArray("\"") << false << QByteArray();
    QTest::newRow("dangling backslash") << QByteArray(R"("a\")") << false << QByteArray();
    // An octal escape with fewer than three digits fails, as does an escape letter with no
    // meaning.
    QTest::newRow("short octal") << QByteArray(R"("\30")") << false << QByteArray();
    QTest::newRow("unknown escape") << QByteArray(R"("\q")") << false << QByteArray();
}

void tst_GitQueries::unquote()
{
    QFETCH(QByteArray, in);
    QFETCH(bool, ok);
    QFETCH(QByteArray, out);
    // "stale" must still be there after a failed unquote, so failure leaves the output untouched.
    QByteArray result = "stale";
    if (!ok)
        QTest::ignoreMessage(QtCriticalMsg, qPrintable(QStringLiteral("Git::unquote(): failed to unquote: %1")
                                                           .arg(QString::fromUtf8(in))));
    QCOMPARE(Git::unquote(in, &result), ok);
    QCOMPARE(result, ok ? out : QByteArray("stale"));

    // What git itself prints for such a name comes back unchanged.
    if (ok && !out.isEmpty() && !out.contains('/')) {
        ScratchRepo repo;
        repo.write(QString::fromUtf8(out), "x\n");
        // ls-files --others lists the untracked file; chopped(1) drops the newline.
        const QByteArray listed = repo.git({QStringLiteral("ls-files"), QStringLiteral("--others")}).chopped(1);
        QByteArray roundTrip = listed;
        // Git quotes only names that need it, such as those with a tab, newline or quote; other
        // names are compared as listed.
        if (listed.startsWith('"'))
            QVERIFY(Git::unquote(listed, &roundTrip));
        QCOMPARE(roundTrip, out);
    }
}

LORVANE_TEST_CORE_MAIN(tst_GitQueries)
#include "tst_GitQueries.moc"
