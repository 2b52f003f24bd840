/*
 * Tests ReadStatus, which parses git status porcelain output with NUL-terminated fields into
 * entries that hold index status, work-tree status, path and, for renames and copies, the original
 * path. The tests cover the arguments, the mapping of one status character, hand-made output
 * (including malformed and cut-off fields), the same bytes at every chunk split, the warning
 * written on failure, and real repositories with every kind of change and conflict, a detached
 * HEAD, an unborn branch and a plain directory. parse() feeds a fresh ReadStatus through
 * FakeExecutor, requires finished() exactly once, and dumps one line per entry followed by the
 * error text.
 */
#include "git/ReadStatus.h"

#include "tests/support/EverySplit.h"
#include "tests/support/FakeExecutor.h"
#include "tests/support/ScratchRepo.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WarningGuard.h"

#include <QMetaEnum>
#include <QTest>

using testsupport::bytes;
using testsupport::FakeExecutor;

namespace {

QByteArray statusName(ReadStatus::FileStatus status)
{
    // The enum key minus its first ten characters, "FileStatus", e.g. FileStatusModified prints as
    // "Modified".
    return QByteArray(QMetaEnum::fromType<ReadStatus::FileStatus>().valueToKey(status)).mid(10);
}

// One line per entry: "Index/WorkTree path <- original", then the error text.
QByteArray dump(const ReadStatus &status)
{
    QByteArray out;
    for (const ReadStatus::Entry &e : status.entries()) {
        out += statusName(e.indexStatus) + '/' + statusName(e.workTreeStatus) + ' ' + e.path;
        // Only entries with an original path, renames and copies here, show the "<-" part.
        if (!e.originalPath.isEmpty())
            out += " <- " + e.originalPath;
        out += '\n';
    }
    return out + "error=" + status.error();
}

QByteArray parse(const QByteArray &bytes, const QVector<int> &cuts = {})
{
    ReadStatus status;
    FakeExecutor executor(&status);
    int finishedCount = 0;
    QObject::connect(&status, qOverload<>(&ReadStatus::finished), [&] { ++finishedCount; });
    executor.run(bytes, cuts);
    // Anything but one finished() replaces the dump with the count, so the comparison fails and
    // shows it.
    return finishedCount == 1 ? dump(status) : QByteArray("finished() emitted ") + QByteArray::number(finishedCount);
}

const QByteArray kFailed = "Failed to parse 'git status' output.\n";

} // namespace

class tst_ReadStatus : public QObject
{
    Q_OBJECT

private slots:
    void arguments();
    void fileStatus_data();
    void fileStatus();
    void parse_data();
    void parse();
    void everySplit_data() { parse_data(); }
    void everySplit();
    void failureIsLogged();
    void realRepository();
    void realConflictAndErrors();
    void unmergedAsGitListsThem();
};

void tst_ReadStatus::arguments()
{
    QCOMPARE(ReadStatus::arguments(), QStringList({"status", "--porcelain", "-z", "-u"}));
    // Paths go after "--", so "-dash" is taken as a path; with no paths no "--" is added.
    QCOMPARE(ReadStatus::arguments({"-dash", "a b"}),
             QStringList({"status", "--porcelain", "-z", "-u", "--", "-dash", "a b"}));
}

void tst_ReadStatus::fileStatus_data()
{
    QTest::addColumn<char>("character");
    QTest::addColumn<ReadStatus::FileStatus>("expected");
    QTest::newRow("space") << ' ' << ReadStatus::FileStatusUnmodified;
    QTest::newRow("M") << 'M' << ReadStatus::FileStatusModified;
    QTest::newRow("A") << 'A' << ReadStatus::FileStatusAdded;
    QTest::newRow("D") << 'D' << ReadStatus::FileStatusDeleted;
    QTest::newRow("R") << 'R' << ReadStatus::FileStatusRenamed;
    QTest::newRow("C") << 'C' << ReadStatus::FileStatusCopied;
    QTest::newRow("U") << 'U' << ReadStatus::FileStatusUnmerged;
    QTest::newRow("?") << '?' << ReadStatus::FileStatusUntracked;
    QTest::newRow("!") << '!' << ReadStatus::FileStatusIgnored;
    // Only the listed status characters map to a status; T, lower case letters and bytes just
    // outside the accepted range, including NUL and 0xff, all give Unknown.
    QTest::newRow("T, type change") << 'T' << ReadStatus::FileStatusUnknown;
    QTest::newRow("lower case m") << 'm' << ReadStatus::FileStatusUnknown;
    QTest::newRow("V, just past the table") << 'V' << ReadStatus::FileStatusUnknown;
    QTest::newRow("control byte below the table") << '\x1f' << ReadStatus::FileStatusUnknown;
    QTest::newRow("NUL") << '\0' << ReadStatus::FileStatusUnknown;
    QTest::newRow("high byte") << '\xff' << ReadStatus::FileStatusUnknown;
}

void tst_ReadStatus::fileStatus()
{
    QFETCH(char, character);
    QFETCH(ReadStatus::FileStatus, expected);
    QCOMPARE(ReadStatus::fileStatus(character), expected);
}

void tst_ReadStatus::parse_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("empty output") << QByteArray() << QByteArray("error=");
    // bytes() keeps the embedded NULs as part of the data.
    QTest::newRow("untracked path with a space")
        << bytes("?? new file.txt\0") << QByteArray("Untracked/Untracked new file.txt\nerror=");
    // A rename is the new path, then the original path as the next NUL-terminated field.
    QTest::newRow("staged rename") << bytes("R  new\0old\0")
                                   << QByteArray("Renamed/Unmodified new <- old\nerror=");
    // The source field of the rename is consumed, so the entry after it is read normally.
    QTest::newRow("work-tree rename") << bytes(" R new\0old\0 M x\0")
                                      << QByteArray("Unmodified/Renamed new <- old\nUnmodified/Modified x\nerror=");
    QTest::newRow("unstaged and both modified")
        << bytes(" M a\0MM b\0") << QByteArray("Unmodified/Modified a\nModified/Modified b\nerror=");
    // Each character maps on its own: AA gives Added/Added, not Unmerged; whether an entry is a
    // conflict is decided by isUnmerged.
    QTest::newRow("unmerged") << bytes("UU c\0AA d\0DU e\0")
                              << QByteArray("Unmerged/Unmerged c\nAdded/Added d\nDeleted/Unmerged e\nerror=");
    QTest::newRow("copy has two paths and the next entry survives")
        << bytes("C  copy.txt\0orig.txt\0?? after\0")
        << QByteArray("Copied/Unmodified copy.txt <- orig.txt\nUntracked/Untracked after\nerror=");
    QTest::newRow("copy modified afterwards")
        << bytes("CM copy\0orig\0") << QByteArray("Copied/Modified copy <- orig\nerror=");
    QTest::newRow("ignored and type change")
        << bytes("!! build/\0T  link\0") << QByteArray("Ignored/Ignored build/\nUnknown/Unmodified link\nerror=");
    // Without quoting, newline, quote, backslash and non-UTF-8 bytes in paths arrive raw and are
    // kept as they are.
    QTest::newRow("odd paths pass unchanged")
        << bytes("?? a\nb\"c\\d \xff\xfe\0?? -dash\0?? caf\xc3\xa9\0")
        << QByteArray("Untracked/Untracked a\nb\"c\\d \xff\xfe\nUntracked/Untracked -dash\n"
                      "Untracked/Untracked caf\xc3\xa9\nerror=");
    QTest::newRow("missing space stops parsing, earlier entries stay")
        << bytes("M  a\0Mxb\0?? c\0") << QByteArray("Modified/Unmodified a\nerror=") + kFailed;
    QTest::newRow("empty field where an entry belongs")
        << bytes(" M a\0\0 M b\0") << QByteArray("Unmodified/Modified a\nerror=") + kFailed;
    QTest::newRow("field shorter than the status")
        << bytes("M\0") << QByteArray("error=") + kFailed;
    QTest::newRow("entry cut off at the end")
        << bytes(" M a\0 M b") << QByteArray("Unmodified/Modified a\nerror=") + kFailed;
    // A rename whose source field never arrives is a failure and lists nothing.
    QTest::newRow("rename cut off before its source")
        << bytes("R  new\0") << QByteArray("error=") + kFailed;
    QTest::newRow("many entries") << bytes(" M 1\0 M 2\0 M 3\0 M 4\0 M 5\0")
                                  << QByteArray("Unmodified/Modified 1\nUnmodified/Modified 2\nUnmodified/Modified 3\n"
                                                "Unmodified/Modified 4\nUnmodified/Modified 5\nerror=");
}

void tst_ReadStatus::parse()
{
    QFETCH(QByteArray, output);
    QFETCH(QByteArray, expected);
    testsupport::WarningGuard guard;
    QCOMPARE(::parse(output), expected);
    // A warning must be logged exactly when the error text ends with kFailed.
    QCOMPARE(guard.warnings().isEmpty(), !expected.endsWith(kFailed));
}

void tst_ReadStatus::everySplit()
{
    QFETCH(QByteArray, output);
    testsupport::verifyEverySplit(output, ::parse);
}

void tst_ReadStatus::failureIsLogged()
{
    testsupport::WarningGuard guard;
    ReadStatus status;
    FakeExecutor executor(&status);
    // The bad entry straddles the first two chunks, with " M" left over from the first.
    executor.output(bytes("?? ok\0 M"));
    executor.output(bytes("xbad\0?? lost\0"));
    executor.output(bytes("?? also lost\0"));
    executor.error("warning: from git\n");
    // After the failure the later chunks are not parsed; git's stderr text follows kFailed in the
    // error.
    executor.finish();
    QCOMPARE(dump(status), QByteArray("Untracked/Untracked ok\nerror=") + kFailed + "warning: from git\n");
    // The byte, its position in the data parsed, and that data with NULs made visible.
    QCOMPARE(guard.warnings(),
             QStringList("ReadStatus::readOutput(): expected space ' ' got 'x' @2. While parsing chunk:\n"
                         " Mxbad\\0?? lost\\0"));
}

// Every kind of change in one real working tree, read from the real git.
void tst_ReadStatus::realRepository()
{
    testsupport::ScratchRepo repo(QStringLiteral("status repo"));
    repo.commit({{"orig.txt", "line one\nline two\nline three\nline four\n"},
                 {"mod.txt", "x\n"},
                 {"del.txt", "y\n"},
                 {"ren.txt", "a\nb\nc\nd\n"},
                 {"with space.txt", "s\n"}},
                "base");
    // orig.txt and copy.txt end up with the same content, so with copy detection on, git reports
    // copy.txt as a copy of orig.txt once both are staged.
    repo.write("orig.txt", "line one\nline two\nline three\nline four\nmore\n");
    repo.write("copy.txt", "line one\nline two\nline three\nline four\nmore\n");
    repo.git({"mv", "ren.txt", "renamed.txt"});
    repo.git({"rm", "-q", "del.txt"});
    repo.write("mod.txt", "x\nz\n");
    // Everything up to here is staged; later writes show as work-tree changes, so mod.txt becomes
    // Modified/Modified and the new files stay untracked.
    repo.git({"add", "-A"});
    repo.write("mod.txt", "x\nz\nw\n");
    repo.write("with space.txt", "changed\n");
    repo.write("new dir/sub/f", "n\n");
    repo.write(QString::fromUtf8("we\"ird\nname \xc3\xa9"), "q\n");
    repo.write("-dash", "d\n");

    // Entries appear in git's path order, with the staged rename and copy carrying their source
    // paths.
    const QByteArray expected = "Copied/Unmodified copy.txt <- orig.txt\n"
                                "Deleted/Unmodified del.txt\n"
                                "Modified/Modified mod.txt\n"
                                "Modified/Unmodified orig.txt\n"
                                "Renamed/Unmodified renamed.txt <- ren.txt\n"
                                "Unmodified/Modified with space.txt\n"
                                "Untracked/Untracked -dash\n"
                                "Untracked/Untracked new dir/sub/f\n"
                                "Untracked/Untracked we\"ird\nname \xc3\xa9\n"
                                "error=";
    // "-c status.renames=copies" must come before the subcommand to turn on copy detection.
    const testsupport::RunResult run = testsupport::runGit(
        repo.path(), QStringList{"-c", "status.renames=copies"} + ReadStatus::arguments());
    QVERIFY(run.ok());
    QCOMPARE(::parse(run.out), expected);
    testsupport::verifyEverySplit(run.out, ::parse);

    // Limited to paths, one of which looks like an option.
    const testsupport::RunResult some =
        testsupport::runGit(repo.path(), ReadStatus::arguments({"-dash", "with space.txt"}));
    // Only the two given paths are reported, and "-dash" is matched as a path.
    QCOMPARE(::parse(some.out), QByteArray("Unmodified/Modified with space.txt\nUntracked/Untracked -dash\nerror="));
}

void tst_ReadStatus::unmergedAsGitListsThem()
{
    // Conflicts of every kind a merge makes, beside a change that merged cleanly.
    testsupport::ScratchRepo repo;
    // Each file sets up one kind of conflict: changed on both sides, deleted on main, deleted on
    // other, and added on both with different content; clean.txt exists only on other.
    repo.commit({{"both.txt", "1\n"}, {"gone here.txt", "1\n"}, {"-gone there.txt", "1\n"}});
    repo.git({"checkout", "-q", "-b", "other"});
    repo.git({"rm", "-q", "--", "-gone there.txt"});
    repo.commit({{"both.txt", "theirs\n"}, {"gone here.txt", "theirs\n"}, {"added.txt", "theirs\n"},
                 {"clean.txt", "c\n"}});
    repo.git({"checkout", "-q", "main"});
    repo.git({"rm", "-q", "gone here.txt"});
    repo.commit({{"both.txt", "ours\n"}, {"-gone there.txt", "ours\n"}, {"added.txt", "ours\n"}});
    // The merge must stop with conflicts, or there is nothing unmerged to list.
    QVERIFY(!testsupport::runGit(repo.path(), {"merge", "other"}).ok());

    QSet<QByteArray> listed;
    // Each record is "mode id stage", a tab, then the path, one record per stage; the set keeps
    // each path once.
    for (const QByteArray &record : repo.git({"ls-files", "--unmerged", "-z"}).split('\0')) {
        if (record.contains('\t'))
            listed.insert(record.mid(record.indexOf('\t') + 1));
    }
    ReadStatus status;
    FakeExecutor executor(&status);
    executor.run(testsupport::runGit(repo.path(), ReadStatus::arguments()).out, {});
    QSet<QByteArray> unmerged;
    QSet<QByteArray> all;
    for (const ReadStatus::Entry &entry : status.entries()) {
        all.insert(entry.path);
        if (ReadStatus::isUnmerged(entry))
            unmerged.insert(entry.path);
    }
    QCOMPARE(listed, (QSet<QByteArray>{"both.txt", "gone here.txt", "-gone there.txt", "added.txt"}));
    // isUnmerged must pick out exactly the paths git itself lists as unmerged.
    QCOMPARE(unmerged, listed);
    // The cleanly merged file is still reported, but not as unmerged.
    QVERIFY(all.contains("clean.txt"));
}

void tst_ReadStatus::realConflictAndErrors()
{
    testsupport::ScratchRepo repo;
    repo.commitFile("start.txt", "s\n");
    repo.conflict("both.txt");
    const testsupport::RunResult run = testsupport::runGit(repo.path(), ReadStatus::arguments());
    // The helper's conflict shows as UU, which maps to Unmerged on both sides.
    QCOMPARE(::parse(run.out), QByteArray("Unmerged/Unmerged both.txt\nerror="));

    // Detached HEAD with a change.
    repo.git({"merge", "--abort"});
    repo.git({"checkout", "-q", "--detach"});
    repo.write("start.txt", "changed\n");
    QCOMPARE(::parse(testsupport::runGit(repo.path(), ReadStatus::arguments()).out),
             QByteArray("Unmodified/Modified start.txt\nerror="));

    // Unborn branch: the staged file is added.
    testsupport::ScratchRepo unborn(QStringLiteral("unborn"));
    unborn.write("first", "1\n");
    unborn.git({"add", "first"});
    // In a repository without commits, a staged file shows as Added in the index.
    QCOMPARE(::parse(testsupport::runGit(unborn.path(), ReadStatus::arguments()).out),
             QByteArray("Added/Unmodified first\nerror="));

    // Not a repository: git's message is the error, nothing is listed.
    const QString plain = testsupport::makeTempDir();
    const testsupport::RunResult bad = testsupport::runGit(plain, ReadStatus::arguments());
    QVERIFY(!bad.ok());
    ReadStatus status;
    FakeExecutor executor(&status);
    // Stderr goes in before the output is run, so git's message becomes the error and no entry is
    // listed.
    executor.error(bad.err);
    executor.run(bad.out);
    QVERIFY(status.entries().isEmpty());
    QVERIFY2(status.error().contains("not a git repository"), status.error().constData());
}

LORVANE_TEST_CORE_MAIN(tst_ReadStatus)
#include "tst_ReadStatus.moc"
