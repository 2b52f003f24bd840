/*
 * Tests the staging workflow at two levels: StagingWorkflow's static helpers for partial patches,
 * character-to-byte positions and path batching are checked directly against fixed inputs, and
 * AppState's stage, unstage, range and discard operations are driven on fresh ScratchRepo
 * repositories through one shared CommitWindow. Each repository test opens its repository in that
 * window, starts an operation, waits for the window to go idle, then compares the index, the
 * status or the file contents read back with git. List rows are polled with QTRY because the lists
 * update after the operation itself. Warnings caught by the window's guard fail the run at the end
 * unless a test allows them.
 */
#include "app/AppState.h"
#include "models/DiffModel.h"
#include "models/FileDiffInterface.h"
#include "tests/support/ScratchRepo.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WarningGuard.h"
#include "tests/workflows/CommitWindow.h"
#include "workflows/StagingWorkflow.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTest>

using testsupport::ScratchRepo;

namespace {

// Linear scan for the row whose file name equals path; -1 when the model has no such file, which
// the QTRY checks use to see a file leave a list.
int rowOf(DiffModel *model, const QByteArray &path)
{
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->diffAt(row)->filename() == path)
            return row;
    }
    return -1;
}

// Character positions of `from` .. end of `to` in the body as the view shows it.
QPair<int, int> selection(DiffModel *model, int row, const QString &from, const QString &to)
{
    // Positions are taken in the decoded QString, so they count UTF-16 units: an emoji above the
    // selection counts as two and a Cyrillic letter as one, never as their UTF-8 bytes.
    const QString shown = QString::fromUtf8(model->diffAt(row)->diff());
    const int start = shown.indexOf(from);
    // qMax keeps a missing `from` (start -1) from turning into a search that starts at the end of
    // the text; callers reject a start of -1.
    const int end = shown.indexOf(to, qMax(0, start)) + to.size();
    return {start, end};
}

// The checked flag of the file in the combined list, or 99 when the file has no row there.
int theDiffModelFlag(DiffModel *model, const QByteArray &path)
{
    const int row = rowOf(model, path);
    return row < 0 ? 99 : int(model->diffAt(row)->checked());
}

} // namespace

// Staging, discarding and line ranges through AppState's operations on real repositories;
// the results are read back with git.
class TestStagingWorkflow : public QObject
{
    Q_OBJECT
public:
    // Twenty thousand files take minutes to list and show on a busy machine.
    TestStagingWorkflow() { qputenv("QTEST_FUNCTION_TIMEOUT", "1200000"); }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup() { w->forget(); }
    void partialPatch_data();
    void partialPatch();
    void bytePosition_data();
    void bytePosition();
    void batches();
    void rangesWithNonAsciiText_data();
    void rangesWithNonAsciiText();
    void workDirListComparesWithTheIndex();
    void stageAndUnstageFiles();
    void stageAllAndResetAll();
    void discardOneFile_data();
    void discardOneFile();
    void discardAllWithManyUntrackedFiles();

private:
    // One window for the whole run, created in initTestCase and deleted in cleanupTestCase; every
    // repository test reopens it on its own repository.
    testsupport::CommitWindow *w = nullptr;
    AppState *state() const { return w->state(); }
};

void TestStagingWorkflow::initTestCase()
{
    w = new testsupport::CommitWindow;
}

void TestStagingWorkflow::cleanupTestCase()
{
    // Warnings are read before w is deleted, since the guard is reached through it, and compared
    // only after the delete, so a failing comparison, which returns at once, still frees the
    // window.
    const QStringList warnings = w->guard()->warnings();
    delete w;
    QCOMPARE(warnings, QStringList());
}

void TestStagingWorkflow::partialPatch_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("from"); // the selection starts inside this line ...
    QTest::addColumn<QByteArray>("to");   // ... and ends inside this one
    QTest::addColumn<bool>("revert");
    QTest::addColumn<QByteArray>("patch");

    // One hunk that replaces b and c by B and C; most rows select part of it.
    const QByteArray replaced = "@@ -1,4 +1,4 @@\n a\n-b\n-c\n+B\n+C\n d\n";
    QTest::newRow("whole hunk") << replaced << QByteArray(" a") << QByteArray(" d") << false << replaced;
    // Staging only +B and +C keeps b and c as context after them, so the header becomes old 4 (a,
    // b, c, d) and new 6 (a, B, C, b, c, d).
    QTest::newRow("only added lines: old ones become context after them")
        << replaced << QByteArray("+B") << QByteArray("+C") << false
        << QByteArray("@@ -1,4 +1,6 @@\n a\n+B\n+C\n b\n c\n d\n");
    // Only the removals are selected: old stays 4, new becomes 2 (a, d), and the unselected
    // additions are dropped.
    QTest::newRow("only removed lines") << replaced << QByteArray("-b") << QByteArray("-c") << false
                                        << QByteArray("@@ -1,4 +1,2 @@\n a\n-b\n-c\n d\n");
    // In revert the unselected -b is dropped and the unselected +C becomes context, giving old a,
    // c, C, d and new a, B, C, d, four lines each.
    QTest::newRow("revert keeps unselected added lines as context")
        << replaced << QByteArray("-c") << QByteArray("+B") << true
        << QByteArray("@@ -1,4 +1,4 @@\n a\n-c\n+B\n C\n d\n");
    const QByteArray two = "@@ -1,2 +1,2 @@\n-x\n+X\n y\n@@ -10,2 +10,3 @@\n z\n+new\n w\n";
    // The unselected -x of the first hunk becomes context after +X, so that hunk's new count grows
    // from 2 to 3 while the second hunk is kept whole.
    QTest::newRow("selection spanning two hunks")
        << two << QByteArray("+X") << QByteArray("+new") << false
        << QByteArray("@@ -1,2 +1,3 @@\n+X\n x\n y\n@@ -10,2 +10,3 @@\n z\n+new\n w\n");
    // A selection inside the second hunk drops the first hunk entirely and leaves the second one's
    // header unchanged.
    QTest::newRow("second hunk only") << two << QByteArray("+new") << QByteArray("+new") << false
                                      << QByteArray("@@ -10,2 +10,3 @@\n z\n+new\n w\n");
    // "+++i;" and "---x" are body lines, not file headers: selecting the added "++i;" keeps it,
    // turns the removed "--x" into context and drops the added "--y", so old 2 (ctx, --x) and new
    // 3.
    QTest::newRow("lines that look like headers")
        << QByteArray("@@ -1,2 +1,3 @@\n ctx\n+++i;\n---x\n+--y\n") << QByteArray("+++i") << QByteArray("+++i")
        << false << QByteArray("@@ -1,2 +1,3 @@\n ctx\n+++i;\n --x\n");
    QTest::newRow("no newline at end marker")
        << QByteArray("@@ -1 +1 @@\n-a\n\\ No newline at end of file\n+b\n\\ No newline at end of file\n")
        << QByteArray("-a") << QByteArray("+b") << false
        << QByteArray("@@ -1,1 +1,1 @@\n-a\n\\ No newline at end of file\n+b\n\\ No newline at end of file\n");
    // Here start equals end; the line is still taken, so +C alone is staged with b and c as
    // context: old 4, new 5.
    QTest::newRow("empty selection on a line takes the line")
        << replaced << QByteArray("+C") << QByteArray("+C") << false
        << QByteArray("@@ -1,4 +1,5 @@\n a\n b\n c\n+C\n d\n");
}

void TestStagingWorkflow::partialPatch()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    QFETCH(bool, revert);
    QFETCH(QByteArray, patch);
    // start lands just past the line's prefix character: for " a" in the one-hunk body, "\n a" is
    // found at 15, after the 15-character header, so start is 17, the 'a'. end is searched from
    // start - 2 so that from == to finds the same line and yields an empty selection.
    const int start = body.indexOf("\n" + from) + 2;
    const int end = body.indexOf("\n" + to, start - 2) + 2;
    QCOMPARE(StagingWorkflow::buildPartialPatch(body, start, end, revert), patch);
}

void TestStagingWorkflow::bytePosition_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("byte");
    QTest::newRow("ascii") << QByteArray("abc\ndef") << 5 << 5;
    // Six Cyrillic letters of two UTF-8 bytes each plus the newline make 7 characters and 13
    // bytes; two CJK characters of three bytes plus the newline give 3 → 7; the emoji is two
    // characters and four bytes, so 3 → 5.
    QTest::newRow("cyrillic") << QByteArray("Привет\nx") << 7 << 13;
    QTest::newRow("cjk") << QByteArray("世界\nx") << 3 << 7;
    QTest::newRow("emoji counts twice") << QByteArray("🙂\nx") << 3 << 5;
    // Bytes that do not decode count as one character each, so position and byte stay equal.
    QTest::newRow("invalid bytes count once each") << QByteArray("a\xff\xfe\nb") << 4 << 4;
    QTest::newRow("truncated sequence") << QByteArray("\xe4\xb8\nb") << 3 << 3;
    // A position past the text gives the text's full byte length.
    QTest::newRow("past the end") << QByteArray("ab") << 10 << 2;
}

void TestStagingWorkflow::bytePosition()
{
    QFETCH(QByteArray, text);
    QFETCH(int, position);
    QFETCH(int, byte);
    // The cross-check below skips rows with replacement characters or with a position past the
    // decoded text, so the invalid, truncated and past-the-end rows rest on the fixed byte count
    // alone.
    QCOMPARE(StagingWorkflow::bytePosition(text, position), byte);
    // The view's own count agrees wherever the text decodes.
    if (!QString::fromUtf8(text).contains(QChar::ReplacementCharacter) && position <= QString::fromUtf8(text).size())
        QCOMPARE(QString::fromUtf8(text).left(position).toUtf8().size(), byte);
}

void TestStagingWorkflow::batches()
{
    QStringList paths;
    for (int i = 0; i < 5000; ++i)
        paths << QStringLiteral("folder/file number %1.txt").arg(i);
    // 5000 paths of over twenty bytes each cannot fit one 16 KiB batch, so several batches are
    // expected.
    const QList<QStringList> cut = StagingWorkflow::batches(paths, 16 * 1024);
    QStringList joined;
    for (const QStringList &batch : cut) {
        int bytes = 0;
        for (const QString &path : batch)
            bytes += path.toUtf8().size() + 1 + int(sizeof(char *));
        // Each path is charged its UTF-8 size plus one plus a pointer size, and every batch must
        // stay within the limit under that measure.
        QVERIFY(bytes <= 16 * 1024);
        joined += batch;
    }
    // Joining the batches must give back every path once, in the original order.
    QCOMPARE(joined, paths);
    QVERIFY(cut.size() > 1);
    // One path longer than a batch still goes, alone.
    QCOMPARE(StagingWorkflow::batches({QString(100, 'x')}, 10).size(), 1);
}

void TestStagingWorkflow::rangesWithNonAsciiText_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QByteArray>("staged");   // the file in the index afterwards
    QTest::addColumn<QByteArray>("reverted"); // the working file after reverting the range instead

    // Base: five lines; the change replaces two of them and adds three, with Cyrillic, CJK
    // and emoji above and inside the selections, and lines beginning "++" and "--".
    QTest::newRow("two added lines below non-ASCII ones")
        << "+второй 🙂" << "+第三 строка"
        << QByteArray("Заголовок 世界\nвторой 🙂\n第三 строка\nline two\n-- dashes\nline four\nend 🚀\n")
        << QByteArray("Заголовок 世界\nline two\n++ plus\nline four\nend 🚀\n");
    QTest::newRow("a removed and an added line that look like headers")
        << "--- dashes" << "+++ plus"
        << QByteArray("Заголовок 世界\nline two\n++ plus\nline four\nend 🚀\n")
        << QByteArray("Заголовок 世界\nвторой 🙂\n第三 строка\nline two\n-- dashes\nline four\nend 🚀\n");
}

void TestStagingWorkflow::rangesWithNonAsciiText()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QByteArray, staged);
    QFETCH(QByteArray, reverted);
    const QByteArray base = "Заголовок 世界\nline two\n-- dashes\nline four\nend 🚀\n";
    const QByteArray changed = "Заголовок 世界\nвторой 🙂\n第三 строка\nline two\n++ plus\nline four\nend 🚀\n";
    // Each pass uses a fresh repository, so the staging pass and the revert pass start from the
    // same base and changed file.
    for (const bool revert : {false, true}) {
        ScratchRepo repo("ranges");
        repo.commitFile("text.txt", base, "Base");
        repo.write("text.txt", changed);
        QVERIFY(w->open(repo.path()));
        DiffModel *model = state()->workDirDiffModel();
        const int row = rowOf(model, "text.txt");
        QVERIFY(row >= 0);
        // Character offsets in the shown diff; the Cyrillic, CJK and emoji text above the
        // selection makes them differ from byte offsets, which is what this case exercises.
        const QPair<int, int> range = selection(model, row, from, to);
        QVERIFY2(range.first >= 0, model->diffAt(row)->diff().constData());
        // revert is passed as the fifth argument and its negation as the sixth; the revert pass
        // must leave the index empty and change only the working file, and the staging pass must
        // change only the index.
        state()->applyRange(model, row, range.first, range.second, revert, !revert);
        QVERIFY(w->waitIdle());
        // A message box still open after idle means the operation reported an error; its text is
        // printed on failure.
        QVERIFY2(!w->boxOpen(), qPrintable(w->boxMessage()));
        if (revert) {
            QCOMPARE(repo.read("text.txt"), reverted);
            QCOMPARE(repo.git({"diff", "--cached"}), QByteArray());
        } else {
            QCOMPARE(repo.git({"show", ":text.txt"}), staged);
            QCOMPARE(repo.read("text.txt"), changed);
        }
    }
}

void TestStagingWorkflow::workDirListComparesWithTheIndex()
{
    ScratchRepo repo("partly");
    repo.commitFile("p.txt", "1\n2\n3\n", "Base");
    repo.write("p.txt", "1 staged\n2\n3\n");
    repo.git({"add", "p.txt"});
    repo.write("p.txt", "1 staged\n2\n3 unstaged\n");
    QVERIFY(w->open(repo.path()));
    DiffModel *workDir = state()->workDirDiffModel();
    const int row = rowOf(workDir, "p.txt");
    QVERIFY(row >= 0);
    const QByteArray body = workDir->diffAt(row)->diff();
    // The work-dir list diffs the working file against the index, not against HEAD, so the already
    // staged first line must not appear while the unstaged third one does.
    QVERIFY2(!body.contains("+1 staged") && !body.contains("-1\n"), body.constData());
    QVERIFY(body.contains("+3 unstaged"));
    QCOMPARE(theDiffModelFlag(w->diffModel(), "p.txt"), int(FileDiffInterface::PARTLY));

    // A range of the partly staged file stages cleanly, and the lists follow.
    const QPair<int, int> range = selection(workDir, row, "-3", "+3 unstaged");
    // Staging the -3/+3 pair makes the index equal to the working file, so the file leaves the
    // work-dir list and its combined flag turns from PARTLY to CHECKED.
    state()->applyRange(workDir, row, range.first, range.second, false, true);
    QVERIFY(w->waitIdle());
    QVERIFY2(!w->boxOpen(), qPrintable(w->boxMessage()));
    QCOMPARE(repo.git({"show", ":p.txt"}), QByteArray("1 staged\n2\n3 unstaged\n"));
    QTRY_COMPARE(rowOf(workDir, "p.txt"), -1);
    QTRY_COMPARE(theDiffModelFlag(w->diffModel(), "p.txt"), int(FileDiffInterface::CHECKED));
}

void TestStagingWorkflow::stageAndUnstageFiles()
{
    ScratchRepo repo("files");
    repo.commitFile("tracked.txt", "a\n", "Base");
    repo.write("tracked.txt", "b\n");
    repo.write("*.txt", "a star\n"); // must be taken literally, not as a pattern
    repo.write("-dash.txt", "dash\n");
    QVERIFY(w->open(repo.path()));
    DiffModel *workDir = state()->workDirDiffModel();
    DiffModel *staged = state()->stagingDiffModel();

    // The name "*.txt" must reach git as a literal path, so only that file enters the index;
    // "-dash.txt" below must likewise not be read as an option.
    state()->onClickedDiffStageModel(workDir, rowOf(workDir, "*.txt"));
    QVERIFY(w->waitIdle());
    QCOMPARE(repo.git({"diff", "--cached", "--name-only"}), QByteArray("*.txt\n"));
    QTRY_VERIFY(rowOf(staged, "*.txt") >= 0);
    QTRY_COMPARE(rowOf(workDir, "*.txt"), -1);

    state()->onClickedDiffStageModel(workDir, rowOf(workDir, "-dash.txt"));
    // tracked.txt is staged through the checkbox of the combined list rather than the work-dir
    // list; both requests are queued before one wait.
    state()->onClickedDiffChecker(rowOf(w->diffModel(), "tracked.txt"));
    QVERIFY(w->waitIdle());
    QCOMPARE(repo.git({"diff", "--cached", "--name-only"}), QByteArray("*.txt\n-dash.txt\ntracked.txt\n"));
    QTRY_COMPARE(theDiffModelFlag(w->diffModel(), "tracked.txt"), int(FileDiffInterface::CHECKED));

    // Unstaging touches only the index: the flag returns to UNCHECKED and the working file keeps
    // "b\n".
    state()->onClickedDiffUnStageModel(staged, rowOf(staged, "tracked.txt"));
    QVERIFY(w->waitIdle());
    QCOMPARE(repo.git({"diff", "--cached", "--name-only"}), QByteArray("*.txt\n-dash.txt\n"));
    QTRY_COMPARE(theDiffModelFlag(w->diffModel(), "tracked.txt"), int(FileDiffInterface::UNCHECKED));
    QCOMPARE(repo.read("tracked.txt"), QByteArray("b\n"));

    // An index that is not a row is refused with a message, and nothing changes.
    w->guard()->allow(QStringLiteral("trying to access index 99"));
    state()->onClickedDiffStageModel(workDir, 99);
    QTRY_VERIFY(w->boxOpen());
    QCOMPARE(w->boxMessage(), QStringLiteral("Selecting file outside diff failed."));
    QVERIFY(w->closeBox());
}

void TestStagingWorkflow::stageAllAndResetAll()
{
    ScratchRepo repo("all");
    repo.commitFile("one.txt", "1\n", "Base");
    repo.write("one.txt", "one\n");
    repo.write("two words.txt", "2\n");
    repo.write("sub/deep.txt", "3\n");
    QVERIFY(w->open(repo.path()));
    // Stages a modified file, a name with a space and a file in a new subdirectory; git lists the
    // names sorted.
    state()->addAllFiles(state()->workDirDiffModel());
    QVERIFY(w->waitIdle());
    QCOMPARE(repo.git({"diff", "--cached", "--name-only"}), QByteArray("one.txt\nsub/deep.txt\ntwo words.txt\n"));
    QTRY_COMPARE(state()->workDirDiffModel()->rowCount(), 0);
    QTRY_COMPARE(state()->stagingDiffModel()->rowCount(), 3);
    QTRY_COMPARE(w->diffModel()->allChecked(), FileDiffInterface::CHECKED);

    // Resetting empties the index but keeps working content, so all three return to the work-dir
    // list and one.txt still holds "one\n".
    state()->resetAllFiles(state()->stagingDiffModel());
    QVERIFY(w->waitIdle());
    QCOMPARE(repo.git({"diff", "--cached", "--name-only"}), QByteArray());
    QTRY_COMPARE(state()->stagingDiffModel()->rowCount(), 0);
    QTRY_COMPARE(state()->workDirDiffModel()->rowCount(), 3);
    QCOMPARE(repo.read("one.txt"), QByteArray("one\n"));
}

void TestStagingWorkflow::discardOneFile_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("fromIndex");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QByteArray>("status"); // git status --porcelain afterwards
    // Deleting "*.txt" must remove only that file; other.txt, which the name would match as a
    // pattern, survives.
    QTest::newRow("untracked file named like a pattern")
        << "*.txt" << false << "Do you want to delete '*.txt'?"
        << QByteArray(" M changed.txt\nMM staged.txt\n?? other.txt\n");
    QTest::newRow("changed file back to the branch")
        << "changed.txt" << false << "Do you want to discard all local changes to 'changed.txt'?"
        << QByteArray("MM staged.txt\n?? *.txt\n?? other.txt\n");
    // With fromIndex the working file is restored from the index, so the staged s2 stays and only
    // s3 is lost: "MM" becomes "M ".
    QTest::newRow("staged file, only the unstaged part")
        << "staged.txt" << true << "Do you want to discard all local changes to 'staged.txt'?"
        << QByteArray(" M changed.txt\nM  staged.txt\n?? *.txt\n?? other.txt\n");
}

void TestStagingWorkflow::discardOneFile()
{
    QFETCH(QString, path);
    QFETCH(bool, fromIndex);
    QFETCH(QString, question);
    QFETCH(QByteArray, status);
    ScratchRepo repo("discard one");
    repo.commit({{"changed.txt", "c\n"}, {"staged.txt", "s\n"}}, "Base");
    repo.write("changed.txt", "c2\n");
    repo.write("staged.txt", "s2\n");
    repo.git({"add", "staged.txt"});
    repo.write("staged.txt", "s3\n");
    repo.write("*.txt", "star\n");
    repo.write("other.txt", "other\n");
    QVERIFY(w->open(repo.path()));

    // "No" leaves everything.
    const QByteArray before = repo.git({"status", "--porcelain"});
    // The question names the file and differs for an untracked file, which is deleted rather than
    // restored.
    state()->discardChangesSafe(path, fromIndex);
    QTRY_VERIFY(w->boxOpen());
    QCOMPARE(w->boxMessage(), question);
    QVERIFY(w->answer(false));
    QVERIFY(w->waitIdle());
    QCOMPARE(repo.git({"status", "--porcelain"}), before);

    state()->discardChangesSafe(path, fromIndex);
    QTRY_VERIFY(w->boxOpen());
    QVERIFY(w->answer(true));
    QVERIFY(w->waitIdle());
    QCOMPARE(repo.git({"status", "--porcelain"}), status);
    // Only in the staged case is the content checked: the working file must now hold the index's
    // s2.
    if (path == QLatin1String("staged.txt"))
        QCOMPARE(repo.read("staged.txt"), QByteArray("s2\n"));
}

void TestStagingWorkflow::discardAllWithManyUntrackedFiles()
{
    ScratchRepo repo("many");
    // ignored.log is listed in .gitignore, so it is neither counted in the lists nor deleted.
    repo.commit({{"keep.txt", "keep\n"}, {".gitignore", "ignored.log\n"}, {"changed.txt", "old\n"}}, "Base");
    repo.write("ignored.log", "ignored\n");
    repo.write("changed.txt", "new\n");
    const int count = 20000;
    // 20000 files spread over 40 directories (i / 500), each path long and containing spaces.
    for (int i = 0; i < count; ++i) {
        QFile file(repo.file(QStringLiteral("untracked/dir %1/file with a long name number %2.txt").arg(i / 500).arg(i)));
        QDir().mkpath(QFileInfo(file).path());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("x\n");
    }
    // Opening may take up to 900000 ms; the combined list holds every untracked file plus
    // changed.txt.
    QVERIFY(w->open(repo.path(), 900000));
    QCOMPARE(w->diffModel()->rowCount(), count + 1);

    // "." asks for the whole repository, which gets its own question covering both local changes
    // and untracked files.
    state()->discardChangesSafe(QStringLiteral("."), false);
    QTRY_VERIFY(w->boxOpen());
    QCOMPARE(w->boxMessage(), QStringLiteral("Do you want to discard/delete all local changes/untracked files?"));
    QVERIFY(w->answer(true));
    QVERIFY(w->waitIdle(900000));
    QVERIFY2(!w->boxOpen(), qPrintable(w->boxMessage()));

    // Afterwards git sees only the ignored file: untracked files are gone, changed.txt is back to
    // "old\n", and keep.txt and ignored.log keep their content.
    QCOMPARE(repo.git({"status", "--porcelain", "--ignored"}), QByteArray("!! ignored.log\n"));
    // Iterating files only confirms no file is left under untracked; empty directories are not
    // checked.
    QDirIterator left(repo.file("untracked"), QDir::Files, QDirIterator::Subdirectories);
    QVERIFY(!left.hasNext());
    QCOMPARE(repo.read("keep.txt"), QByteArray("keep\n"));
    QCOMPARE(repo.read("changed.txt"), QByteArray("old\n"));
    QCOMPARE(repo.read("ignored.log"), QByteArray("ignored\n"));
}

LORVANE_TEST_MAIN(TestStagingWorkflow)
#include "tst_StagingWorkflow.moc"
