/*
 * Checks ReadSubmoduleList, which turns the NUL-separated output of git ls-files --stage into a
 * list of submodule paths and an error text. The helper parse feeds bytes through FakeExecutor and
 * flattens the result into one string, so a single comparison covers both the paths and the error.
 * The table rows in parse_data are run twice: once whole by parse, and again by everySplit, which
 * hands the same bytes to verifyEverySplit. realRepository runs real git on a scratch repository
 * with two submodules, and also on a directory that is not a repository, where git's own complaint
 * must reach the error.
 */
#include "git/ReadSubmoduleList.h"

#include "tests/support/EverySplit.h"
#include "tests/support/FakeExecutor.h"
#include "tests/support/ScratchRepo.h"
#include "tests/support/TestEnvironment.h"

#include <QTest>

using testsupport::bytes;
using testsupport::FakeExecutor;

namespace {

// Joins the paths with '|' and then appends ' error=' and the error bytes, so two submodules a and
// b with no error give "a|b error=". The '|' separator is used because the test paths contain
// spaces, tabs and newlines. The cuts are handed to FakeExecutor::run together with the bytes.
QString parse(const QByteArray &bytes, const QVector<int> &cuts = {})
{
    ReadSubmoduleList reader;
    FakeExecutor executor(&reader);
    executor.run(bytes, cuts);
    return reader.submodulePaths().join(QLatin1Char('|')) + QStringLiteral(" error=") + QString::fromUtf8(reader.error());
}

// Forty characters, the width of an object name, so each record has the field layout git writes:
// mode, id, stage, a tab, then the path.
const QByteArray kId = "0123456789012345678901234567890123456789";

} // namespace

class tst_ReadSubmoduleList : public QObject
{
    Q_OBJECT

private slots:
    void arguments();
    void parse_data();
    void parse();
    // Reuses the parse table, so every row is checked again under splitting.
    void everySplit_data() { parse_data(); }
    void everySplit();
    void realRepository();
};

void tst_ReadSubmoduleList::arguments()
{
    // With -z, git ends each record with NUL and leaves paths unquoted, which the rows with
    // newlines and tabs in their paths depend on.
    QCOMPARE(ReadSubmoduleList::arguments(), QStringList({"ls-files", "-z", "--stage"}));
}

void tst_ReadSubmoduleList::parse_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QString>("expected");

    // Empty output is not an error: there are no paths and the error text is empty.
    QTest::newRow("empty output") << QByteArray() << QString(" error=");
    // Regular, executable and symlink modes are all skipped; only mode 160000 entries, git's
    // submodule entries, are listed.
    QTest::newRow("ordinary files are ignored")
        << "100644 " + kId + " 0\ta.txt" + '\0' + "100755 " + kId + " 0\trun.sh" + '\0' + "120000 " + kId + " 0\tlink" + '\0'
        << QString(" error=");
    QTest::newRow("submodule among files")
        << "100644 " + kId + " 0\ta.txt" + '\0' + "160000 " + kId + " 0\tlibs/sub" + '\0' + "100644 " + kId + " 0\tz" + '\0'
        << QString("libs/sub error=");
    // Everything after the tab is kept as it stands, so a space, UTF-8, a newline, a tab and a
    // leading dash all come through unchanged.
    QTest::newRow("odd submodule paths")
        << "160000 " + kId + " 0\twith space/s\xc3\xa9" + '\0' + "160000 " + kId + " 0\tline\nbreak\ttab" + '\0'
               + "160000 " + kId + " 0\t-dash" + '\0'
        << QString::fromUtf8("with space/s\xc3\xa9|line\nbreak\ttab|-dash error=");
    // A conflicted submodule appears at stages 1, 2 and 3 under one path; the single expected
    // 'sub' shows that duplicates are collapsed.
    QTest::newRow("conflicted submodule is listed once")
        << "160000 " + kId + " 1\tsub" + '\0' + "160000 " + kId + " 2\tsub" + '\0' + "160000 " + kId + " 3\tsub" + '\0'
        << QString("sub error=");
    // Empty records, a bare mode and a record with no tab produce neither a path nor an error;
    // only 'last' is listed.
    QTest::newRow("empty records and records without a path")
        << bytes("\0\0160000\0") + "160000 " + kId + " 0" + '\0' + "160000 " + kId + " 0\tlast" + '\0'
        << QString("last error=");
    // Output that ends without the final NUL sets an error and drops the partial record, while the
    // complete record before it is kept.
    QTest::newRow("cut-off last record is not listed")
        << "160000 " + kId + " 0\tsub" + '\0' + "160000 " + kId + " 0\tsub2/inc"
        << QString("sub error=Failed to parse 'git ls-files' output.\n");
    // A mode with one digit too many or too few is not a submodule, even though it starts with the
    // same digits.
    QTest::newRow("mode must match exactly")
        << "1600000 " + kId + " 0\tnot" + '\0' + "16000 " + kId + " 0\tnot" + '\0' << QString(" error=");
}

void tst_ReadSubmoduleList::parse()
{
    QFETCH(QByteArray, output);
    QFETCH(QString, expected);
    QCOMPARE(::parse(output), expected);
}

void tst_ReadSubmoduleList::everySplit()
{
    QFETCH(QByteArray, output);
    // The row's expected string is not used here; the result must simply not depend on where the
    // output is cut.
    testsupport::verifyEverySplit(output, ::parse);
}

void tst_ReadSubmoduleList::realRepository()
{
    // The library repository is added twice, under a plain path and under one with a space and a
    // non-ASCII letter, between two ordinary commits, so the real output mixes files and
    // submodules.
    testsupport::ScratchRepo library(QStringLiteral("library"));
    library.commitFile("lib.c", "int x;\n");
    testsupport::ScratchRepo repo;
    repo.commitFile("a.txt", "a\n");
    repo.submodule(library.path(), QStringLiteral("libs/sub"));
    repo.submodule(library.path(), QString::fromUtf8("with space/s\xc3\xa9"));
    repo.commitFile("zz.txt", "z\n");

    const testsupport::RunResult run = testsupport::runGit(repo.path(), ReadSubmoduleList::arguments());
    QVERIFY(run.ok());
    // ls-files sorts entries by path, so libs/sub comes before the path that starts with 'with'.
    QCOMPARE(::parse(run.out), QString::fromUtf8("libs/sub|with space/s\xc3\xa9 error="));
    testsupport::verifyEverySplit(run.out, ::parse);

    // Not a repository: git's complaint is kept.
    const testsupport::RunResult bad = testsupport::runGit(testsupport::makeTempDir(), ReadSubmoduleList::arguments());
    ReadSubmoduleList reader;
    FakeExecutor executor(&reader);
    // Git's stderr is passed to the executor before its empty stdout; the reader must end with no
    // paths and an error that still contains git's message.
    executor.error(bad.err);
    executor.run(bad.out);
    QVERIFY(reader.submodulePaths().isEmpty());
    QVERIFY(reader.error().contains("not a git repository"));
}

LORVANE_TEST_CORE_MAIN(tst_ReadSubmoduleList)
#include "tst_ReadSubmoduleList.moc"
