// A real shell through TermRelay, PTYHost and the screen model.
#include "TerminalFixture.h"
#include "tests/support/TestEnvironment.h"

#include "terminal/PTYHost.h"
#include "terminal/TermPty.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QLocalSocket>
#include <QtEndian>
#include <QtTest>

#include <thread>

namespace {

// Upper bound in milliseconds for every QTRY wait and for the socket waits in the helper thread;
// each wait ends as soon as its condition holds.
const int kWait = 15000;

QStringList bashArguments()
{
    // Bash without startup files, so the prompt is the PS1 set in initTestCase and no user
    // configuration alters the output.
    return {QStringLiteral("--norc"), QStringLiteral("--noprofile")};
}

// Types a command line key by key, as the view would, and presses Return.
void type(Screen &screen, const QString &command)
{
    // A space goes with Qt::Key_Space and every other character with Key_unknown plus its text;
    // Return is sent as a carriage return, as a keyboard would send it.
    for (QChar c : command)
        screen.sendKey(QString(c), c == QLatin1Char(' ') ? Qt::Key_Space : Qt::Key_unknown, Qt::NoModifier);
    screen.sendKey(QStringLiteral("\r"), Qt::Key_Return, Qt::NoModifier);
}

bool showsLine(const TerminalFixture &t, const QString &line)
{
    ScreenData *data = t.screen.currentData();
    for (int l = 0; l < data->contentHeight(); ++l) {
        if (data->lineText(l) == line)
            return true;
    }
    return false;
}

}

class tst_PTYHost : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void shellRunsInTheScreen();
    void sizeIsCachedAndSent_data();
    void sizeIsCachedAndSent();
    void relayEndingEarlyEndsTheWait();
    void missingShellIsReported();
    void closingEndsTheRelay();
    void sizeReplyIsChecked_data();
    void sizeReplyIsChecked();
};

void tst_PTYHost::initTestCase()
{
    // Turns off the term.* categories and the host's debug output; critical messages still arrive
    // for QTest::ignoreMessage to match.
    QLoggingCategory::setFilterRules(QStringLiteral("term.*=false\ntarnholt.ptyhost.debug=false"));
    // QSignalSpy needs this type registered to record the arguments of QProcess::finished in
    // closingEndsTheRelay.
    qRegisterMetaType<QProcess::ExitStatus>();
    // Every test starts from the built relay; tests that swap in another program set this path
    // again at their end.
    PTYHost::setRelayProgram(testsupport::binDir() + QStringLiteral("/TermRelay"));
    // The child inherits these variables; closingEndsTheRelay waits for this exact "$ " prompt.
    qputenv("SHELL", "/bin/bash");
    qputenv("PS1", "$ ");
}

void tst_PTYHost::shellRunsInTheScreen()
{
    TerminalFixture t(80, 24);
    QSignalSpy hangup(&t.screen, &Screen::hangupReceived);
    t.screen.start(testsupport::makeTempDir(), QStringLiteral("/bin/bash"), bashArguments());
    QVERIFY(t.screen.pty() && t.screen.pty()->isStarted());

    type(t.screen, QStringLiteral("printf 'hi\\n'"));
    // QTRY keeps the event loop running while it polls, which lets the shell's output reach the
    // screen.
    QTRY_VERIFY_WITH_TIMEOUT(showsLine(t, QStringLiteral("hi")), kWait);


    // The new size must reach the shell's terminal, so tput reports 100 columns and 30 lines.
    t.screen.setWidth(100);
    t.screen.setHeight(30);
    type(t.screen, QStringLiteral("echo cols=$(tput cols) lines=$(tput lines)"));
    QTRY_VERIFY_WITH_TIMEOUT(showsLine(t, QStringLiteral("cols=100 lines=30")), kWait);

    type(t.screen, QStringLiteral("exit"));
    // Exiting the shell must produce exactly one hang-up signal from the screen.
    QTRY_COMPARE_WITH_TIMEOUT(hangup.count(), 1, kWait);
}

void tst_PTYHost::sizeIsCachedAndSent_data()
{
    // setWidthFirst chooses which single dimension gets set; stty size prints rows before columns,
    // hence "25 100" for a width of 100.
    QTest::addColumn<bool>("setWidthFirst");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("sttySize");
    // The first set of one dimension keeps the other at 80 x 25.
    QTest::newRow("width first") << true << QSize(100, 25) << QStringLiteral("25 100");
    QTest::newRow("height first") << false << QSize(80, 30) << QStringLiteral("30 80");
}

void tst_PTYHost::sizeIsCachedAndSent()
{
    QFETCH(bool, setWidthFirst);
    QFETCH(QSize, size);
    QFETCH(QString, sttySize);
    PTYHost host;
    QByteArray output;
    connect(&host, &PTYHost::receivedData, this, [&](const QByteArray &bytes) { output += bytes; });
    QVERIFY(host.start(testsupport::makeTempDir(), QStringLiteral("/bin/sh"), {}));
    if (setWidthFirst)
        host.setWidth(100, 700);
    else
        host.setHeight(30, 420);
    QCOMPARE(host.size(), size);
    host.write("stty size\n");
    // The terminal turns the shell's newline into CR LF, so the match needs "\r\n" after the size.
    QTRY_VERIFY_WITH_TIMEOUT(output.contains(sttySize.toLatin1() + "\r\n"), kWait);
}

void tst_PTYHost::relayEndingEarlyEndsTheWait()
{
    // A relay that ends before connecting (here: one that does nothing) must not keep the
    // start-up waiting for connections that never come.
    PTYHost::setRelayProgram(QStringLiteral("/bin/true"));
    PTYHost host;
    QElapsedTimer timer;
    timer.start();
    // Declared before start(), because the message is logged while start() runs.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("TermRelay did not connect"));
    QVERIFY(!host.start(testsupport::makeTempDir(), QStringLiteral("/bin/sh"), {}));
    // Finishing below the connect timeout shows that start() gave up when the relay exited,
    // instead of waiting out the full timeout.
    QVERIFY(timer.elapsed() < PTYHost::kConnectTimeoutMs);
    PTYHost::setRelayProgram(testsupport::binDir() + QStringLiteral("/TermRelay"));
}

void tst_PTYHost::missingShellIsReported()
{
    TerminalFixture t(80, 24);
    QSignalSpy hangup(&t.screen, &Screen::hangupReceived);
    // With a nonexistent path, the relay reports the failure on the terminal itself and then hangs
    // up.
    t.screen.start(testsupport::makeTempDir(), QStringLiteral("/nonexistent/shell"), {});
    QTRY_COMPARE_WITH_TIMEOUT(hangup.count(), 1, kWait);
    // The relay's last words may be drawn a turn after the hang-up is seen.
    QTRY_VERIFY_WITH_TIMEOUT(
        showsLine(t, QStringLiteral("TermRelay: cannot start '/nonexistent/shell': No such file or directory")), kWait);
}

void tst_PTYHost::closingEndsTheRelay()
{
    auto host = std::make_unique<PTYHost>();
    QByteArray output;
    connect(host.get(), &PTYHost::receivedData, this, [&](const QByteArray &bytes) { output += bytes; });
    QVERIFY(host->start(testsupport::makeTempDir(), QStringLiteral("/bin/bash"), bashArguments()));
    // Closed before the shell runs, the hang-up would hit its half-started process instead.
    QTRY_VERIFY_WITH_TIMEOUT(output.contains("$ "), kWait);
    // Watching the relay process directly lets the test check its own exit code apart from the
    // host's signal.
    QProcess *relay = host->process();
    QSignalSpy finished(relay, qOverload<int, QProcess::ExitStatus>(&QProcess::finished));
    QSignalSpy closed(host.get(), &PTYHost::connectionClosed);
    host->close();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kWait);
    // The shell died of the hang-up: an orderly end.
    QCOMPARE(finished.first().at(0).toInt(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(closed.count(), 1, kWait);
}

void tst_PTYHost::sizeReplyIsChecked_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QSize>("size");
    QByteArray valid("WOK");
    // Four little-endian 32-bit ints follow "WOK"; 132 and 43 sit in the first and third, giving
    // QSize(132, 43), and the other two are zero.
    for (qint32 v : {132, 0, 43, 0}) {
        char b[4];
        qToLittleEndian(v, b);
        valid.append(b, 4);
    }
    QTest::newRow("complete") << valid << QSize(132, 43);
    // left(9) keeps the 3 header bytes and only 6 of the 16 data bytes, so size() must fail and
    // give 0 x 0.
    QTest::newRow("short") << valid.left(9) << QSize(0, 0);
    // The same 16 data bytes behind a header other than "WOK".
    QTest::newRow("not WOK") << QByteArray("ERR").append(valid.mid(3)) << QSize(0, 0);
}

void tst_PTYHost::sizeReplyIsChecked()
{
    // A stand-in relay: a process that only waits, and this thread's helper as its sockets,
    // answering a size request with the given reply and then hanging up.
    QFETCH(QByteArray, reply);
    QFETCH(QSize, size);
    const QString relay = testsupport::makeTempDir() + QStringLiteral("/relay");
    QFile script(relay);
    QVERIFY(script.open(QIODevice::WriteOnly));
    // The script only sleeps, so start() sees a running process while the sockets are served from
    // this test's thread instead.
    script.write("#!/bin/sh\nsleep 0.3\n");
    script.close();
    // QProcess can only run the script once the owner execute bit is set.
    script.setPermissions(script.permissions() | QFile::ExeOwner);
    PTYHost::setRelayProgram(relay);

    PTYHost host;
    std::thread fake;
    // A zero-delay timer fires only once an event loop runs, and here that happens inside
    // host.start() while it waits for connections, when connectionName() already names the
    // listening servers.
    QTimer::singleShot(0, this, [&] {
        const QString name = host.connectionName();
        fake = std::thread([name, reply] {
            // Connects in the order of the suffixes: to-pty, from-pty, then the command pipe.
            QLocalSocket sockets[3];
            const char *suffixes[] = {"_to_pty", "_from_pty", "_cmd_pipe"};
            for (int i = 0; i < 3; ++i) {
                sockets[i].connectToServer(name + QLatin1String(suffixes[i]));
                sockets[i].waitForConnected(kWait);
            }
            QByteArray request;
            // Reads until at least the 3-byte request has arrived, since it may come in pieces;
            // its content is not checked.
            while (request.size() < 3 && sockets[2].waitForReadyRead(kWait))
                request += sockets[2].readAll();
            // Answers with this row's reply, then disconnects all three sockets.
            sockets[2].write(reply);
            sockets[2].waitForBytesWritten(kWait);
            for (QLocalSocket &socket : sockets)
                socket.disconnectFromServer();
        });
    });
    QVERIFY(host.start(testsupport::makeTempDir(), QStringLiteral("/bin/sh"), {}));
    // Only the failing rows expect the critical message; QSize(0, 0) is empty.
    if (size.isEmpty())
        QTest::ignoreMessage(QtCriticalMsg, "PTYHost::size failed.");
    QCOMPARE(host.size(), size);
    // Joined before leaving, because destroying a std::thread that is still joinable calls
    // std::terminate.
    fake.join();
    PTYHost::setRelayProgram(testsupport::binDir() + QStringLiteral("/TermRelay"));
}

LORVANE_TEST_GUI_MAIN(tst_PTYHost)
#include "tst_PTYHost.moc"
