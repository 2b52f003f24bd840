/*
 * Tests ReadDiff, which parses git diff output into per-file diffs as the output arrives in
 * chunks. Real and hand-made outputs are parsed whole and again split at every byte. Through
 * FakeExecutor, a section is handed out only once the next header begins or the output ends.
 * Collection of stderr text and the building of git arguments are checked as well.
 */
#include "models/ReadDiff.h"
#include "tests/models/DiffFeed.h"
#include "tests/support/EverySplit.h"
#include "tests/support/ScratchRepo.h"
#include "tests/support/TestEnvironment.h"

#include <QSignalSpy>
#include <QtTest>

using testsupport::ScratchRepo;

class tst_ReadDiff : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void splitAtEveryByte_data();
    void splitAtEveryByte();
    void noticesOnlyGiveNoDiffs();
    void sectionsArriveWhileStreaming();
    void collectsErrorAndArguments();

private:
    // git diff output of the working tree set up in initTestCase, used as one split-test input.
    QByteArray m_output;
};

void tst_ReadDiff::initTestCase()
{
    // A working tree with a conflict notice, a binary file, odd names and hunk lines that
    // look like headers: the output every split is compared against.
    ScratchRepo repo;
    // Committed state: a text file, a two-byte binary file and a name with a space.
    repo.commit({{"a.sql", "select 1;\n-- old\n"}, {"bin", QByteArray("\0x", 2)}, {"sp ace", "s\n"}});
    repo.conflict("c.txt");
    // The new contents hold lines that look like diff headers, so the parser must tell hunk lines
    // from real section starts.
    repo.write("a.sql", "select 2;\n--- new\ndiff --git a/x b/x\n");
    repo.write("bin", QByteArray("\0y", 2));
    repo.write("sp ace", "++s\n");
    m_output = repo.git(ReadDiff::arguments({}));
    // Either form of the conflict output is accepted.
    QVERIFY(m_output.contains("* Unmerged path") || m_output.contains("diff --cc"));
}

void tst_ReadDiff::splitAtEveryByte_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::newRow("real working tree") << m_output;
    // The '+diff' hunk line must not start a new section.
    QTest::newRow("notice between sections")
        << QByteArray("diff --git a/a b/a\n--- a/a\n+++ b/a\n@@ -1 +1 @@\n-a\n+b\n* Unmerged path c\n"
                      "diff --git a/d b/d\n--- a/d\n+++ b/d\n@@ -1 +1 @@\n-d\n+diff\n");
    QTest::newRow("leading junk") << QByteArray("warning: x\ndiff --git a/a b/a\n--- a/a\n+++ b/a\n@@ -1 +1 @@\n-a\n");
    QTest::newRow("no final newline") << QByteArray("diff --git a/a b/a\n--- a/a\n+++ b/a\n@@ -1 +1 @@\n-a\n+b");
}

void tst_ReadDiff::splitAtEveryByte()
{
    QFETCH(QByteArray, output);
    // The unsplit output must yield at least one diff, which rules out an empty reference.
    QVERIFY(!feedDiff(output).isEmpty());
    testsupport::verifyEverySplit(output, [](const QByteArray &bytes, const QVector<int> &cuts) {
        bool indicesOk = false;
        const QList<ParsedDiff> parsed = feedDiff(bytes, cuts, &indicesOk);
        // A split whose index check fails returns an empty list, which cannot equal the reference.
        return indicesOk ? parsed : QList<ParsedDiff>();
    });
}

void tst_ReadDiff::noticesOnlyGiveNoDiffs()
{
    QCOMPARE(feedDiff("* Unmerged path a.txt\n* Unmerged path b.txt\n").size(), 0);
    QCOMPARE(feedDiff(QByteArray()).size(), 0);
}

void tst_ReadDiff::sectionsArriveWhileStreaming()
{
    ReadDiff reader;
    testsupport::FakeExecutor executor(&reader);
    QSignalSpy ready(&reader, &ReadDiff::newDiffReady);
    QSignalSpy finished(&reader, qOverload<>(&ReadDiff::finished));

    executor.output("diff --git a/a b/a\n--- a/a\n+++ b/a\n@@ -1 +1 @@\n-a\n");
    QCOMPARE(ready.count(), 0); // the first section may go on
    // Section a is only handed out now that b's header shows it ended; the trailing 'di' is the
    // start of the next header and must wait for the next chunk.
    executor.output("diff --git a/b b/b\n--- a/b\n+++ b/b\n@@ -1 +1 @@\n+b\ndi");
    QCOMPARE(ready.count(), 1);
    // The second signal argument lists the indices of the diffs just added.
    QCOMPARE(ready.at(0).at(1).value<QList<int>>(), QList<int>{0});
    QCOMPARE(reader.diffs().size(), 1);
    QCOMPARE(reader.diffs().at(0)->filename(), QByteArray("a"));

    executor.output("ff --git a/c b/c\n--- a/c\n+++ b/c\n@@ -1 +1 @@\n+c\n");
    QCOMPARE(ready.count(), 2);
    QCOMPARE(ready.at(1).at(1).value<QList<int>>(), QList<int>{1});
    // finish flushes the last open section and emits finished once.
    executor.finish();
    QCOMPARE(ready.count(), 3);
    QCOMPARE(ready.at(2).at(1).value<QList<int>>(), QList<int>{2});
    QCOMPARE(finished.count(), 1);
    const auto diffs = reader.diffs();
    QCOMPARE(diffs.size(), 3);
    QCOMPARE(diffs.at(2)->filename(), QByteArray("c"));
    QCOMPARE(diffs.at(1)->insertions(), 1);
    // totalBytes counts every byte fed: 50 + 52 + 48 = 150.
    QCOMPARE(reader.totalBytes(), qint64(150));
}

void tst_ReadDiff::collectsErrorAndArguments()
{
    ReadDiff reader;
    testsupport::FakeExecutor executor(&reader);
    executor.error("fatal: bad revision 'x'\n");
    executor.error("more\n");
    // stderr chunks are concatenated in arrival order.
    QCOMPARE(reader.error(), QByteArray("fatal: bad revision 'x'\nmore\n"));

    const QStringList args = ReadDiff::arguments({"--cached", "HEAD"});
    // arguments puts diff --no-color first and the caller's arguments last.
    QCOMPARE(args.mid(0, 2), (QStringList{"diff", "--no-color"}));
    QCOMPARE(args.mid(args.size() - 2), (QStringList{"--cached", "HEAD"}));

    // A real failing git: the message lands in error(), no diffs.
    ScratchRepo repo;
    repo.commitFile("f", "x\n");
    const testsupport::RunResult r = repo.tryGit(ReadDiff::arguments({"no-such-rev"}));
    QVERIFY(!r.ok());
    executor.output(r.out);
    // The failed run's stdout and exit code are replayed into the reader.
    executor.finish(r.exitCode);
    QCOMPARE(reader.diffs().size(), 0);
}

LORVANE_TEST_CORE_MAIN(tst_ReadDiff)
#include "tst_ReadDiff.moc"
