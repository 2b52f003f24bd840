/*
 * Tests ReadRefs, which reads the lines of git for-each-ref into a list of references supplied by
 * the caller. The tests cover the fixed format string, the date parser, hand-made lines (including
 * malformed and cut-off ones), the same bytes at every chunk split, and a real repository with
 * branches, remotes, tags, a stash and tags without dates. parse() runs a fresh ReadRefs through
 * FakeExecutor into a local list, requires finished() exactly once, and dumps each reference as
 * one line followed by the error text.
 */
#include "git/ReadRefs.h"

#include "tests/support/EverySplit.h"
#include "tests/support/FakeExecutor.h"
#include "tests/support/ScratchRepo.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WarningGuard.h"

#include <QTest>

using testsupport::FakeExecutor;

namespace {

QByteArray typeName(int type)
{
    // Any type other than the three named ones prints as "Other".
    switch (type) {
    case ReadRefs::RefLocalBranch:
        return "Local";
    case ReadRefs::RefRemoteBranch:
        return "Remote";
    case ReadRefs::RefTag:
        return "Tag";
    default:
        return "Other";
    }
}

QByteArray dateText(const QDateTime &date)
{
    // Qt::ISODate writes a UTC date with "Z", e.g. "+0000" input gives "2024-01-31T23:59:00Z".
    return date.isValid() ? date.toString(Qt::ISODate).toUtf8() : QByteArray("invalid");
}

// One line per reference: "Type name=... full=... date id", then the error text.
QByteArray dump(const QList<ReadRefs::Ref> &refs, const QByteArray &error)
{
    QByteArray out;
    for (const ReadRefs::Ref &r : refs)
        out += typeName(r.type) + " name=" + r.name + " full=" + r.fullName + ' ' + dateText(r.date) + ' ' + r.id + '\n';
    return out + "error=" + error;
}

QByteArray parse(const QByteArray &bytes, const QVector<int> &cuts = {})
{
    QList<ReadRefs::Ref> refs;
    ReadRefs reader(&refs);
    FakeExecutor executor(&reader);
    int finishedCount = 0;
    QObject::connect(&reader, qOverload<>(&ReadRefs::finished), [&] { ++finishedCount; });
    executor.run(bytes, cuts);
    // Anything but one finished() replaces the dump with the count, so the comparison fails and
    // shows it.
    return finishedCount == 1 ? dump(refs, reader.error()) : QByteArray("finished() emitted ") + QByteArray::number(finishedCount);
}

const QByteArray A(40, 'a');
const QByteArray B(40, 'b');
// Appended once per line that fails to parse, so several bad lines give several copies.
const QByteArray kFailed = "Failed to parse 'git for-each-ref' output.\n";

} // namespace

class tst_ReadRefs : public QObject
{
    Q_OBJECT

private slots:
    void arguments();
    void parseDate_data();
    void parseDate();
    void parse_data();
    void parse();
    void everySplit_data() { parse_data(); }
    void everySplit();
    void realRepository();
};

void tst_ReadRefs::arguments()
{
    // Tagger date and committer date sit side by side with no separator; git prints whichever
    // applies to the object and leaves the other empty. An object with neither leaves two spaces
    // in a row, as the treetag row shows.
    QCOMPARE(ReadRefs::arguments(),
             QStringList({"for-each-ref",
                          "--format=%(objectname) %(taggerdate:iso8601)%(committerdate:iso8601) %(objecttype) %(refname)"}));
}

void tst_ReadRefs::parseDate_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("expected");
    // Only "yyyy-MM-dd HH:mm:ss" followed by a space and a ±hhmm zone is accepted; the zone is
    // kept as the date's offset.
    QTest::newRow("UTC") << QByteArray("2024-01-31 23:59:00 +0000") << QByteArray("2024-01-31T23:59:00Z");
    QTest::newRow("-0530") << QByteArray("2024-01-31 23:59:00 -0530") << QByteArray("2024-01-31T23:59:00-05:30");
    // 2024 is a leap year, so February 29 is valid, and a +1400 zone is accepted.
    QTest::newRow("+1400") << QByteArray("2024-02-29 00:00:01 +1400") << QByteArray("2024-02-29T00:00:01+14:00");
    QTest::newRow("empty") << QByteArray() << QByteArray("invalid");
    QTest::newRow("no zone") << QByteArray("2024-01-31 23:59:00") << QByteArray("invalid");
    QTest::newRow("T separator") << QByteArray("2024-01-31T23:59:00 +0000") << QByteArray("invalid");
    QTest::newRow("month 13") << QByteArray("2024-13-01 00:00:00 +0000") << QByteArray("invalid");
    // 2023 is not a leap year; this row and month 13, hour 24 and a letter in the month all give
    // an invalid date instead of one that rolls over.
    QTest::newRow("February 30") << QByteArray("2023-02-30 00:00:00 +0000") << QByteArray("invalid");
    QTest::newRow("hour 24") << QByteArray("2024-01-01 24:00:00 +0000") << QByteArray("invalid");
    QTest::newRow("letters") << QByteArray("2024-0a-01 00:00:00 +0000") << QByteArray("invalid");
}

void tst_ReadRefs::parseDate()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, expected);
    QCOMPARE(dateText(ReadRefs::parseDate(text.constData(), text.constData() + text.size())), expected);
}

void tst_ReadRefs::parse_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QByteArray>("expected");
    // The date includes the spaces that separate it from the id and the object type.
    const QByteArray date = " 2024-01-31 23:59:00 -0530 ";
    const QByteArray dateRead = " 2024-01-31T23:59:00-05:30 ";

    QTest::newRow("empty output") << QByteArray() << QByteArray("error=");
    // The short name drops "refs/heads/" but keeps any further slashes.
    QTest::newRow("branches") << A + date + "commit refs/heads/main\n" + B + date + "commit refs/heads/feature/x\n"
                              << "Local name=main full=refs/heads/main" + dateRead + A + "\n" + "Local name=feature/x full=refs/heads/feature/x"
                                     + dateRead + B + "\nerror=";
    // Remote names keep the remote's part, and a dot in the remote name does not split it.
    QTest::newRow("remote branches, HEAD and a dotted remote")
        << A + date + "commit refs/remotes/origin/HEAD\n" + A + date + "commit refs/remotes/my.remote/main\n"
        << "Remote name=origin/HEAD full=refs/remotes/origin/HEAD" + dateRead + A + "\n"
               + "Remote name=my.remote/main full=refs/remotes/my.remote/main" + dateRead + A + "\nerror=";
    // Type depends on the object: an annotated tag points at a tag object and is a Tag, while a
    // lightweight tag points at a commit and counts as Other, with an empty short name.
    QTest::newRow("annotated and lightweight tags")
        << B + date + "tag refs/tags/v1.0\n" + A + date + "commit refs/tags/light\n"
        << "Tag name=v1.0 full=refs/tags/v1.0" + dateRead + B + "\n" + "Other name= full=refs/tags/light" + dateRead + A
               + "\nerror=";
    QTest::newRow("stash and notes") << A + date + "commit refs/stash\n" + A + date + "commit refs/notes/commits\n"
                                     << "Other name= full=refs/stash" + dateRead + A + "\n" + "Other name= full=refs/notes/commits"
                                            + dateRead + A + "\nerror=";
    // A tag object counts as a Tag only under refs/tags; elsewhere it is Other, even under
    // refs/heads.
    QTest::newRow("a tag outside refs/tags and a branch pointing at a tag")
        << B + date + "tag refs/heads/odd\n" + B + date + "tag refs/other/t\n"
        << "Other name= full=refs/heads/odd" + dateRead + B + "\n" + "Other name= full=refs/other/t" + dateRead + B
               + "\nerror=";
    // A tree, or a tag without a tagger, has no date. The empty field leaves two spaces, and the
    // line still parses with an invalid date and does not upset the lines after it.
    QTest::newRow("objects without date keep the next lines in step")
        << A + "  tree refs/tags/treetag\n" + B + "  tag refs/tags/notagger\n" + A + date + "commit refs/heads/main\n"
        << "Other name= full=refs/tags/treetag invalid " + A + "\n" + "Tag name=notagger full=refs/tags/notagger invalid "
               + B + "\n" + "Local name=main full=refs/heads/main" + dateRead + A + "\nerror=";
    // An unreadable date does not reject the line: the reference is listed with an invalid date
    // and no error.
    QTest::newRow("unparsable date still lists the reference")
        << A + " 2024-99-31 23:59:00 -0530 commit refs/heads/main\n"
        << "Local name=main full=refs/heads/main invalid " + A + "\nerror=";
    // Everything after the type up to the newline is the name, including spaces and non-UTF-8
    // bytes.
    QTest::newRow("name with a space and non-UTF-8 bytes")
        << A + date + "commit refs/heads/we ird\xff\n" << "Local name=we ird\xff full=refs/heads/we ird\xff" + dateRead + A + "\nerror=";
    // Three failures: a line without fields, a line with no refname after the type, and an empty
    // line. Each adds kFailed, and parsing goes on to the valid line.
    QTest::newRow("garbage lines are skipped with an error")
        << "garbage\n" + A + date + "commit\n\n" + A + date + "commit refs/heads/main\n"
        << "Local name=main full=refs/heads/main" + dateRead + A + "\nerror=" + kFailed + kFailed + kFailed;
    // A last line without a newline is not listed and counts as a failure.
    QTest::newRow("cut-off last line is not listed")
        << A + date + "commit refs/heads/main\n" + A + date + "commit refs/heads/ma"
        << "Local name=main full=refs/heads/main" + dateRead + A + "\nerror=" + kFailed;
}

void tst_ReadRefs::parse()
{
    QFETCH(QByteArray, output);
    QFETCH(QByteArray, expected);
    testsupport::WarningGuard guard;
    QCOMPARE(::parse(output), expected);
    // A warning must be logged exactly when the error text ends with kFailed.
    QCOMPARE(guard.warnings().isEmpty(), !expected.endsWith(kFailed));
}

void tst_ReadRefs::everySplit()
{
    QFETCH(QByteArray, output);
    testsupport::verifyEverySplit(output, ::parse);
}

void tst_ReadRefs::realRepository()
{
    testsupport::ScratchRepo origin(QStringLiteral("origin.git"), true);
    testsupport::ScratchRepo dotted(QStringLiteral("dotted.git"), true);
    testsupport::ScratchRepo repo;
    const QByteArray first = repo.commitFile("a.txt", "a\n", "first");
    repo.tag("light");
    repo.tag("v1.0", "release one");
    repo.addRemote("origin", origin.path());
    // Creates refs/remotes/origin/HEAD, so the listing shows how a remote HEAD is read.
    repo.git({"remote", "set-head", "origin", "main"});
    repo.addRemote("my.remote", dotted.path());
    repo.branch("feature");
    repo.write("a.txt", "changed\n");
    // Stashing the change creates refs/stash.
    repo.git({"stash", "-q"});
    // A lightweight tag on a tree object, which has neither tagger nor committer date.
    repo.git({"tag", "treetag", "HEAD^{tree}"});
    // A tag object with no tagger line, written directly and then given a ref, so it is a Tag with
    // no date.
    const QByteArray noTagger = repo.git({"hash-object", "-t", "tag", "-w", "--stdin"},
                                         "object " + first + "\ntype commit\ntag notagger\n\nno tagger\n")
                                    .trimmed();
    repo.git({"update-ref", "refs/tags/notagger", noTagger});

    const testsupport::RunResult run = testsupport::runGit(repo.path(), ReadRefs::arguments());
    QVERIFY(run.ok());
    QList<ReadRefs::Ref> refs;
    ReadRefs reader(&refs);
    FakeExecutor executor(&reader);
    executor.run(run.out);
    QCOMPARE(reader.error(), QByteArray());
    testsupport::verifyEverySplit(run.out, ::parse);

    QByteArray listed;
    for (const ReadRefs::Ref &r : refs)
        listed += typeName(r.type) + ' ' + r.name + ' ' + r.fullName + '\n';
    // for-each-ref sorts by full refname, which fixes this order.
    QCOMPARE(listed, QByteArray("Local feature refs/heads/feature\n"
                                "Local main refs/heads/main\n"
                                "Remote my.remote/main refs/remotes/my.remote/main\n"
                                "Remote origin/HEAD refs/remotes/origin/HEAD\n"
                                "Remote origin/main refs/remotes/origin/main\n"
                                "Other  refs/stash\n"
                                "Other  refs/tags/light\n"
                                "Tag notagger refs/tags/notagger\n"
                                "Other  refs/tags/treetag\n"
                                "Tag v1.0 refs/tags/v1.0\n"));

    const QByteArray commitDate = repo.git({"log", "-1", "--format=%cI", first}).trimmed();
    const QByteArray tagDate = repo.git({"for-each-ref", "--format=%(taggerdate:iso-strict)", "refs/tags/v1.0"}).trimmed();
    for (const ReadRefs::Ref &r : refs) {
        // objectname is the object the ref itself names, so an annotated tag gives the tag
        // object's id, the same as rev-parse.
        QCOMPARE(r.id, repo.git({"rev-parse", QString::fromUtf8(r.fullName)}).trimmed());
        if (r.name == "main")
            QCOMPARE(r.date.toString(Qt::ISODate).toUtf8(), QByteArray(commitDate).replace("+00:00", "Z"));
        if (r.name == "v1.0")
            QCOMPARE(r.date.toString(Qt::ISODate).toUtf8(), QByteArray(tagDate).replace("+00:00", "Z"));
        if (r.fullName == "refs/tags/notagger" || r.fullName == "refs/tags/treetag")
            QVERIFY(!r.date.isValid());
    }
}

LORVANE_TEST_CORE_MAIN(tst_ReadRefs)
#include "tst_ReadRefs.moc"
