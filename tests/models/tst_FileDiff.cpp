/*
 * Tests how a single file's section of git diff output becomes a FileDiff, and how an untracked
 * file becomes a FileDiffUnknown. The FileDiff checks cover the file name, insertion and deletion
 * counts, submodule flag, header, hunk text and HTML rendering. Each slot with a matching _data
 * slot runs once per row, reading its columns with QFETCH and comparing against them with QTEST.
 * The realGitOutput cases build a scratch repository with awkward names and changes, run the real
 * git command from ReadDiff::arguments and check the parsed sections against git's own --numstat
 * counts. The FileDiffUnknown cases write files to a temporary directory to test rendering, size
 * bounding and reading at display time.
 */
#include "models/FileDiff.h"
#include "models/FileDiffUnknown.h"
#include "models/ReadDiff.h"
#include "tests/models/DiffFeed.h"
#include "tests/support/ScratchRepo.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WarningGuard.h"

#include <QFile>
#include <QtTest>

using testsupport::ScratchRepo;

class tst_FileDiff : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs each slot once per row added by the slot of the same name ending in _data;
    // untrackedHugeFileIsBounded and untrackedFileIsReadWhenShown have no data slot and run once.
    void parsesSection_data();
    void parsesSection();
    void rendersHtml_data();
    void rendersHtml();
    void realGitOutput_data();
    void realGitOutput();
    void userDiffConfigDoesNotChangeNames_data();
    void userDiffConfigDoesNotChangeNames();
    void untrackedFile_data();
    void untrackedFile();
    void untrackedHugeFileIsBounded();
    void untrackedFileIsReadWhenShown();
};

void tst_FileDiff::parsesSection_data()
{
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QByteArray>("filename");
    QTest::addColumn<int>("insertions");
    QTest::addColumn<int>("deletions");
    QTest::addColumn<bool>("submodule");
    // The diff column is the section minus its diff --git, index, --- and +++ lines; mode, rename,
    // copy and similarity lines stay, as the new file and rename rows show.
    QTest::addColumn<QByteArray>("diff");

    // A plain modified-file header, reused by the first three rows and the last, so those rows
    // differ only in their hunks.
    const QByteArray hdr = "diff --git a/c.c b/c.c\nindex 1111111..2222222 100644\n--- a/c.c\n+++ b/c.c\n";
    // Inside a hunk the first character decides the kind, so "+++i;" is one added line reading
    // "++i;" and not a new-file header; the expected counts are 1 and 0.
    QTest::newRow("added line starting with ++")
        << hdr + "@@ -1 +1,2 @@\n x\n+++i;\n" << QByteArray("c.c") << 1 << 0 << false
        << QByteArray("@@ -1 +1,2 @@\n x\n+++i;\n");
    QTest::newRow("removed line that reads like an old-file header")
        << hdr + "@@ -1,2 +1 @@\n--- a/x\n y\n" << QByteArray("c.c") << 0 << 1 << false
        << QByteArray("@@ -1,2 +1 @@\n--- a/x\n y\n");
    // The second hunk's "-diff" and "+index 1 160000" must stay hunk lines, not a new section or a
    // gitlink mode, so submodule stays false and the counts are 2 and 2.
    QTest::newRow("removed SQL comment and added ++ in a second hunk")
        << hdr + "@@ -1,2 +1,2 @@\n--- comment\n+++ b/other\n@@ -9 +9 @@\n-diff\n+index 1 160000\n"
        << QByteArray("c.c") << 2 << 2 << false
        << QByteArray("@@ -1,2 +1,2 @@\n--- comment\n+++ b/other\n@@ -9 +9 @@\n-diff\n+index 1 160000\n");
    // The old side is /dev/null, so the name comes from the b/ side.
    QTest::newRow("new file")
        << QByteArray("diff --git a/n.txt b/n.txt\nnew file mode 100644\nindex 0000000..1111111\n--- /dev/null\n"
                      "+++ b/n.txt\n@@ -0,0 +1 @@\n+n\n")
        << QByteArray("n.txt") << 1 << 0 << false << QByteArray("new file mode 100644\n@@ -0,0 +1 @@\n+n\n");
    // Here the new side is /dev/null, so the name comes from the a/ side.
    QTest::newRow("deleted file")
        << QByteArray("diff --git a/d.txt b/d.txt\ndeleted file mode 100644\nindex 1111111..0000000\n--- a/d.txt\n"
                      "+++ /dev/null\n@@ -1 +0,0 @@\n-d\n")
        << QByteArray("d.txt") << 0 << 1 << false << QByteArray("deleted file mode 100644\n@@ -1 +0,0 @@\n-d\n");
    QTest::newRow("rename with changes takes the new name")
        << QByteArray("diff --git a/old.txt b/new.txt\nsimilarity index 80%\nrename from old.txt\nrename to new.txt\n"
                      "index 1111111..2222222 100644\n--- a/old.txt\n+++ b/new.txt\n@@ -1 +1 @@\n-a\n+b\n")
        << QByteArray("new.txt") << 1 << 1 << false
        << QByteArray("similarity index 80%\nrename from old.txt\nrename to new.txt\n@@ -1 +1 @@\n-a\n+b\n");
    // With no --- or +++ lines and spaces in both names, the diff --git line splits ambiguously;
    // "rename to" gives the expected name "c d.txt".
    QTest::newRow("pure rename has a name")
        << QByteArray("diff --git a/a b.txt b/c d.txt\nsimilarity index 100%\nrename from a b.txt\nrename to c d.txt\n")
        << QByteArray("c d.txt") << 0 << 0 << false
        << QByteArray("similarity index 100%\nrename from a b.txt\nrename to c d.txt\n");
    // Quoted names use C-style escapes; the expected name has the escaped quote turned back into a
    // plain quote.
    QTest::newRow("quoted pure copy")
        << QByteArray("diff --git \"a/x\\ty\" \"b/we\\\"ird\"\nsimilarity index 100%\ncopy from \"x\\ty\"\n"
                      "copy to \"we\\\"ird\"\n")
        << QByteArray("we\"ird") << 0 << 0 << false
        << QByteArray("similarity index 100%\ncopy from \"x\\ty\"\ncopy to \"we\\\"ird\"\n");
    // git adds a tab after names containing a space on the --- and +++ lines; the expected name
    // has no tab.
    QTest::newRow("space in name: git appends a tab to the side lines")
        << QByteArray("diff --git a/a b.txt b/a b.txt\nindex 1..2 100644\n--- a/a b.txt\t\n+++ b/a b.txt\t\n"
                      "@@ -1 +1 @@\n-x\n+y\n")
        << QByteArray("a b.txt") << 1 << 1 << false << QByteArray("@@ -1 +1 @@\n-x\n+y\n");
    QTest::newRow("deleted file with a space keeps the name without tab")
        << QByteArray("diff --git a/a b b/a b\ndeleted file mode 100644\nindex 1..0\n--- a/a b\t\n+++ /dev/null\n"
                      "@@ -1 +0,0 @@\n-x\n")
        << QByteArray("a b") << 0 << 1 << false << QByteArray("deleted file mode 100644\n@@ -1 +0,0 @@\n-x\n");
    QTest::newRow("quoted name with a quote")
        << QByteArray("diff --git \"a/q\\\"uote\" \"b/q\\\"uote\"\nindex 1..2 100644\n--- \"a/q\\\"uote\"\n"
                      "+++ \"b/q\\\"uote\"\n@@ -1 +1 @@\n-x\n+y\n")
        << QByteArray("q\"uote") << 1 << 1 << false << QByteArray("@@ -1 +1 @@\n-x\n+y\n");
    // The \n escape must decode to a real newline byte inside the name.
    QTest::newRow("quoted name with a newline")
        << QByteArray("diff --git \"a/new\\nline\" \"b/new\\nline\"\nindex 1..2 100644\n--- \"a/new\\nline\"\n"
                      "+++ \"b/new\\nline\"\n@@ -1 +1 @@\n-x\n+y\n")
        << QByteArray("new\nline") << 1 << 1 << false << QByteArray("@@ -1 +1 @@\n-x\n+y\n");
    // Octal escapes become the raw bytes given in the expected name column, not text.
    QTest::newRow("non-ASCII name in octal escapes")
        << QByteArray("diff --git \"a/\\303\\244.txt\" \"b/\\303\\244.txt\"\nindex 1..2 100644\n"
                      "--- \"a/\\303\\244.txt\"\n+++ \"b/\\303\\244.txt\"\n@@ -1 +1 @@\n-x\n+y\n")
        << QByteArray("\xc3\xa4.txt") << 1 << 1 << false << QByteArray("@@ -1 +1 @@\n-x\n+y\n");
    QTest::newRow("leading dash name")
        << QByteArray("diff --git a/-rf b/-rf\nindex 1..2 100644\n--- a/-rf\n+++ b/-rf\n@@ -1 +1 @@\n-x\n+y\n")
        << QByteArray("-rf") << 1 << 1 << false << QByteArray("@@ -1 +1 @@\n-x\n+y\n");
    // Mode 160000 on the index line marks a submodule even though the hunk looks like a normal
    // text change.
    QTest::newRow("gitlink")
        << QByteArray("diff --git a/sub b/sub\nindex 1111111..2222222 160000\n--- a/sub\n+++ b/sub\n@@ -1 +1 @@\n"
                      "-Subproject commit 1111111\n+Subproject commit 2222222\n")
        << QByteArray("sub") << 1 << 1 << true
        << QByteArray("@@ -1 +1 @@\n-Subproject commit 1111111\n+Subproject commit 2222222\n");
    // For an added gitlink the 160000 mode appears only on the new file mode line.
    QTest::newRow("added gitlink")
        << QByteArray("diff --git a/lib b/lib\nnew file mode 160000\nindex 0000000..2222222\n--- /dev/null\n"
                      "+++ b/lib\n@@ -0,0 +1 @@\n+Subproject commit 2222222\n")
        << QByteArray("lib") << 1 << 0 << true
        << QByteArray("new file mode 160000\n@@ -0,0 +1 @@\n+Subproject commit 2222222\n");
    // A combined diff names the file once, without a/ or b/ prefixes, and uses @@@ hunks with two
    // prefix columns; only "++<<<<<<< HEAD" is expected to count, as one insertion.
    QTest::newRow("combined diff of an unmerged path")
        << QByteArray("diff --cc conflict.txt\nindex 1111111,2222222..0000000\n--- a/conflict.txt\n"
                      "+++ b/conflict.txt\n@@@ -1,1 -1,1 +1,5 @@@\n++<<<<<<< HEAD\n + ours\n")
        << QByteArray("conflict.txt") << 1 << 0 << false
        << QByteArray("@@@ -1,1 -1,1 +1,5 @@@\n++<<<<<<< HEAD\n + ours\n");
    // A binary change has no hunk; its "Binary files" line is the whole diff and both counts are
    // 0.
    QTest::newRow("binary")
        << QByteArray("diff --git a/b.bin b/b.bin\nindex 1..2 100644\nBinary files a/b.bin and b/b.bin differ\n")
        << QByteArray("b.bin") << 0 << 0 << false << QByteArray("Binary files a/b.bin and b/b.bin differ\n");
    // The section's last line lacks a newline; the expected diff text ends with one added.
    QTest::newRow("no final line feed")
        << hdr + "@@ -1 +1 @@\n-x\n+y" << QByteArray("c.c") << 1 << 1 << false << QByteArray("@@ -1 +1 @@\n-x\n+y\n");
}

void tst_FileDiff::parsesSection()
{
    QFETCH(QByteArray, section);
    // Any Qt warning raised while parsing is caught here and fails the test at the final
    // comparison.
    testsupport::WarningGuard guard;
    FileDiff diff(section);
    QTEST(diff.filename(), "filename");
    QTEST(diff.insertions(), "insertions");
    QTEST(diff.deletions(), "deletions");
    QTEST(diff.isSubmodule(), "submodule");
    QTEST(diff.diff(), "diff");
    // The header keeps only the file lines before the first hunk.
    QVERIFY(diff.header().startsWith("diff "));
    QVERIFY(!diff.header().contains("@@"));
    // A freshly parsed diff is expected to be unchecked and closed.
    QCOMPARE(diff.checked(), FileDiffInterface::UNCHECKED);
    QVERIFY(!diff.open());
    QCOMPARE(guard.warnings(), QStringList());
}

void tst_FileDiff::rendersHtml_data()
{
    QTest::addColumn<QByteArray>("hunks");
    QTest::addColumn<QByteArray>("html");

    // Consecutive lines of one kind share a single font element: the three added lines sit in one
    // green run, then context, then removed.
    QTest::newRow("a colour per run of one kind")
        << QByteArray("@@ -1 +1,3 @@\n+a\n+b\n+c\n x\n-y\n")
        << QByteArray("<pre><font color=\"#aaaaff\">@@ -1 +1,3 @@\n</font><font color=\"#80ff80\">+a\n+b\n+c\n"
                      "</font><font color=\"#bfbfbf\"> x\n</font><font color=\"#ff8080\">-y\n</font></pre>");
    // Angle brackets, quotes and ampersands are escaped, so an existing "&amp;" becomes
    // "&amp;amp;".
    QTest::newRow("escaping")
        << QByteArray("@@ -1 +1 @@\n+<a href=\"x\">&amp;</a>\n")
        << QByteArray("<pre><font color=\"#aaaaff\">@@ -1 +1 @@\n</font><font color=\"#80ff80\">"
                      "+&lt;a href=&quot;x&quot;&gt;&amp;amp;&lt;/a&gt;\n</font></pre>");
    QTest::newRow("other lines")
        << QByteArray("@@ -1 +1 @@\n-x\n\\ No newline at end of file\n")
        << QByteArray("<pre><font color=\"#aaaaff\">@@ -1 +1 @@\n</font><font color=\"#ff8080\">-x\n</font>"
                      "<font color=\"#ff80ff\">\\ No newline at end of file\n</font></pre>");
    // Valid UTF-8 passes through unchanged; the lone 0xff byte and the truncated lead byte before
    // the newline each become the UTF-8 replacement character.
    QTest::newRow("UTF-8 kept, invalid bytes replaced")
        << QByteArray("@@ -1 +1 @@\n+\xc3\xa4<\n-\xff<\xc3\n")
        << QByteArray("<pre><font color=\"#aaaaff\">@@ -1 +1 @@\n</font><font color=\"#80ff80\">+\xc3\xa4&lt;\n"
                      "</font><font color=\"#ff8080\">-\xef\xbf\xbd&lt;\xef\xbf\xbd\n</font></pre>");
}

void tst_FileDiff::rendersHtml()
{
    QFETCH(QByteArray, hunks);
    // The minimal header has no index line; the expected HTML covers only the hunks, never the
    // header.
    FileDiff diff("diff --git a/f b/f\n--- a/f\n+++ b/f\n" + hunks);
    QTEST(diff.html(), "html");
}

namespace {

// One file's counts as `git diff --numstat -z` reports them; binary files count 0.
QMap<QByteArray, QPair<int, int>> numstat(const ScratchRepo &repo, const QStringList &args)
{
    QMap<QByteArray, QPair<int, int>> result;
    // With -z git separates records with NUL bytes and writes paths unquoted, so names with quotes
    // or newlines match the parsed raw names.
    const QList<QByteArray> fields = repo.git(QStringList{"diff", "--numstat", "-z"} + args).split('\0');
    // The bound stops before the empty field left after the final NUL.
    for (int i = 0; i + 1 < fields.size(); ++i) {
        const QList<QByteArray> counts = fields[i].split('\t');
        if (counts.size() < 3)
            continue;
        QByteArray path = counts[2];
        if (path.isEmpty()) { // rename or copy: old and new name follow
            // The old name is at i+1 and the new name at i+2; adding 2 here and 1 in the loop step
            // moves past both.
            path = fields.value(i + 2);
            i += 2;
        }
        // Binary files report "-" for both counts, and toInt yields 0 for it.
        result.insert(path, {counts[0].toInt(), counts[1].toInt()});
    }
    return result;
}

} // namespace

void tst_FileDiff::realGitOutput_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("working tree") << QStringList();
    QTest::newRow("staged") << QStringList{"--cached"};
    // Passing -C twice makes git also look for copies among unchanged files, so the staged copy of
    // copy-source.txt shows as a copy.
    QTest::newRow("renames and copies") << QStringList{"-C", "-C", "--cached"};
}

void tst_FileDiff::realGitOutput()
{
    QFETCH(QStringList, args);
    ScratchRepo repo;
    // Names with a space, a quote, a newline, non-ASCII bytes and a leading dash, plus a binary
    // file, exercise every quoting path in real output.
    repo.commit({{"a b.txt", "x\n"},
                 {"q\"uote", "y\n"},
                 {"new\nline", "z\n"},
                 {QString::fromUtf8("\xc3\xa4.txt"), "\xc3\xa4\n"},
                 {"-rf", "dash\n"},
                 {"keep.txt", "1\n2\n3\n4\n5\n6\n7\n8\n"},
                 {"copy-source.txt", "alpha\nbeta\ngamma\ndelta\nepsilon\n"},
                 {"bin.dat", QByteArray("\0\1\2\3", 4)}});
    repo.write("a b.txt", "x\n++i;\n");
    // These contents put lines that look like --- and +++ headers inside hunks.
    repo.write("q\"uote", "-- a/x\n--- b/y\ny\n");
    repo.write("new\nline", "z2\n");
    repo.write(QString::fromUtf8("\xc3\xa4.txt"), "\xc3\xa4\xc3\xa4\n");
    repo.write("-rf", "+++ b/evil\n");
    repo.write("bin.dat", QByteArray("\0\1\2\4", 4));
    repo.git({"add", "-A"});
    repo.git({"mv", "keep.txt", "moved keep.txt"});
    repo.write("copy of source.txt", "alpha\nbeta\ngamma\ndelta\nepsilon\n");
    repo.git({"add", "copy of source.txt"});
    // This change comes after staging, so the working-tree and staged rows see different versions
    // of "a b.txt".
    repo.write("a b.txt", "x\n++i;\n--j;\n");

    const QByteArray output = repo.git(ReadDiff::arguments(args));
    QVERIFY(!output.isEmpty());
    const QMap<QByteArray, QPair<int, int>> expected = numstat(repo, args);
    const QList<ParsedDiff> parsed = feedDiff(output);
    // Each changed file must give exactly one parsed section; comparing maps afterwards ignores
    // the order of the sections.
    QCOMPARE(parsed.size(), expected.size());
    QMap<QByteArray, QPair<int, int>> actual;
    for (const ParsedDiff &d : parsed)
        actual.insert(d.filename, {d.insertions, d.deletions});
    QCOMPARE(actual, expected);
}

void tst_FileDiff::userDiffConfigDoesNotChangeNames_data()
{
    QTest::addColumn<QStringList>("config");
    // Each setting changes git's default diff output: noprefix drops the a/ and b/ prefixes,
    // mnemonicPrefix replaces them, and diff.external hands the diff to another command.
    QTest::newRow("noprefix") << QStringList{"diff.noprefix", "true"};
    QTest::newRow("mnemonic prefix") << QStringList{"diff.mnemonicPrefix", "true"};
    QTest::newRow("external diff") << QStringList{"diff.external", "false"};
}

void tst_FileDiff::userDiffConfigDoesNotChangeNames()
{
    QFETCH(QStringList, config);
    ScratchRepo repo;
    repo.commitFile("dir/file name.txt", "a\n");
    repo.write("dir/file name.txt", "b\n");
    repo.git(QStringList{"config"} + config);
    // The name and count must come out unchanged despite the repository configuration.
    const QList<ParsedDiff> parsed = feedDiff(repo.git(ReadDiff::arguments({})));
    QCOMPARE(parsed.size(), 1);
    QCOMPARE(parsed[0].filename, QByteArray("dir/file name.txt"));
    QCOMPARE(parsed[0].insertions, 1);
}

void tst_FileDiff::untrackedFile_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("html");
    QTest::addColumn<int>("insertions");

    // Every line of the new file shows as added and escaped under a "New file" heading, and its
    // two lines count as two insertions.
    QTest::newRow("text") << QByteArray("new file.txt") << QByteArray("a<b\nc\n")
                          << QByteArray("<font color=\"#aaaaff\">New file</font></br><pre><font color=\"#80ff80\">"
                                        "a&lt;b\nc\n</font></pre>")
                          << 2;
    // Content with NUL bytes is expected to show only a binary-data heading and count no lines.
    QTest::newRow("binary") << QByteArray("blob.bin") << QByteArray("\0\1\2\3PNG", 7)
                            << QByteArray("<font color=\"#aaaaff\">New file (binary data)</font></br>") << 0;
    // The name bytes are not valid UTF-8; QFile::decodeName turns them into the path used to write
    // the file.
    QTest::newRow("non-UTF-8 name") << QByteArray("caf\xe9.txt") << QByteArray("x\n")
                                    << QByteArray("<font color=\"#aaaaff\">New file</font></br><pre><font "
                                                  "color=\"#80ff80\">x\n</font></pre>")
                                    << 1;
    // Empty content means the file is never written, so reading fails; the expected HTML carries
    // the error and no lines count.
    QTest::newRow("missing") << QByteArray("gone.txt") << QByteArray()
                             << QByteArray("<pre><font color=\"#ff80ff\">Error reading from file 'gone.txt'</font></pre>")
                             << 0;
}

void tst_FileDiff::untrackedFile()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, content);
    const QString dir = testsupport::makeTempDir() + QLatin1Char('/');
    if (!content.isEmpty()) {
        QFile file(dir + QFile::decodeName(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    testsupport::WarningGuard guard;
    // The missing-file row emits this warning, so it is allowed while any other warning is still
    // caught.
    guard.allow(QStringLiteral("Error reading from file"));
    // The directory ends in a slash, and the name is passed as raw bytes, not decoded text.
    FileDiffUnknown diff(dir, name);
    QCOMPARE(diff.filename(), name);
    QTEST(diff.html(), "html");
    QTEST(diff.insertions(), "insertions");
    QCOMPARE(diff.deletions(), 0);
    QVERIFY(diff.header().isEmpty() && diff.diff().isEmpty());
    // Untracked files cannot conflict, so setting a conflict is expected to have no effect.
    diff.setConflict(true);
    QVERIFY(!diff.conflict());
    QVERIFY(!diff.isSubmodule());
}

void tst_FileDiff::untrackedHugeFileIsBounded()
{
    const QString dir = testsupport::makeTempDir() + QLatin1Char('/');
    QFile file(dir + QStringLiteral("huge.log"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // 3 MiB of lines with a multi-byte character straddling the cut.
    QByteArray line(1023, 'x');
    line[1022] = '\n';
    QByteArray block;
    for (int i = 0; i < 1024; ++i)
        block += line + "\xc3\xa4";
    for (int i = 0; i < 3; ++i)
        file.write(block);
    file.close();

    FileDiffUnknown diff(dir, "huge.log");
    // The rendered HTML must stay below the limit plus 4096 bytes but exceed half the limit, so it
    // is truncated but not empty.
    QVERIFY(diff.html().size() < FileDiffUnknown::renderLimit + 4096);
    QVERIFY(diff.html().size() > FileDiffUnknown::renderLimit / 2);
    QVERIFY(diff.html().contains("only the first"));
    QVERIFY(!diff.html().contains("\xef\xbf\xbd")); // the cut does not split a character
    // Only about a third of the 3072 lines, between 1000 and 1100, may be counted, so insertions
    // reflect the truncated part.
    QVERIFY(diff.insertions() > 1000 && diff.insertions() < 1100);
}

void tst_FileDiff::untrackedFileIsReadWhenShown()
{
    const QString dir = testsupport::makeTempDir() + QLatin1Char('/');
    // Listed before it can be read: a load neither reads nor renders it.
    FileDiffUnknown diff(dir, "later.txt");
    // Constructing the object before the file exists must not read it, so nothing is measured yet.
    QVERIFY(!diff.measured());
    QFile file(dir + QStringLiteral("later.txt"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("one\ntwo\n");
    file.close();
    // Asking for the HTML reads the file now, after it was written, and counts its two lines.
    QVERIFY(diff.html().contains("one\ntwo"));
    QCOMPARE(diff.insertions(), 2);
    QVERIFY(diff.measured());
    // Nothing rendered is kept: the next view shows the file as it is then.
    QVERIFY(file.open(QIODevice::Append));
    file.write("three\n");
    file.close();
    // The appended line appears, so each html call rereads the file.
    QVERIFY(diff.html().contains("three"));
}

LORVANE_TEST_CORE_MAIN(tst_FileDiff)
#include "tst_FileDiff.moc"
