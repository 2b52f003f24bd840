/*
 * Tests ReadConfig, which parses the NUL-separated output of git config, by feeding it bytes
 * through FakeExecutor and recording its signals as text. The local parse helper turns each run
 * into a transcript of remote and branch lines, then a finished marker and the error text, so each
 * case is one string comparison. The table rows cover dotted names, newlines in values, keys
 * without values, non-UTF-8 bytes and an unterminated tail. everySplit passes the same rows to
 * verifyEverySplit, leftoverIsLogged checks the warnings for a partial tail, and realRepository
 * parses output from a real git repository.
 */
#include "git/ReadConfig.h"

#include "tests/support/EverySplit.h"
#include "tests/support/FakeExecutor.h"
#include "tests/support/ScratchRepo.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WarningGuard.h"

#include <QTest>

using testsupport::bytes;
using testsupport::FakeExecutor;

namespace {

// The signals in order, one line each ("remote name url", "branch name remote"), then the error text.
QByteArray parse(const QByteArray &bytes, const QVector<int> &cuts = {})
{
    ReadConfig reader;
    // The executor drives the reader with the given bytes, cut at the given offsets, so every
    // connection must exist before run is called.
    FakeExecutor executor(&reader);
    QByteArray events;
    QObject::connect(&reader, &ReadConfig::newRemote,
                     [&](const QByteArray &name, const QByteArray &url) { events += "remote " + name + ' ' + url + '\n'; });
    QObject::connect(&reader, &ReadConfig::newBranchRemote, [&](const QByteArray &branch, const QByteArray &remote) {
        events += "branch " + branch + ' ' + remote + '\n';
    });
    // qOverload<> selects the no-argument finished signal.
    QObject::connect(&reader, qOverload<>(&ReadConfig::finished), [&] { events += "finished\n"; });
    executor.run(bytes, cuts);
    // The error text is appended even when empty, so a clean run ends with "error=".
    return events + "error=" + reader.error();
}

} // namespace

class tst_ReadConfig : public QObject
{
    Q_OBJECT

private slots:
    void arguments();
    void parse_data();
    void parse();
    void everySplit_data() { parse_data(); }
    void everySplit();
    void leftoverIsLogged();
    void realRepository();
};

void tst_ReadConfig::arguments()
{
    QCOMPARE(ReadConfig::arguments(), QStringList({"config", "-z", "-l"}));
}

void tst_ReadConfig::parse_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QByteArray>("expected");

    // Empty input still emits finished and sets no error.
    QTest::newRow("empty output") << QByteArray() << QByteArray("finished\nerror=");
    // Only the url key of a remote emits a signal; fetch and pushurl entries produce nothing.
    QTest::newRow("remote and its other keys")
        << bytes("remote.origin.url\nhttps://example.com/r.git\0remote.origin.fetch\n+refs/heads/*:refs/remotes/origin/*\0"
                 "remote.origin.pushurl\nssh://x\0")
        << QByteArray("remote origin https://example.com/r.git\nfinished\nerror=");
    QTest::newRow("branch remote")
        << bytes("branch.main.remote\norigin\0branch.main.merge\nrefs/heads/main\0")
        << QByteArray("branch main origin\nfinished\nerror=");
    // The name is everything between the first and last dot, so "remote.my.remote.url" yields the
    // remote "my.remote".
    QTest::newRow("remote and branch names with dots")
        << bytes("remote.my.remote.url\n/srv/r.git\0branch.release-1.2.remote\nmy.remote\0")
        << QByteArray("remote my.remote /srv/r.git\nbranch release-1.2 my.remote\nfinished\nerror=");
    // The key ends at the first newline and the value runs to the NUL, so newlines inside a value
    // are kept.
    QTest::newRow("value with newlines is read whole")
        << bytes("remote.nl.url\nline one\nline two\n\0") << QByteArray("remote nl line one\nline two\n\nfinished\nerror=");
    // A key with no value is ended by NUL with no newline, and parsing must restart at the next
    // key.
    QTest::newRow("key without value does not swallow the next entry")
        << bytes("core.bare\0remote.o.url\nu\0") << QByteArray("remote o u\nfinished\nerror=");
    // A missing or empty subsection gives no signal.
    QTest::newRow("no subsection")
        << bytes("remote.url\nx\0branch.remote\ny\0remote..url\nz\0") << QByteArray("finished\nerror=");
    QTest::newRow("empty value") << bytes("remote.o.url\n\0") << QByteArray("remote o \nfinished\nerror=");
    QTest::newRow("non-UTF-8 bytes pass unchanged")
        << bytes("remote.caf\xe9.url\n/r\xff\0") << QByteArray("remote caf\xe9 /r\xff\nfinished\nerror=");
    // Bytes after the last NUL form no complete entry and are dropped.
    QTest::newRow("leftover entry is dropped")
        << bytes("remote.a.url\nu\0remote.b.url\nv") << QByteArray("remote a u\nfinished\nerror=");
}

void tst_ReadConfig::parse()
{
    QFETCH(QByteArray, output);
    QFETCH(QByteArray, expected);
    QCOMPARE(::parse(output), expected);
}

void tst_ReadConfig::everySplit()
{
    QFETCH(QByteArray, output);
    // Each row's output must give the same transcript however the bytes are cut into chunks.
    testsupport::verifyEverySplit(output, ::parse);
}

void tst_ReadConfig::leftoverIsLogged()
{
    testsupport::WarningGuard guard;
    // The tail had a newline, so both the key and the partial value are reported; below, only a
    // key had been read.
    QCOMPARE(::parse(bytes("remote.b.url\nv")), QByteArray("finished\nerror="));
    QCOMPARE(guard.warnings(), QStringList({"Error: ReadConfig::finished() with leftover bytes 'remote.b.url' in current key",
                                            "Error: ReadConfig::finished() with leftover bytes 'v' in current value"}));
    guard.clear();
    QCOMPARE(::parse(bytes("core.ba")), QByteArray("finished\nerror="));
    QCOMPARE(guard.warnings(), QStringList({"Error: ReadConfig::finished() with leftover bytes 'core.ba' in current key"}));
}

void tst_ReadConfig::realRepository()
{
    testsupport::ScratchRepo origin(QStringLiteral("origin.git"), true);
    testsupport::ScratchRepo dotted(QStringLiteral("dotted.git"), true);
    testsupport::ScratchRepo repo(QStringLiteral("config repo"));
    repo.commitFile("a", "a\n");
    repo.addRemote("origin", origin.path());
    repo.git({"checkout", "-q", "-b", "release-1.2"});
    repo.addRemote("my.remote", dotted.path());
    repo.git({"config", "remote.multi.url", "first\nsecond"});
    repo.git({"config", "--bool", "core.bare", "false"});
    // A key without a value, written by hand as git allows.
    repo.git({"config", "--add", "lorvane.flag", "x"});
    QByteArray config = repo.read(".git/config");
    config.replace("flag = x", "flag");
    repo.write(".git/config", config);

    const testsupport::RunResult run = testsupport::runGit(repo.path(), ReadConfig::arguments());
    QVERIFY2(run.ok(), run.err.constData());
    // The bare flag line makes git print the key followed directly by NUL; the length 13 is given
    // because the literal contains a NUL.
    QVERIFY(run.out.contains(QByteArray("lorvane.flag\0", 13)));
    const QByteArray events = ::parse(run.out);
    testsupport::verifyEverySplit(run.out, ::parse);
    // endsWith is used because other config entries come before these; the signals follow the
    // order of the entries in the file.
    QVERIFY2(events.endsWith("remote origin " + origin.path().toUtf8() + "\nbranch main origin\nremote my.remote "
                             + dotted.path().toUtf8() + "\nbranch release-1.2 my.remote\nremote multi first\nsecond\n"
                             + "finished\nerror="),
             events.constData());
}

LORVANE_TEST_CORE_MAIN(tst_ReadConfig)
#include "tst_ReadConfig.moc"
