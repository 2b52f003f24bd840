/*
 * Tests ReadLog, which turns the raw, NUL-separated output of git log into commits. The tests
 * cover the argument list it builds, parsing of hand-made records (good and malformed), the same
 * records cut into chunks at every split point, the bounds of commit(), and a real repository
 * whose result is checked field by field against git's own format output. Every parse case goes
 * through parse(), which feeds the bytes to a fresh ReadLog through FakeExecutor, requires
 * finished() exactly once, and renders commits plus error text with dump(). record() and
 * expected() build the matching input and output for one commit, so each case is a single byte
 * comparison.
 */
#include "git/ReadLog.h"

#include "tests/support/EverySplit.h"
#include "tests/support/FakeExecutor.h"
#include "tests/support/ScratchRepo.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WarningGuard.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

using testsupport::FakeExecutor;

namespace {

// Forty copies of one character, e.g. 'a' gives forty 'a's, so every id has full length and is hex
// when c is a hex digit.
QByteArray hexId(char c)
{
    return QByteArray(40, c);
}

// "2023-11-14T22:13:20-05:30", the way git's %aI prints it (Qt would write "Z" for UTC).
QByteArray isoWithOffset(const QDateTime &date)
{
    // An invalid date prints as the word "invalid", so a failed conversion shows in the dump
    // instead of vanishing.
    if (!date.isValid())
        return "invalid";
    // The sign is kept apart from the magnitude: -19800 seconds gives minutes 330, hours 05 and
    // minutes 30, printed as "-05:30".
    const int offset = date.offsetFromUtc();
    const int minutes = qAbs(offset) / 60;
    // Converting to the date's own offset prints the wall-clock time in that zone, not in the
    // machine's local zone.
    return date.toOffsetFromUtc(offset).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toUtf8()
           + (offset < 0 ? "-" : "+") + QByteArray::number(minutes / 60).rightJustified(2, '0') + ':'
           + QByteArray::number(minutes % 60).rightJustified(2, '0');
}

QByteArray escaped(QByteArray text)
{
    // Backslashes are doubled before newlines become "\n", so a literal backslash followed by n
    // cannot be confused with an escaped newline, and each commit stays on one line of the dump.
    return text.replace('\\', "\\\\").replace('\n', "\\n");
}

QByteArray dumpCommit(const ReadLog::Commit &c)
{
    QByteArray parents;
    // Parents are joined by commas in list order; a root commit gives an empty field.
    for (const QByteArray &p : c.parents)
        parents += (parents.isEmpty() ? "" : ",") + p;
    // Field order and spelling must match expected() and kPeople, or every comparison fails.
    return c.id + " parents=" + parents + " author=" + c.author + " @" + isoWithOffset(c.authorDate)
           + " committer=" + c.committer + " @" + isoWithOffset(c.commitDate) + " sig=" + escaped(c.gpgsig)
           + " msg=" + escaped(c.message) + "\n";
}

// Every commit read, one line each, then the error text.
QByteArray dump(const ReadLog &log)
{
    QByteArray out;
    for (int i = 0; i < log.count(); ++i) {
        ReadLog::Commit c;
        // The return value is not checked because i always stays below count().
        log.commit(i, &c);
        out += dumpCommit(c);
    }
    return out + "error=" + log.error();
}

// cuts is forwarded unchanged to FakeExecutor::run. This signature is also the one handed to
// verifyEverySplit.
QByteArray parse(const QByteArray &bytes, const QVector<int> &cuts = {})
{
    ReadLog log;
    FakeExecutor executor(&log);
    int finishedCount = 0;
    // qOverload<> selects the finished() overload that takes no arguments.
    QObject::connect(&log, qOverload<>(&ReadLog::finished), [&] { ++finishedCount; });
    executor.run(bytes, cuts);
    // Anything but exactly one finished() replaces the dump with the count, so a missing or
    // repeated signal fails the comparison and shows the number.
    return finishedCount == 1 ? dump(log) : QByteArray("finished() emitted ") + QByteArray::number(finishedCount);
}

// Raw author and committer headers carry epoch seconds and a zone. 1700000000 is
// 2023-11-14T22:13:20 UTC, which is 23:13:20 at +0100; the committer is 100 seconds later, at
// 23:15:00, as kPeople expects.
const QByteArray kAuthor = "author A U Thor <author@example.com> 1700000000 +0100\n";
const QByteArray kCommitter = "committer C O Mitter <committer@example.com> 1700000100 +0100\n";
const QByteArray kPeople = " author=A U Thor <author@example.com> @2023-11-14T23:13:20+01:00"
                           " committer=C O Mitter <committer@example.com> @2023-11-14T23:15:00+01:00";

// Builds one raw record: commit and tree lines, one parent line per character of parents ("bc"
// gives two), author, committer, any extra headers, a blank line, then the message as given,
// including its indent.
QByteArray record(char id, const QByteArray &parents, const QByteArray &message,
                  const QByteArray &extraHeaders = QByteArray())
{
    QByteArray r = "commit " + hexId(id) + "\ntree " + hexId('f') + "\n";
    for (char p : parents)
        r += "parent " + hexId(p) + "\n";
    return r + kAuthor + kCommitter + extraHeaders + "\n" + message;
}

// The dump line ReadLog should produce for record(); the message is passed already escaped and
// without the four-space indent.
QByteArray expected(char id, const QByteArray &parents, const QByteArray &sig, const QByteArray &message)
{
    QByteArray p;
    for (char c : parents)
        p += (p.isEmpty() ? "" : ",") + hexId(c);
    return hexId(id) + " parents=" + p + kPeople + " sig=" + sig + " msg=" + message + "\n";
}

// A multi-line header: every line after the first starts with a space, including the one that is
// only a space.
const QByteArray kSignature = "gpgsig -----BEGIN PGP SIGNATURE-----\n"
                              " \n"
                              " iHUEABYKAB0WIQRaI0gC0ffcKsNcvaDDw1J5c8Ny2wUCZQ7pYwAKCRDDw1J5c8Ny\n"
                              " 2+DmAP9zpSs9GVpn1oGJW2yFq6nTIR3VdWMN/y2gVq1Tp8PE9QEA1v0OEbP3Hc0w\n"
                              " =gxvT\n"
                              " -----END PGP SIGNATURE-----\n";
// The same signature as ReadLog must return it, escaped as dump() prints it: the leading space of
// each continuation line removed, the space-only line turned into an empty line, and a newline
// after every line.
const QByteArray kSignatureRead = "-----BEGIN PGP SIGNATURE-----\\n\\n"
                                  "iHUEABYKAB0WIQRaI0gC0ffcKsNcvaDDw1J5c8Ny2wUCZQ7pYwAKCRDDw1J5c8Ny\\n"
                                  "2+DmAP9zpSs9GVpn1oGJW2yFq6nTIR3VdWMN/y2gVq1Tp8PE9QEA1v0OEbP3Hc0w\\n"
                                  "=gxvT\\n-----END PGP SIGNATURE-----\\n";
const QByteArray kParseError = "Error parsing commit from log (See logfile for details).";

// Environment variables set for the git children of one test step.
class ScopedEnv
{
public:
    // Sets each variable when built and unsets it when the scope ends, so only the git calls
    // inside that scope see it.
    ScopedEnv(const QList<QPair<QByteArray, QByteArray>> &vars)
        : m_vars(vars)
    {
        for (const auto &v : m_vars)
            qputenv(v.first.constData(), v.second);
    }
    ~ScopedEnv()
    {
        for (const auto &v : m_vars)
            qunsetenv(v.first.constData());
    }

private:
    QList<QPair<QByteArray, QByteArray>> m_vars;
};

} // namespace

class tst_ReadLog : public QObject
{
    Q_OBJECT

private slots:
    void arguments_data();
    void arguments();
    void parse_data();
    void parse();
    // Reuses every parse row, so each hand-made output is also checked when split into chunks.
    void everySplit_data() { parse_data(); }
    void everySplit();
    void commitOutOfRange();
    void realRepository();
    void realErrors();
};

void tst_ReadLog::arguments_data()
{
    QTest::addColumn<QList<QByteArray>>("revisions");
    QTest::addColumn<int>("maxCount");
    QTest::addColumn<int>("skip");
    QTest::addColumn<QStringList>("expected");

    // These four options always come first and "--" always last. A maxCount or skip of -1 leaves
    // its option out, while 0 is still written, as in "--skip=0".
    const QStringList base{"log", "--pretty=raw", "-z", "--no-color"};
    QTest::newRow("no revisions, no paging") << QList<QByteArray>() << -1 << -1 << (base + QStringList{"--"});
    QTest::newRow("first page") << QList<QByteArray>{"HEAD"} << 100 << 0
                                << (base + QStringList{"--max-count=100", "--skip=0", "HEAD", "--"});
    QTest::newRow("skip only") << QList<QByteArray>{"main", "^origin/main"} << -1 << 200
                               << (base + QStringList{"--skip=200", "main", "^origin/main", "--"});
    // The revision is cut at its embedded NUL; only the UTF-8 bytes before it become the argument,
    // and "rest" is dropped.
    QTest::newRow("revision cut at NUL, UTF-8")
        << QList<QByteArray>{QByteArray("f\xc3\xbc\0rest", 8)} << 5 << -1
        << (base + QStringList{"--max-count=5", QString::fromUtf8("f\xc3\xbc"), "--"});
    // Because a revision starts with a dash, "--end-of-options" goes before all revisions so git
    // cannot read "--output=/tmp/x" as an option.
    QTest::newRow("revision with a leading dash stays a revision")
        << QList<QByteArray>{"main", "--output=/tmp/x"} << -1 << -1
        << (base + QStringList{"--end-of-options", "main", "--output=/tmp/x", "--"});
}

void tst_ReadLog::arguments()
{
    QFETCH(QList<QByteArray>, revisions);
    QFETCH(int, maxCount);
    QFETCH(int, skip);
    QFETCH(QStringList, expected);
    QCOMPARE(ReadLog::arguments(revisions, maxCount, skip), expected);
}

void tst_ReadLog::parse_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QByteArray>("expected");

    // No bytes gives no commits and an empty error, after one finished().
    QTest::newRow("empty output") << QByteArray() << QByteArray("error=");
    // The final record needs no terminating NUL to be read.
    QTest::newRow("root commit, last record without NUL")
        << record('a', "", "    root\n") << expected('a', "", "", "root\\n") + "error=";
    QTest::newRow("merge keeps parents in line order")
        << record('a', "bc", "    Merge\n") + '\0' + record('b', "c", "    side\n") + '\0'
        << expected('a', "bc", "", "Merge\\n") + expected('b', "c", "", "side\\n") + "error=";
    // The indented empty line "    \n" becomes an empty message line rather than ending the
    // message.
    QTest::newRow("empty message line kept")
        << record('a', "", "    one\n    \n    three\n") + '\0'
        << expected('a', "", "", "one\\n\\nthree\\n") + "error=";
    QTest::newRow("signed commit")
        << record('a', "b", "    signed\n", kSignature) + '\0'
        << expected('a', "b", kSignatureRead, "signed\\n") + "error=";
    // -0530 moves 22:13:20 UTC back to 16:43:20; committer time 0 at +0000 is the epoch itself.
    QTest::newRow("zone -0530")
        << QByteArray("commit " + hexId('a') + "\ntree " + hexId('f')
                      + "\nauthor Ann Bee <ann@example.com> 1700000000 -0530\n"
                        "committer Ann Bee <ann@example.com> 0 +0000\n\n    m\n")
        << QByteArray(hexId('a') + " parents= author=Ann Bee <ann@example.com> @2023-11-14T16:43:20-05:30"
                      " committer=Ann Bee <ann@example.com> @1970-01-01T00:00:00+00:00 sig= msg=m\\n\nerror=");
    // Headers ReadLog does not read are ignored, together with the space-prefixed lines that
    // continue them, such as those of mergetag.
    QTest::newRow("unknown headers and their continuation lines are skipped")
        << record('a', "b", "    m\n", "encoding ISO-8859-1\nmergetag object " + hexId('e') + "\n type commit\n tag v1\n")
        << expected('a', "b", "", "m\\n") + "error=";
    // Decorations after the id on the commit line do not change the id read.
    QTest::newRow("decorated commit line")
        << QByteArray(record('a', "", "    m\n").replace(hexId('a'), hexId('a') + " (HEAD -> main, tag: v1)"))
        << expected('a', "", "", "m\\n") + "error=";
    // A last message line with no newline ("    cut") is dropped; the rest of the record is kept.
    QTest::newRow("text after the last newline of a record is ignored")
        << record('a', "", "    m\n    cut") + '\0' << expected('a', "", "", "m\\n") + "error=";
    // Empty records between NULs and a lone trailing newline produce no commits and no error.
    QTest::newRow("stray NUL and trailing newline are no records")
        << QByteArray(record('a', "", "    m\n") + '\0' + '\0' + '\n')
        << expected('a', "", "", "m\\n") + "error=";
    // The replace moves " stray" to sit right after the author line. That record is dropped with
    // the error, while record b after it is still read.
    QTest::newRow("continuation after author drops that record only")
        << QByteArray(record('a', "", "    m\n", " stray\n").replace(kCommitter + " stray\n", " stray\n" + kCommitter)
                      + '\0' + record('b', "", "    next\n"))
        << expected('b', "", "", "next\\n") + "error=" + kParseError;
    // An author line without email, seconds and zone fails the record, but parsing continues with
    // the next one.
    QTest::newRow("author without date")
        << QByteArray(record('a', "", "    m\n").replace(kAuthor, "author nobody\n")) + '\0' + record('b', "", "    n\n")
        << expected('b', "", "", "n\\n") + "error=" + kParseError;
    QTest::newRow("seconds that are not a number")
        << QByteArray(record('a', "", "    m\n").replace("1700000100", "17000x0100"))
        << QByteArray("error=") + kParseError;
    // A number of seconds too large for a date fails like non-numeric seconds.
    QTest::newRow("seconds beyond any date")
        << QByteArray(record('a', "", "    m\n").replace("1700000100", "1700000100000000"))
        << QByteArray("error=") + kParseError;
    QTest::newRow("zone that is not a zone")
        << QByteArray(record('a', "", "    m\n").replace("1700000000 +0100", "1700000000 CET"))
        << QByteArray("error=") + kParseError;
    // The commit line must carry a full id; a name such as HEAD fails the record.
    QTest::newRow("commit id that is not an id")
        << QByteArray(record('a', "", "    m\n").replace(hexId('a'), "HEAD")) << QByteArray("error=") + kParseError;
    QTest::newRow("short parent id")
        << QByteArray(record('a', "b", "    m\n").replace("parent " + hexId('b'), "parent bbbb"))
        << QByteArray("error=") + kParseError;
    QTest::newRow("record without commit line")
        << QByteArray("tree " + hexId('f') + "\n" + kAuthor + kCommitter + "\n    m\n")
        << QByteArray("error=") + kParseError;
    // A second commit line inside one record fails it, so no commit is read at all.
    QTest::newRow("two commit lines in one record")
        << QByteArray("commit " + hexId('a') + "\n" + record('b', "", "    m\n")) << QByteArray("error=") + kParseError;
    // Names and messages are kept as raw bytes: no decoding, and control bytes and Latin-1 are
    // kept.
    QTest::newRow("non-UTF-8 and control bytes in names and message pass unchanged")
        << QByteArray(record('a', "", "    caf\xe9\t\x01\n").replace("A U Thor", "J\xf6rg"))
        << QByteArray(expected('a', "", "", "caf\xe9\t\x01\\n").replace("A U Thor", "J\xf6rg") + "error=");
}

void tst_ReadLog::parse()
{
    QFETCH(QByteArray, output);
    QFETCH(QByteArray, expected);
    testsupport::WarningGuard guard;
    QCOMPARE(::parse(output), expected);
    // Every dropped record is logged.
    if (expected.endsWith(kParseError)) {
        QVERIFY(!guard.warnings().isEmpty());
        QVERIFY(guard.warnings().first().startsWith(QLatin1String("ReadLog::parseCommit(): Error parsing")));
    } else {
        QCOMPARE(guard.warnings(), QStringList());
    }
}

void tst_ReadLog::everySplit()
{
    QFETCH(QByteArray, output);
    // The output comes from the parse rows; verifyEverySplit is given ::parse, whose cuts
    // parameter sets where the bytes are divided.
    testsupport::verifyEverySplit(output, ::parse);
}

void tst_ReadLog::commitOutOfRange()
{
    ReadLog log;
    FakeExecutor executor(&log);
    executor.run(record('a', "", "    m\n"));
    QCOMPARE(log.count(), 1);
    ReadLog::Commit out;
    out.id = "untouched";
    // Negative and past-the-end indices return false and leave the output untouched.
    QVERIFY(!log.commit(-1, &out));
    QVERIFY(!log.commit(1, &out));
    QCOMPARE(out.id, QByteArray("untouched"));
    // A null output pointer returns false even for a valid index.
    QVERIFY(!log.commit(0, nullptr));
    QVERIFY(log.commit(0, &out));
    QCOMPARE(out.id, hexId('a'));
}

// A history with merges, a hand-made signed commit, zone -0530 and odd messages, read from
// the real git and compared with what git itself reports field by field.
void tst_ReadLog::realRepository()
{
    testsupport::ScratchRepo repo(QStringLiteral("log repo"));
    {
        // The variables apply only to the first commit, giving it author and committer dates at
        // -0530.
        ScopedEnv env({{"GIT_AUTHOR_DATE", "1700000000 -0530"}, {"GIT_COMMITTER_DATE", "1700000500 -0530"}});
        // The message has runs of empty lines and no final newline; git's commit cleanup collapses
        // the runs and adds the newline, as checked further down.
        repo.commitFile("a.txt", "a\n", "first line\n\nafter an empty line\n\n\nand two more");
    }
    repo.branch("side");
    repo.checkout("side");
    repo.commitFile("side.txt", "s\n", "on side");
    repo.checkout("main");
    repo.commitFile("b.txt", "b\n", "on main");
    repo.git({"merge", "-q", "--no-ff", "-m", "Merge branch 'side'", "side"});
    // The message comes through stdin, with a Latin-1 byte, an indented line and a tab.
    repo.git({"commit", "-q", "--allow-empty", "-F", "-"}, "caf\xe9 latin-1\n\n    indented\ttab\n");

    // A signed commit needs no gpg: the object is written by hand.
    const QByteArray tree = repo.git({"rev-parse", "HEAD^{tree}"}).trimmed();
    const QByteArray parent = repo.head();
    const QByteArray signedObject = "tree " + tree + "\nparent " + parent + "\n" + kAuthor + kCommitter
                                    + kSignature + "\nsigned commit\n\nbody\n";
    const QByteArray signedId =
        repo.git({"hash-object", "-t", "commit", "-w", "--stdin"}, signedObject).trimmed();
    // Moving the ref HEAD points to onto the hand-made object makes it the newest commit, so git
    // log lists it first.
    repo.git({"update-ref", "HEAD", signedId});

    // No revisions and -1 for both paging values read the whole history.
    const testsupport::RunResult run = testsupport::runGit(repo.path(), ReadLog::arguments({}, -1, -1));
    QVERIFY(run.ok());
    ReadLog log;
    FakeExecutor executor(&log);
    executor.run(run.out);
    QCOMPARE(log.error(), QByteArray());
    testsupport::verifyEverySplit(run.out, ::parse);

    // The same fields as git prints them itself.
    const QByteArray reference = repo.git(
        {"log", "-z", "--format=%H%x01%P%x01%an <%ae>%x01%aI%x01%cn <%ce>%x01%cI%x01%B"});
    // With -z every record ends in a NUL, so the last piece of the split is empty and is removed.
    QList<QByteArray> expectedCommits = reference.split('\0');
    if (expectedCommits.last().isEmpty())
        expectedCommits.removeLast();
    // Six commits: first, side, on main, the merge, the Latin-1 commit and the signed one.
    QCOMPARE(log.count(), 6);
    QCOMPARE(expectedCommits.size(), 6);
    for (int i = 0; i < log.count(); ++i) {
        ReadLog::Commit c;
        QVERIFY(log.commit(i, &c));
        // \x01 separates the seven fields; %B comes last so the message may hold any other byte.
        const QList<QByteArray> f = expectedCommits.at(i).split('\x01');
        QCOMPARE(f.size(), 7);
        QCOMPARE(c.id, f[0]);
        // %P separates parent ids with spaces and is empty for the root commit.
        QCOMPARE(c.parents, f[1].isEmpty() ? QList<QByteArray>() : f[1].split(' '));
        QCOMPARE(c.author, f[2]);
        // isoWithOffset prints in the same shape as %aI and %cI, offset included.
        QCOMPARE(isoWithOffset(c.authorDate), f[3]);
        QCOMPARE(c.committer, f[4]);
        QCOMPARE(isoWithOffset(c.commitDate), f[5]);
        QCOMPARE(c.message, f[6]);
        // Only the hand-made commit carries a signature.
        QCOMPARE(c.gpgsig.isEmpty(), c.id != signedId);
    }

    ReadLog::Commit top;
    QVERIFY(log.commit(0, &top));
    QCOMPARE(top.id, signedId);
    // The field itself holds real newlines; kSignatureRead has them escaped for the dump.
    QCOMPARE(top.gpgsig, QByteArray(kSignatureRead).replace("\\n", "\n"));
    QCOMPARE(top.message, QByteArray("signed commit\n\nbody\n"));
    ReadLog::Commit merge;
    // Newest first: signed, Latin-1, then the merge at index 2.
    QVERIFY(log.commit(2, &merge));
    QCOMPARE(merge.parents.size(), 2);
    ReadLog::Commit first;
    QVERIFY(log.commit(5, &first));
    // -0530 is -(5*3600 + 30*60) = -19800 seconds.
    QCOMPARE(first.authorDate.offsetFromUtc(), -(5 * 3600 + 30 * 60));
    QCOMPARE(first.authorDate.toSecsSinceEpoch(), qint64(1700000000));
    // Git has collapsed the three newlines into one empty line and appended a final newline.
    QCOMPARE(first.message, QByteArray("first line\n\nafter an empty line\n\nand two more\n"));

    // Paging as the log model does it.
    const testsupport::RunResult page =
        testsupport::runGit(repo.path(), ReadLog::arguments({"HEAD"}, 2, 2));
    ReadLog paged;
    FakeExecutor pagedExecutor(&paged);
    pagedExecutor.run(page.out);
    QCOMPARE(paged.count(), 2);
    ReadLog::Commit third;
    QVERIFY(paged.commit(0, &third));
    QCOMPARE(third.id, merge.id);
}

void tst_ReadLog::realErrors()
{
    testsupport::ScratchRepo repo;
    repo.commitFile("a", "a\n");

    // An unknown revision: git's message lands in the error text.
    const testsupport::RunResult bad = testsupport::runGit(repo.path(), ReadLog::arguments({"no-such-branch"}));
    ReadLog log;
    FakeExecutor executor(&log);
    // Git's stderr goes in through error() before the output is run, so it ends up in the error
    // text.
    executor.error(bad.err);
    executor.run(bad.out);
    QCOMPARE(log.count(), 0);
    // QVERIFY2 prints the error text if the check fails.
    QVERIFY2(log.error().contains("no-such-branch"), log.error().constData());

    // A revision that looks like an option is not obeyed as one.
    const QString target = repo.file("written-by-git");
    // The option-shaped revision follows --end-of-options, so git rejects it as an unknown
    // revision and writes no file.
    const testsupport::RunResult dashed =
        testsupport::runGit(repo.path(), ReadLog::arguments({"--output=" + target.toUtf8()}));
    QVERIFY(!dashed.ok());
    QVERIFY(!QFileInfo::exists(target));

    // An unborn branch: nothing read, git's complaint kept.
    testsupport::ScratchRepo empty(QStringLiteral("unborn"));
    // A repository without commits: git log fails, and its message must be kept as the error.
    const testsupport::RunResult unborn = testsupport::runGit(empty.path(), ReadLog::arguments({}));
    ReadLog none;
    FakeExecutor noneExecutor(&none);
    noneExecutor.error(unborn.err);
    noneExecutor.run(unborn.out);
    QCOMPARE(none.count(), 0);
    QVERIFY(!none.error().isEmpty());
}

LORVANE_TEST_CORE_MAIN(tst_ReadLog)
#include "tst_ReadLog.moc"
