// TermRelay, run for real: the wire protocol on its three sockets, its exit codes, and its log.
#include "tests/support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QUuid>
#include <QtEndian>
#include <QtTest>

#include <sys/stat.h>

#include <memory>

namespace {

// Indexes into Relay's servers and sockets arrays, in the order of their name suffixes.
enum Channel { ToPty, FromPty, Command };

QString relayPath()
{
    return testsupport::binDir() + QStringLiteral("/TermRelay");
}

// "SWS" followed by four little-endian 32-bit ints, making 3 + 4 × 4 = 19 bytes; the window-size
// replies use the same layout behind "WOK".
QByteArray sizeCommand(int columns, int xPixels, int rows, int yPixels)
{
    QByteArray out("SWS");
    for (int v : {columns, xPixels, rows, yPixels}) {
        char b[4];
        qToLittleEndian<qint32>(v, b);
        out.append(b, 4);
    }
    return out;
}

// The GUI end of the protocol: three listening sockets and a running TermRelay.
struct Relay
{
    // A fresh UUID for each Relay keeps socket names from colliding between tests.
    QString name = QUuid::createUuid().toString(QUuid::Id128);
    // The servers are owned here; each socket comes from nextPendingConnection and is parented to
    // its server.
    std::unique_ptr<QLocalServer> servers[3];
    QLocalSocket *sockets[3] = {nullptr, nullptr, nullptr};
    QProcess process;
    QByteArray output;

    bool start(const QStringList &program)
    {
        const char *suffixes[] = {"_to_pty", "_from_pty", "_cmd_pipe"};
        for (int i = 0; i < 3; ++i) {
            servers[i] = std::make_unique<QLocalServer>();
            // UserAccessOption lets only the current user connect to the sockets.
            servers[i]->setSocketOptions(QLocalServer::UserAccessOption);
            if (!servers[i]->listen(name + QLatin1String(suffixes[i])))
                return false;
        }
        process.setProcessChannelMode(QProcess::MergedChannels);
        // The relay takes the base name first, then the program and its arguments.
        process.start(relayPath(), QStringList{name} + program);
        if (!process.waitForStarted(5000))
            return false;
        // Each of the three servers must get a connection within 5 s, or start() fails.
        for (int i = 0; i < 3; ++i) {
            if (!servers[i]->waitForNewConnection(5000))
                return false;
            sockets[i] = servers[i]->nextPendingConnection();
        }
        // From here on, terminal output collects into output as it arrives.
        QObject::connect(sockets[FromPty], &QLocalSocket::readyRead,
                         [this] { output += sockets[FromPty]->readAll(); });
        return true;
    }

    QByteArray read(Channel channel, int length)
    {
        QByteArray reply;
        QDeadlineTimer deadline(5000);
        // Loops until length bytes have arrived or the 5 s deadline passes, and returns a short
        // result if data stops coming; it never reads more than is still missing, so later bytes
        // stay queued for the next call.
        while (reply.size() < length && !deadline.hasExpired()) {
            if (sockets[channel]->bytesAvailable() == 0 && !sockets[channel]->waitForReadyRead(int(deadline.remainingTime())))
                break;
            reply += sockets[channel]->read(length - reply.size());
        }
        return reply;
    }

    void send(Channel channel, const QByteArray &bytes)
    {
        sockets[channel]->write(bytes);
        // flush pushes the bytes out now instead of waiting for the event loop.
        sockets[channel]->flush();
    }

    // Until the program runs, a hang-up can hit the half-started child instead.
    bool waitReady()
    {
        QDeadlineTimer deadline(5000);
        // qWait runs the event loop, so the readyRead handler can keep appending to output.
        while (!output.contains("ready") && !deadline.hasExpired())
            QTest::qWait(10);
        return output.contains("ready");
    }

    int exitCode()
    {
        // -1000 means the relay did not finish within 10 s and -2000 means it crashed; both are
        // kept apart from the 0–255 range of real exit codes.
        if (!process.waitForFinished(10000))
            return -1000;
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2000;
    }
};

// A program that neither reads its terminal nor ends by itself; killed by the hang-up.
QStringList idleShell()
{
    // "ready" marks the script as running; exec replaces the shell with sleep, so the hang-up
    // reaches sleep directly.
    return {QStringLiteral("/bin/sh"), QStringLiteral("-c"), QStringLiteral("printf ready; exec sleep 30")};
}

int intAt(const QByteArray &bytes, int offset)
{
    // Reads a little-endian 32-bit int at offset; in a 19-byte reply the four values sit at
    // offsets 3, 7, 11 and 15.
    return qFromLittleEndian<qint32>(bytes.constData() + offset);
}

}

class tst_TermRelay : public QObject
{
    Q_OBJECT

private slots:
    void usage_data();
    void usage();
    void malformedCommandEndsRelay_data();
    void malformedCommandEndsRelay();
    void setAndGetWindowSize();
    void unknownCommandIsIgnored_data();
    void unknownCommandIsIgnored();
    void logIsKeptOpenAndCapped();
    void shellExitEndsRelay();
    void closingInputEndsInOrder_data();
    void closingInputEndsInOrder();
    void logHoldsNoTerminalContent();
};

void tst_TermRelay::usage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("none") << QStringList();
    QTest::newRow("server name only") << QStringList{QStringLiteral("name")};
}

void tst_TermRelay::usage()
{
    QFETCH(QStringList, arguments);
    QProcess process;
    process.start(relayPath(), arguments);
    QVERIFY(process.waitForFinished(5000));
    // With fewer than two arguments, the relay exits with 1 and prints a usage text on stderr.
    QCOMPARE(process.exitCode(), 1);
    QVERIFY(process.readAllStandardError().contains("Usage: "));
}

void tst_TermRelay::malformedCommandEndsRelay_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("reply");
    // 18 bytes is one short of a full set command, so nothing comes back; 20 bytes is a full
    // command plus one stray byte, which gets "WOK" before the stray byte breaks; "GW" is shorter
    // than any 3-byte command.
    const QByteArray valid = sizeCommand(120, 0, 40, 0);
    QTest::newRow("SWS of 18 bytes") << valid.left(18) << QByteArray();
    QTest::newRow("SWS of 20 bytes") << valid + 'x' << QByteArray("WOK");
    QTest::newRow("2-byte command") << QByteArray("GW") << QByteArray();
}

void tst_TermRelay::malformedCommandEndsRelay()
{
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, reply);
    Relay relay;
    QVERIFY(relay.start(idleShell()));
    relay.send(Command, command);
    // The whole record in front is answered; what follows it is a broken record.
    QCOMPARE(relay.read(Command, reply.size()), reply);
    // The end of the stream is what makes the record short.
    relay.sockets[Command]->disconnectFromServer();
    QCOMPARE(relay.exitCode(), 1);
}

void tst_TermRelay::setAndGetWindowSize()
{
    Relay relay;
    QVERIFY(relay.start(idleShell()));
    // Sent in two pieces: a stream has no message boundaries.
    const QByteArray command = sizeCommand(120, 1200, 40, 800);
    // The first piece holds the header and part of the first int.
    relay.send(Command, command.left(5));
    // The pause gives the relay time to read the first piece on its own.
    QTest::qWait(50);
    relay.send(Command, command.mid(5));
    QCOMPARE(relay.read(Command, 3), QByteArray("WOK"));
    relay.send(Command, "GWS");
    // A get reply is "WOK" followed by the four values exactly as they were set.
    const QByteArray reply = relay.read(Command, 19);
    QCOMPARE(reply.size(), 19);
    QVERIFY(reply.startsWith("WOK"));
    QCOMPARE(intAt(reply, 3), 120);
    QCOMPARE(intAt(reply, 7), 1200);
    QCOMPARE(intAt(reply, 11), 40);
    QCOMPARE(intAt(reply, 15), 800);
    QVERIFY(relay.waitReady());
    // Closing the to-pty socket hangs up the shell; sleep dies of it and the relay exits with 0.
    relay.sockets[ToPty]->disconnectFromServer();
    QCOMPARE(relay.exitCode(), 0);
}

void tst_TermRelay::unknownCommandIsIgnored_data()
{
    QTest::addColumn<QByteArray>("unknown");
    QTest::newRow("3 bytes") << QByteArray("XYZ");
    QTest::newRow("5 bytes, the next command in the same write") << QByteArray("HELLO");
    QTest::newRow("ending in the first letter of a command") << QByteArray("ABS");
    QTest::newRow("binary") << QByteArray("\0\xff\x01\x02", 4);
}

void tst_TermRelay::unknownCommandIsIgnored()
{
    // Whatever its length, an unknown command costs nothing of the commands behind it.
    QFETCH(QByteArray, unknown);
    Relay relay;
    QVERIFY(relay.start(idleShell()));
    // The unknown bytes and a full set command go out in one write; the only reply must be the
    // set's "WOK".
    relay.send(Command, unknown + sizeCommand(101, 0, 33, 0));
    QCOMPARE(relay.read(Command, 3), QByteArray("WOK"));
    // This time the unknown bytes go in a separate write, ahead of a get.
    relay.send(Command, unknown);
    relay.send(Command, "GWS");
    const QByteArray reply = relay.read(Command, 19);
    QCOMPARE(reply.left(3), QByteArray("WOK"));
    // Only the cell counts are compared; the pixel values were sent as zero.
    QCOMPARE(intAt(reply, 3), 101);
    QCOMPARE(intAt(reply, 11), 33);
    QVERIFY(relay.waitReady());
    relay.sockets[ToPty]->disconnectFromServer();
    QCOMPARE(relay.exitCode(), 0);
}

void tst_TermRelay::logIsKeptOpenAndCapped()
{
    const QString path = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/tarnholt/tarnholt-pty-host.log");
    QDir().mkpath(QFileInfo(path).path());
    // Removing any earlier rotated copy means its size below comes from this run alone.
    QFile::remove(path + QStringLiteral(".1"));
    {
        // A log grown past its cap by earlier sessions.
        QFile log(path);
        QVERIFY(log.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // 20000 lines of 99 bytes plus a newline make exactly 2,000,000 bytes, which the rotated
        // file must match.
        const QByteArray line(99, 'o');
        for (int i = 0; i < 20000; ++i)
            log.write(line + '\n');
    }
    Relay relay;
    QVERIFY(relay.start(idleShell()));
    relay.send(Command, "GWS");
    QCOMPARE(relay.read(Command, 19).left(3), QByteArray("WOK"));
    // The running relay holds its log open (one open for all its messages).
    const QString fdDir = QStringLiteral("/proc/%1/fd").arg(relay.process.processId());
    bool open = false;
    // Each entry under /proc/<pid>/fd is a symlink to an open file; one of them must resolve to
    // the log.
    for (const QFileInfo &fd : QDir(fdDir).entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot))
        open = open || fd.symLinkTarget() == QFileInfo(path).canonicalFilePath();
    QVERIFY2(open, qPrintable(fdDir));
    QVERIFY(relay.waitReady());
    relay.sockets[ToPty]->disconnectFromServer();
    QCOMPARE(relay.exitCode(), 0);

    // The old content went aside once; the new log has this session only.
    QCOMPARE(QFileInfo(path + QStringLiteral(".1")).size(), qint64(20000 * 100));
    QFile log(path);
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray content = log.readAll();
    // Under 4096 bytes means the file holds only this session's messages.
    QVERIFY(content.size() < 4096);
    QVERIFY(content.contains("Starting with Servername"));
    QVERIFY(content.contains("Sending 19 bytes"));
}

void tst_TermRelay::shellExitEndsRelay()
{
    Relay relay;
    QVERIFY(relay.start({QStringLiteral("/bin/sh"), QStringLiteral("-c"), QStringLiteral("printf hello; exit 3")}));
    QFile log(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/tarnholt/tarnholt-pty-host.log"));
    // The test waits for the relay to end before opening the log, so the log is complete when it
    // is printed on failure.
    const int code = relay.exitCode();
    log.open(QIODevice::ReadOnly);
    // The shell exits with 3, but the relay is expected to exit with 0.
    QVERIFY2(code == 0, qPrintable(QStringLiteral("exit code %1, log:\n%2").arg(code).arg(QString::fromUtf8(log.readAll()))));
    // QTRY lets the readyRead handler collect output still queued after the process ended.
    QTRY_VERIFY_WITH_TIMEOUT(relay.output.contains("hello"), 3000);
}

void tst_TermRelay::closingInputEndsInOrder_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("expectedExit");
    QTest::newRow("shell killed by hang-up") << QStringLiteral("printf ready; exec sleep 30") << 0;
    // Trapping HUP, the shell exits with 7, and the relay must return that same code.
    QTest::newRow("shell handles hang-up") << QStringLiteral("trap 'exit 7' HUP; printf ready; while :; do sleep 0.05; done") << 7;
}

void tst_TermRelay::closingInputEndsInOrder()
{
    QFETCH(QString, script);
    QFETCH(int, expectedExit);
    Relay relay;
    QVERIFY(relay.start({QStringLiteral("/bin/sh"), QStringLiteral("-c"), script}));
    QVERIFY(relay.waitReady());
    relay.sockets[ToPty]->disconnectFromServer();
    QCOMPARE(relay.exitCode(), expectedExit);
}

void tst_TermRelay::logHoldsNoTerminalContent()
{
    Relay relay;
    // The secret reaches the shell through its environment, not its command line.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TOKEN_VALUE"), QStringLiteral("token-SECRET-1"));
    relay.process.setProcessEnvironment(environment);
    QVERIFY(relay.start({QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                         QStringLiteral("printf '%s\\n' \"$TOKEN_VALUE\"; read line; printf 'done\\n'")}));
    relay.send(Command, "GWS");
    QCOMPARE(relay.read(Command, 19).left(3), QByteArray("WOK"));
    // A typed line that ends the script's read, so it prints "done" and exits.
    relay.send(ToPty, "typed-password-2\n");
    QCOMPARE(relay.exitCode(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(relay.output.contains("done"), 3000);

    const QString path = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/tarnholt/tarnholt-pty-host.log");
    QFile log(path);
    QVERIFY2(log.open(QIODevice::ReadOnly), qPrintable(path));
    const QByteArray content = log.readAll();
    QVERIFY(content.contains("Sending"));
    // The log records that data was sent, but it must hold neither the value the shell printed
    // from its environment nor the typed line.
    QVERIFY(!content.contains("SECRET"));
    QVERIFY(!content.contains("password"));
    struct stat st;
    QCOMPARE(stat(QFile::encodeName(path).constData(), &st), 0);
    // The log file must be readable and writable by its owner only.
    QCOMPARE(int(st.st_mode & 0777), 0600);
}

LORVANE_TEST_CORE_MAIN(tst_TermRelay)
#include "tst_TermRelay.moc"
