// Branch analysis of Git on real repositories with a local bare remote, for each workflow.

#include "git/BranchAnalysis.h"
#include "git/Git.h"
#include "git/GitEnvironment.h"
#include "tests/support/ScratchRepo.h"
#include "tests/support/TestEnvironment.h"

#include <git2.h>

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using testsupport::ScratchRepo;

namespace {

QStringList names(const QList<Git::OpenBranch> &branches)
{
    QStringList out;
    for (const Git::OpenBranch &branch : branches)
        out.append(QString::fromUtf8(branch.name));
    return out;
}

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

QStringList strings(const QList<QByteArray> &list)
{
    QStringList out;
    for (const QByteArray &item : list)
        out.append(QString::fromUtf8(item));
    return out;
}

// main c1-c2 (pushed), release/1.0 from c1 (pushed), develop and merged/x at c1 (merged/x
// pushed), feature/a and feature/a2 on one new commit, feature/b two commits (pushed),
// origin/HEAD pointing at origin/feature/b. HEAD on main.
struct Fixture
{
    ScratchRepo bare{QStringLiteral("origin.git"), true};
    ScratchRepo repo{QStringLiteral("work repo")};
    QByteArray c1, c2, r1, a1, b2;

    explicit Fixture(const QString &workflow)
    {
        c1 = repo.commitFile(QStringLiteral("base.txt"), "one\n", QStringLiteral("c1"));
        repo.branch(QStringLiteral("develop"));
        repo.branch(QStringLiteral("merged/x"));
        c2 = repo.commitFile(QStringLiteral("base.txt"), "two\n", QStringLiteral("c2"));
        repo.addRemote(QStringLiteral("origin"), bare.path());
        repo.git({QStringLiteral("push"), QStringLiteral("-q"), QStringLiteral("origin"), QStringLiteral("merged/x")});

        repo.git({QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("release/1.0"),
                  QString::fromUtf8(c1)});
        r1 = repo.commitFile(QStringLiteral("release.txt"), "r\n", QStringLiteral("r1"));
        repo.git({QStringLiteral("push"), QStringLiteral("-q"), QStringLiteral("origin"), QStringLiteral("release/1.0")});

        repo.git({QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("feature/a"),
                  QStringLiteral("main")});
        a1 = repo.commitFile(QStringLiteral("a.txt"), "a\n", QStringLiteral("a1"));
        repo.branch(QStringLiteral("feature/a2"));

        repo.git({QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("feature/b"),
                  QStringLiteral("main")});
        repo.commitFile(QStringLiteral("b.txt"), "b1\n", QStringLiteral("b1"));
        b2 = repo.commitFile(QStringLiteral("b.txt"), "b2\n", QStringLiteral("b2"));
        repo.git({QStringLiteral("push"), QStringLiteral("-q"), QStringLiteral("origin"), QStringLiteral("feature/b")});
        repo.git({QStringLiteral("symbolic-ref"), QStringLiteral("refs/remotes/origin/HEAD"),
                  QStringLiteral("refs/remotes/origin/feature/b")});

        repo.checkout(QStringLiteral("main"));
        if (!workflow.isEmpty())
            repo.git({QStringLiteral("config"), QStringLiteral("workflow.type"), workflow});
    }
};

} // namespace

class tst_GitBranches : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { git_libgit2_init(); }
    void cleanupTestCase() { git_libgit2_shutdown(); }

    void analysisPerWorkflow_data();
    void analysisPerWorkflow();
    void openBranchLeavesWhenMerged();
    void onlyBranchesAtHead();
    void branchesTakesOnePerCommit();
    void cancelAndAbort();
    void forkPoints();
    void mergedBranchesFrom();
    void workerThread();
    void unknownReferences();
};

void tst_GitBranches::analysisPerWorkflow_data()
{
    QTest::addColumn<QString>("workflow");
    QTest::addColumn<bool>("releaseStable");
    QTest::addColumn<QStringList>("mergedLocal");

    const QStringList withDevelop{"develop", "merged/x"};
    QTest::newRow("none") << QString() << false << withDevelop;
    QTest::newRow("feature-branch") << "feature-branch" << false << withDevelop;
    QTest::newRow("git-flow: develop and release/* are stable") << "git-flow" << true << QStringList{"merged/x"};
    QTest::newRow("dovira-vaz") << "dovira-vaz" << false << withDevelop;
}

void tst_GitBranches::analysisPerWorkflow()
{
    QFETCH(QString, workflow);
    QFETCH(bool, releaseStable);
    QFETCH(QStringList, mergedLocal);
    Fixture f(workflow);
    Git git(EmptyEnvironment::instance(), f.repo.path().toUtf8());

    // Open: everything whose tip main does not contain, remote-tracking branches included,
    // two branches on one commit both (in iterator order), origin/HEAD never.
    QList<Git::OpenBranch> open;
    QSignalSpy reported(&git, &Git::newOpenBranch);
    git.openBranches(&open);
    QCOMPARE(sorted(names(open)), sorted({"feature/a", "feature/a2", "feature/b", "origin/feature/b", "release/1.0",
                                          "origin/release/1.0"}));
    QCOMPARE(reported.count(), open.size());
    const int a = names(open).indexOf("feature/a");
    QCOMPARE(names(open).at(a + 1), QStringLiteral("feature/a2"));
    for (const Git::OpenBranch &branch : open) {
        QCOMPARE(branch.base, f.c2);
        QCOMPARE(branch.isRemote, branch.name.startsWith("origin/"));
        QCOMPARE(branch.fullName, (branch.isRemote ? "refs/remotes/" : "refs/heads/") + branch.name);
        QVERIFY(!branch.mergeBasesKnown);
    }

    // Merge bases on demand.
    Git::OpenBranch release = open.at(names(open).indexOf("release/1.0"));
    QCOMPARE(release.id, f.r1);
    git.ensureMergeBasesForOpenBranch(release);
    QVERIFY(release.mergeBasesKnown);
    QCOMPARE(release.mergeBases, QList<QByteArray>{f.c1});

    // Stable containment through origin/main and, in git-flow, origin/release/*.
    QVERIFY(git.commitIsOnStableRemote(f.c1));
    QVERIFY(git.commitIsOnStableRemote("main"));
    QVERIFY(!git.commitIsOnStableRemote("feature/a"));
    QVERIFY(!git.commitIsOnStableRemote("feature/b")); // pushed, but not to a stable branch
    // origin/main shares its commit with origin/aaa, which the iterator lists first.
    f.repo.git({"push", "-q", "origin", "main:aaa"});
    QVERIFY(git.commitIsOnStableRemote(f.c2));
    f.repo.git({"push", "-q", "origin", ":aaa"});
    QCOMPARE(git.commitIsOnStableRemote(f.r1), releaseStable);

    // Merged into main: never main itself nor a stable branch.
    QList<QByteArray> merged;
    git.mergedBranches(QByteArray(), "main", &merged, {});
    QCOMPARE(sorted(strings(merged)), mergedLocal);

    // Remote clean-up after a push: origin's branches in main, not main's upstream, not
    // origin/HEAD.
    QList<QByteArray> mergedRemote;
    git.mergedBranches(QByteArray(), "main", &mergedRemote, {"origin"});
    QCOMPARE(strings(mergedRemote), QStringList{"origin/merged/x"});
    QList<QByteArray> otherRemote;
    git.mergedBranches(QByteArray(), "main", &otherRemote, {"elsewhere"});
    QVERIFY(otherRemote.isEmpty());
}

void tst_GitBranches::openBranchLeavesWhenMerged()
{
    ScratchRepo repo(QStringLiteral("merge"));
    repo.commitFile(QStringLiteral("f"), "1\n");
    repo.git({QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("topic")});
    repo.commitFile(QStringLiteral("g"), "1\n");
    repo.checkout(QStringLiteral("main"));
    Git git(EmptyEnvironment::instance(), repo.path().toUtf8());
    QList<Git::OpenBranch> open;
    git.openBranches(&open);
    QCOMPARE(names(open), QStringList{"topic"});

    repo.git({QStringLiteral("merge"), QStringLiteral("-q"), QStringLiteral("--no-ff"), QStringLiteral("topic")});
    open.clear();
    git.openBranches(&open);
    QVERIFY(open.isEmpty());
}

void tst_GitBranches::onlyBranchesAtHead()
{
    ScratchRepo bare(QStringLiteral("b.git"), true);
    ScratchRepo repo(QStringLiteral("head"));
    repo.commitFile(QStringLiteral("f"), "1\n");
    repo.branch(QStringLiteral("same"));
    repo.addRemote(QStringLiteral("origin"), bare.path());
    Git git(EmptyEnvironment::instance(), repo.path().toUtf8());
    QList<Git::OpenBranch> open;
    git.openBranches(&open);
    QVERIFY2(open.isEmpty(), qPrintable(names(open).join(' ')));
}

void tst_GitBranches::branchesTakesOnePerCommit()
{
    Fixture f{QString()};
    Git git(EmptyEnvironment::instance(), f.repo.path().toUtf8());
    QStringList all;
    git.branches(&all);
    // develop and merged/x share c1: one of them; feature/a and feature/a2 share a1: one.
    QCOMPARE(all.size(), 5);
    QVERIFY(all.contains("refs/heads/develop") != all.contains("refs/heads/merged/x"));
    QVERIFY(!all.contains("refs/remotes/origin/HEAD"));

    // The filter is asked for every branch of a commit: develop does not hide merged/x.
    QStringList filtered;
    git.branches(&filtered, [](const QString &name) { return name == "refs/heads/merged/x"; });
    QCOMPARE(filtered, QStringList{"refs/heads/merged/x"});

    QStringList remotes;
    git.branches(
        &remotes, [](const QString &name) { return name.startsWith("refs/remotes/origin/f"); }, Git::BranchRemote);
    QCOMPARE(remotes, QStringList{"refs/remotes/origin/feature/b"});

    Git::BranchMap map;
    QVERIFY(git.buildBranchMap(&map, f.c2, Git::BranchLocal));
    QVERIFY(!map.contains(f.c2)); // main is excluded
    QCOMPARE(map.value(f.a1).size(), 2);
}

void tst_GitBranches::cancelAndAbort()
{
    Fixture f{QString()};
    Git git(EmptyEnvironment::instance(), f.repo.path().toUtf8());
    // A cancel while the map is built leaves out what was not collected yet.
    git.cancelOpenBranch();
    Git::BranchMap map;
    QVERIFY(git.buildBranchMap(&map, QByteArray(), Git::BranchAll));
    QVERIFY(map.isEmpty());

    // The analysis clears an earlier cancel when it starts.
    QList<Git::OpenBranch> open;
    git.openBranches(&open);
    QCOMPARE(open.size(), 6);

    // An abort stops it altogether, walks included.
    git.abortAnalysis();
    open.clear();
    git.openBranches(&open);
    QVERIFY(open.isEmpty());
    QList<QByteArray> merged;
    git.mergedBranches(QByteArray(), "main", &merged, {});
    QVERIFY(merged.isEmpty());
}

void tst_GitBranches::forkPoints()
{
    Fixture f{QString()};
    Git git(EmptyEnvironment::instance(), f.repo.path().toUtf8());
    QStringList bases;
    git.basesForUpstreams({"main"}, "feature/b", &bases);
    QCOMPARE(bases, QStringList{QString::fromUtf8(f.c2)});

    QSet<QByteArray> set;
    git.buildCommitSet({"main", "origin/main"}, "feature/b", &set);
    QCOMPARE(set.size(), 2);
    QVERIFY(set.contains(f.b2));

    // Merging release/1.0 into the branch brings its commit in: the branch then starts at
    // two places, so there is no single base.
    f.repo.checkout(QStringLiteral("feature/a"));
    f.repo.git({QStringLiteral("merge"), QStringLiteral("-q"), QStringLiteral("--no-ff"), QStringLiteral("-m"),
                QStringLiteral("m"), QStringLiteral("release/1.0")});
    bases.clear();
    git.basesForUpstreams({"main"}, "feature/a", &bases);
    QCOMPARE(sorted(bases), sorted({QString::fromUtf8(f.c2), QString::fromUtf8(f.c1)}));

    // An upstream that does not resolve gives nothing.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^Git:dwimFullName\\(\\): failed to find: 'nothing'"));
    set.clear();
    git.buildCommitSet({"nothing"}, "feature/b", &set);
    QVERIFY(set.isEmpty());
}

void tst_GitBranches::mergedBranchesFrom()
{
    Fixture f{QString()};
    Git git(EmptyEnvironment::instance(), f.repo.path().toUtf8());
    // With `from`, branches whose tip `from` already reaches are not listed.
    QList<QByteArray> merged;
    git.mergedBranches(f.c1, "feature/b", &merged, {});
    QCOMPARE(strings(merged), QStringList{});
    merged.clear();
    git.mergedBranches(QByteArray(), "feature/b", &merged, {});
    QCOMPARE(sorted(strings(merged)), sorted({"develop", "merged/x"}));
}

void tst_GitBranches::workerThread()
{
    Fixture f{QString()};
    BranchAnalysis analysis(EmptyEnvironment::instance(), f.repo.path().toUtf8());
    QSignalSpy progress(&analysis, &BranchAnalysis::newOpenBranch);
    QSignalSpy done(&analysis, &BranchAnalysis::openBranchesFound);
    analysis.start();
    QVERIFY(done.wait(30000));
    QCOMPARE(sorted(names(done.at(0).at(0).value<QList<Git::OpenBranch>>())).size(), 6);
    QCOMPARE(progress.count(), 6);
    QVERIFY(analysis.wait(30000));

    BranchAnalysis merged(EmptyEnvironment::instance(), f.repo.path().toUtf8());
    merged.setMerged(QByteArray(), "main", {});
    QSignalSpy mergedDone(&merged, &BranchAnalysis::mergedBranchesFound);
    merged.start();
    QVERIFY(mergedDone.wait(30000));
    QCOMPARE(sorted(strings(mergedDone.at(0).at(0).value<QList<QByteArray>>())), sorted({"develop", "merged/x"}));

    // Aborted before it runs: nothing is reported and the thread ends.
    BranchAnalysis aborted(EmptyEnvironment::instance(), f.repo.path().toUtf8());
    QSignalSpy abortedDone(&aborted, &BranchAnalysis::openBranchesFound);
    aborted.abort();
    aborted.start();
    QVERIFY(aborted.wait(30000));
    QCoreApplication::processEvents();
    QCOMPARE(abortedDone.count(), 0);
}

void tst_GitBranches::unknownReferences()
{
    ScratchRepo repo(QStringLiteral("unknown"));
    repo.commitFile(QStringLiteral("f"), "1\n");
    Git git(EmptyEnvironment::instance(), repo.path().toUtf8());
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^Git::commitIsOnStableRemote\\(\\): failed to push ref"));
    QVERIFY(git.commitIsOnStableRemote("no-such-branch"));
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^revwalk_push_dwim\\(\\): failed to find ref"));
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^collectOidsFor\\(\\): failed to push_dwim"));
    QList<QByteArray> merged;
    git.mergedBranches(QByteArray(), "no-such-branch", &merged, {});
    QVERIFY(merged.isEmpty());

    // An unborn branch has no HEAD to compare with.
    ScratchRepo empty(QStringLiteral("empty"));
    Git unborn(EmptyEnvironment::instance(), empty.path().toUtf8());
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^Git::openBranches\\(\\): failed to get head"));
    QList<Git::OpenBranch> open;
    unborn.openBranches(&open);
    QVERIFY(open.isEmpty());
}

LORVANE_TEST_CORE_MAIN(tst_GitBranches)
#include "tst_GitBranches.moc"
