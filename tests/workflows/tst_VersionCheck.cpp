/*
 * Tests VersionCheck and ProjectAddresses against a local TinyHttpServer. A check sends one GET to
 * `/installer/latest-linux?<client id>` and reads the response body as a release file name
 * carrying the latest version. That version is compared with the running version string to set the
 * newer flag and emit newVersionAvailableChanged. Other tests cover an unreachable server, an
 * empty address, addresses taken from environment variables, and AppState starting a check by
 * itself. Because one test installs an application-wide proxy, init removes any proxy before each
 * test.
 */
#include "app/AppState.h"
#include "tests/support/TestEnvironment.h"
#include "tests/workflows/TinyHttpServer.h"
#include "workflows/ProjectAddresses.h"
#include "workflows/VersionCheck.h"

#include <QApplication>
#include <QNetworkProxy>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

class TestVersionCheck : public QObject
{
    Q_OBJECT
private slots:
    // init runs before every test function, so a proxy left by an earlier test never carries these
    // requests.
    void init() { QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy); }
    void answers_data();
    void answers();
    void serverDown();
    void noAddressMeansNoConnection();
    void addressesFromTheEnvironment_data();
    void addressesFromTheEnvironment();
    void appStateOffersNewerVersion();
};

namespace {
// A `git describe` version: tag v0.6.3, 21 commits past it, then the abbreviated commit hash after
// "g".
const QString kRunning = QStringLiteral("v0.6.3-21-gd4e61f4");
// Sent as the query string of each request, as `answers` checks.
const QString kClientId = QStringLiteral("abcdefghijKLMNOPQRST");

// Runs one check against `server` and answers whether a newer version was reported.
bool check(TinyHttpServer &server, const QString &running, int *changes = nullptr)
{
    // Each call builds a fresh VersionCheck, so no state carries over between rows.
    VersionCheck versionCheck(running, kClientId, server.url());
    QSignalSpy finished(&versionCheck, &VersionCheck::checkFinished);
    QSignalSpy changed(&versionCheck, &VersionCheck::newVersionAvailableChanged);
    versionCheck.startCheckIfNewVersionAvailable();
    // A timeout only warns, and the caller's comparisons then report the wrong result.
    if (!finished.wait(30000))
        qWarning("the check did not finish");
    if (changes)
        *changes = changed.count();
    return versionCheck.newVersionAvailable();
}
}

void TestVersionCheck::answers_data()
{
    QTest::addColumn<QString>("running");
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("newer");

    // The body is a file name: its extension is ignored, and so is a trailing newline in the next
    // row.
    QTest::newRow("same version") << kRunning << QByteArray("200 OK") << QByteArray("Lorvane-v0.6.3-21-gd4e61f4.tar.gz")
                                  << false;
    QTest::newRow("same version, newline") << kRunning << QByteArray("200 OK")
                                           << QByteArray("Lorvane-v0.6.3-21-gd4e61f4.AppImage\n") << false;
    QTest::newRow("newer release") << kRunning << QByteArray("200 OK") << QByteArray("Lorvane-v0.6.4.AppImage") << true;
    // Same tag but 22 commits instead of 21, so the build counts as newer.
    QTest::newRow("newer build of the same release") << kRunning << QByteArray("200 OK")
                                                     << QByteArray("Lorvane-v0.6.3-22-gaaaaaaa.tar.gz") << true;
    // Version parts are compared as numbers: 0.10.0 is above 0.9.9.
    QTest::newRow("two-digit minor") << QStringLiteral("v0.9.9") << QByteArray("200 OK")
                                     << QByteArray("Lorvane-v0.10.0.tar.gz") << true;
    QTest::newRow("newer major") << kRunning << QByteArray("200 OK") << QByteArray("Lorvane-v1.0.0.deb") << true;
    // A development build ahead of the latest release is not told to go back to it.
    QTest::newRow("older: the release below a development build")
        << kRunning << QByteArray("200 OK") << QByteArray("Lorvane-v0.6.3.tar.gz") << false;
    QTest::newRow("older release") << kRunning << QByteArray("200 OK") << QByteArray("Lorvane-v0.6.2.tar.gz") << false;
    QTest::newRow("older, two-digit minor") << QStringLiteral("v0.10.0") << QByteArray("200 OK")
                                            << QByteArray("Lorvane-v0.9.9.tar.gz") << false;
    // Equal tag and commit count: a different hash alone does not count as newer.
    QTest::newRow("same commit, other hash") << kRunning << QByteArray("200 OK")
                                             << QByteArray("Lorvane-v0.6.3-21-gfffffff.tar.gz") << false;
    // The "-dirty" suffix on the running version still compares equal to the same build.
    QTest::newRow("running build is dirty") << kRunning + QStringLiteral("-dirty") << QByteArray("200 OK")
                                            << QByteArray("Lorvane-v0.6.3-21-gd4e61f4.tar.gz") << false;
    // The body must be just the file name; a page wrapped around it is rejected even though it
    // names a higher version.
    QTest::newRow("malformed: a web page") << kRunning << QByteArray("200 OK")
                                           << QByteArray("<html><body>Lorvane-v9.9.9.exe</body></html>") << false;
    QTest::newRow("malformed: other product") << kRunning << QByteArray("200 OK") << QByteArray("Other-v9.9.9.exe")
                                              << false;
    QTest::newRow("malformed: no version") << kRunning << QByteArray("200 OK") << QByteArray("Lorvane-latest.exe")
                                           << false;
    QTest::newRow("malformed: prefix only") << kRunning << QByteArray("200 OK") << QByteArray("Lorvane-") << false;
    QTest::newRow("malformed: empty") << kRunning << QByteArray("200 OK") << QByteArray() << false;
    QTest::newRow("malformed: binary") << kRunning << QByteArray("200 OK") << QByteArray("\xff\xfe\x00\x01", 4) << false;
    // A running version that cannot be read never reports a newer one.
    QTest::newRow("malformed running version") << QStringLiteral("unknown") << QByteArray("200 OK")
                                               << QByteArray("Lorvane-v9.9.9.tar.gz") << false;
    // A status other than 200 means no update, whatever the body says.
    QTest::newRow("not found") << kRunning << QByteArray("404 Not Found") << QByteArray("Lorvane-v9.9.9.tar.gz") << false;
    QTest::newRow("server error") << kRunning << QByteArray("500 Internal Server Error")
                                  << QByteArray("Lorvane-v9.9.9.tar.gz") << false;
}

void TestVersionCheck::answers()
{
    QFETCH(QString, running);
    QFETCH(QByteArray, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, newer);

    // The server answers every request with this status and body.
    TinyHttpServer server(status, body);
    QVERIFY(server.listen());
    int changes = 0;
    QCOMPARE(check(server, running, &changes), newer);
    // The change signal fires exactly once when a newer version is found and not at all otherwise.
    QCOMPARE(changes, newer ? 1 : 0);
    // One request is expected, carrying the client id as its query.
    QCOMPARE(server.requests, (QList<QByteArray>{"GET /installer/latest-linux?" + kClientId.toUtf8() + " HTTP/1.1"}));
}

void TestVersionCheck::serverDown()
{
    // The port comes from a server that is destroyed at the end of the block, so nothing listens
    // on it when the check runs.
    quint16 port = 0;
    {
        TinyHttpServer gone;
        QVERIFY(gone.listen());
        port = gone.port();
    }
    VersionCheck versionCheck(kRunning, kClientId, QStringLiteral("http://127.0.0.1:%1").arg(port));
    QSignalSpy finished(&versionCheck, &VersionCheck::checkFinished);
    // A failed request logs a critical message with this prefix; ignoreMessage keeps that expected
    // message from failing the test.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Error requesting whether update is available: ")));
    versionCheck.startCheckIfNewVersionAvailable();
    QVERIFY(finished.wait(30000));
    // A failed request leaves the flag unset.
    QVERIFY(!versionCheck.newVersionAvailable());
}

void TestVersionCheck::noAddressMeansNoConnection()
{
    // Every request of this process goes through a proxy that counts connections. With an
    // address the check reaches it (so the count would see any attempt); without one nothing does.
    TinyHttpServer proxy("200 OK", "Lorvane-v9.9.9.tar.gz");
    QVERIFY(proxy.listen());
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), proxy.port()));

    {
        // The host cannot be reached directly; because the proxy answers the request with a higher
        // version, the check can still finish and report one.
        VersionCheck withAddress(kRunning, kClientId, QStringLiteral("http://updates.example.invalid"));
        QSignalSpy finished(&withAddress, &VersionCheck::checkFinished);
        withAddress.start();
        QVERIFY(finished.wait(30000));
        // One connection shows the check went out through the proxy.
        QCOMPARE(proxy.connections, 1);
        QVERIFY(withAddress.newVersionAvailable());
    }

    // The count is reset so the checks below start from zero.
    proxy.connections = 0;
    VersionCheck without(kRunning, kClientId, QString());
    QSignalSpy finished(&without, &VersionCheck::checkFinished);
    without.start();
    // Neither `start` nor an explicit check may connect when the address is empty; `checkFinished`
    // must not arrive within 2 seconds.
    without.startCheckIfNewVersionAvailable();
    QVERIFY(!finished.wait(2000));
    QCOMPARE(proxy.connections, 0);
    QCOMPARE(without.downloadUrl(), QString());
    QVERIFY(!without.newVersionAvailable());

    // The application itself, built without an address and with none in the environment.
    qputenv("LORVANE_UPDATE_URL", QByteArray());
    {
        AppState state;
        QCOMPARE(state.downloadUrl(), QString());
        // This gives any check that AppState might start enough time to reach the proxy before the
        // count is read.
        QTest::qWait(2000);
    }
    QCOMPARE(proxy.connections, 0);
    // The proxy is removed here as well as in init, so later code in this process connects
    // directly.
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
}

void TestVersionCheck::addressesFromTheEnvironment_data()
{
    QTest::addColumn<QByteArray>("variable");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("address");
    // Surrounding spaces and trailing slashes are removed from the value.
    QTest::newRow("update, trailing slashes dropped") << QByteArray("LORVANE_UPDATE_URL")
                                                      << QByteArray(" http://127.0.0.1:9/u// ")
                                                      << "http://127.0.0.1:9/u";
    // An empty value switches the address off, giving an empty string.
    QTest::newRow("update switched off") << QByteArray("LORVANE_UPDATE_URL") << QByteArray() << "";
    QTest::newRow("issue tracker") << QByteArray("LORVANE_ISSUE_TRACKER_URL") << QByteArray("http://127.0.0.1:9/issues")
                                   << "http://127.0.0.1:9/issues";
    QTest::newRow("chat") << QByteArray("LORVANE_CHAT_URL") << QByteArray("http://127.0.0.1:9/chat")
                          << "http://127.0.0.1:9/chat";
    QTest::newRow("feedback") << QByteArray("LORVANE_FEEDBACK_URL") << QByteArray("mailto:someone@127.0.0.1")
                              << "mailto:someone@127.0.0.1";
}

void TestVersionCheck::addressesFromTheEnvironment()
{
    QFETCH(QByteArray, variable);
    QFETCH(QByteArray, value);
    QFETCH(QString, address);
    qputenv(variable.constData(), value);
    // Maps each variable to the ProjectAddresses function that reads it.
    const QMap<QByteArray, std::function<QString()>> read{
        {"LORVANE_UPDATE_URL", &ProjectAddresses::updateUrl},
        {"LORVANE_ISSUE_TRACKER_URL", &ProjectAddresses::issueTrackerUrl},
        {"LORVANE_CHAT_URL", &ProjectAddresses::chatUrl},
        {"LORVANE_FEEDBACK_URL", &ProjectAddresses::feedbackUrl}};
    QCOMPARE(read.value(variable)(), address);
    // The others stay off.
    for (auto it = read.cbegin(); it != read.cend(); ++it) {
        // The other getters must return empty strings. This holds only because each row empties
        // its variable again at the end.
        if (it.key() != variable)
            QCOMPARE(it.value()(), QString());
    }
    // Emptying the variable keeps this row's value from leaking into the next row's checks.
    qputenv(variable.constData(), QByteArray());
}

void TestVersionCheck::appStateOffersNewerVersion()
{
    TinyHttpServer server("200 OK", "Lorvane-v999.0.0.tar.gz");
    QVERIFY(server.listen());
    // The trailing slash is added so the next comparison shows it being dropped.
    qputenv("LORVANE_UPDATE_URL", server.url().toUtf8() + "/");
    AppState state;
    QSignalSpy changed(&state, &AppState::newVersionAvailableChanged);
    QCOMPARE(state.downloadUrl(), server.url());
    // The signal may already have fired before the spy existed, so a flag that is already set is
    // also accepted.
    QVERIFY(changed.wait(30000) || state.newVersionAvailable());
    QVERIFY(state.newVersionAvailable());
    QCOMPARE(server.requests.size(), 1);
    // The query carries the client id that AppState itself reports.
    QVERIFY(server.requests.first().startsWith("GET /installer/latest-linux?" + state.clientId().toUtf8() + " "));
    // Emptying the variable again keeps later tests in this process from using this server's
    // address.
    qputenv("LORVANE_UPDATE_URL", QByteArray());
}

LORVANE_TEST_MAIN(TestVersionCheck)
#include "tst_VersionCheck.moc"
