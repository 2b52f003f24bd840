/*
 * Drives the prompt server through its local socket and through the built hook programs run as
 * child processes, with QuestionRecorder standing in for the window so each test can read and
 * answer the questions raised. init() builds a fresh warning guard, recorder and server for every
 * test, and cleanup() tears them down and fails the test on any warning left. A request is one
 * kind byte followed by the prompt; the server passes it to the recorder, writes back the answer
 * bytes and closes the connection. Other tests pin the hooks' exit codes for a cancelled question,
 * a missing or vanished server and a foreign user, and the environment a git child receives.
 */
#include "app/AppState.h"
#include "askpass/HookClient.h"
#include "git/GitExecutor.h"
#include "git/PlainGitReader.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WarningGuard.h"
#include "workflows/AskPassServer.h"
#include "tests/support/FakeWorkflowHost.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <unistd.h>

namespace {

// A host that keeps the questions it is asked, for the test to answer or to see withdrawn.
class QuestionRecorder : public FakeWorkflowHost
{
public:
    // One recorded question: what was asked, how it is to be answered, and whether its asker went
    // away before an answer came.
    struct Question
    {
        // A QPointer becomes null when the owner is destroyed, so a stale owner is never
        // dereferenced.
        QPointer<QObject> owner;
        QString text;
        bool yesNo = false;
        bool password = false;
        // Set by the destroyed connection made in add(); the tests take it as the sign that the
        // server withdrew the question.
        bool withdrawn = false;
        // Only one of the two callbacks is set, matching yesNo: answerYesNo for yes/no questions,
        // answerText for text and hidden questions.
        std::function<void(bool)> answerYesNo;
        std::function<void(QString)> answerText;
    };
    // Held by shared_ptr so the destroyed handler and the test can both keep a question after the
    // list changes.
    QList<std::shared_ptr<Question>> questions;

    void questionBoxFor(QObject *owner, const QString &, const QString &question,
                        std::function<void(bool)> answer) override
    {
        // A yes/no question is never hidden, so password is false.
        add(owner, question, true, false)->answerYesNo = std::move(answer);
    }
    void questionBoxFor(QObject *owner, const QString &, const QString &question,
                        std::function<void(QString)> answer, bool password) override
    {
        add(owner, question, false, password)->answerText = std::move(answer);
    }
    // Null when nothing has been asked yet; tests call waitForQuestion() first so they never get
    // the null.
    std::shared_ptr<Question> last() const { return questions.isEmpty() ? nullptr : questions.last(); }


private:
    // Builds, links and stores a question, and returns it so the caller can attach the matching
    // answer callback.
    std::shared_ptr<Question> add(QObject *owner, const QString &text, bool yesNo, bool password)
    {
        auto question = std::make_shared<Question>();
        question->owner = owner;
        question->text = text;
        question->yesNo = yesNo;
        question->password = password;
        // The connection has no context object, so it lasts as long as the owner does; the lambda
        // holds its own reference, which keeps the question alive even if the list is cleared.
        if (owner)
            QObject::connect(owner, &QObject::destroyed, [question] { question->withdrawn = true; });
        questions.append(question);
        return question;
    }
};

// Every message logged while alive, whatever its level and category.
class LogCapture
{
public:
    // Clears what an earlier capture collected, turns on the hook category and all debug output so
    // nothing escapes the check, then chains in front of the handler installed before.
    LogCapture()
    {
        s_text.clear();
        QLoggingCategory::setFilterRules(QStringLiteral("tarnholt.ask_hook=true\n*.debug=true"));
        m_previous = qInstallMessageHandler(&LogCapture::collect);
        // collect() is a plain function pointer with no object, so the previous handler must also
        // sit in a static for it to reach.
        s_previous = m_previous;
    }
    ~LogCapture()
    {
        // Restores the earlier handler and drops the filter rules set above, so later tests log as
        // before.
        qInstallMessageHandler(m_previous);
        QLoggingCategory::setFilterRules(QString());
    }
    static QString text() { return s_text; }

private:
    static void collect(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        // Every message is kept, whatever its type; it is still passed on so the normal output and
        // the warning guard see it too.
        s_text += message + QLatin1Char('\n');
        if (s_previous)
            s_previous(type, context, message);
    }
    QtMessageHandler m_previous;
    static inline QString s_text;
    static inline QtMessageHandler s_previous = nullptr;
};

// Waits with the event loop turning, so that the server can answer meanwhile.
bool ends(QProcess &process)
{
    // QProcess::waitForFinished would block the event loop, and the server in this process could
    // then never reply to the hook; qWaitFor keeps events flowing while polling. The limit is 30
    // seconds.
    return QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 30000);
}

QString hookProgram(const QString &which)
{
    // The built hook for `which` ("pass" or "yesno") in the test binaries folder.
    return testsupport::binDir() + QStringLiteral("/Lorvane--ask-%1-hook").arg(which);
}

// The current environment with the server's variables laid over it, which is what a child needs to
// find the server.
QProcessEnvironment environmentOf(const AskPassServer &server)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QMap<QString, QString> variables = server.environment();
    // Values from the server replace any already set under the same name.
    for (auto it = variables.begin(); it != variables.end(); ++it)
        environment.insert(it.key(), it.value());
    return environment;
}

const char kHostKeyQuestion[] = "The authenticity of host '[127.0.0.1]:2222 ([127.0.0.1]:2222)' can't be established.\n"
                                "ED25519 key fingerprint is SHA256:8Qd3bXwZx1gq7f0u9KzJ8i5c3Y2oRk6mXpW1l4sT0aE.\n"
                                "This key is not known by any other names.\n"
                                "Are you sure you want to continue connecting (yes/no/[fingerprint])? ";

}

// The prompt server with the real hook programs, over its real local socket.
class TestAskPassServer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void requests_data();
    void requests();
    void hooks_data();
    void hooks();
    void hookWithoutServer_data();
    void hookWithoutServer();
    void hookGoneWithdrawsQuestion_data();
    void hookGoneWithdrawsQuestion();
    void serverGoneEndsHook();
    void otherUserRefused_data();
    void otherUserRefused();
    void hookFindsTheSocket_data();
    void hookFindsTheSocket();
    void gitChildrenAskThroughTheHooks();

private:
    // Polls with the event loop running, since the server only reads its socket and calls the host
    // from events.
    bool waitForQuestion(int count = 1)
    {
        return QTest::qWaitFor([&] { return m_host->questions.size() >= count; }, 30000);
    }
    // Member order fixes destruction order at the end of the object, but cleanup() resets each one
    // explicitly beforehand.
    std::unique_ptr<testsupport::WarningGuard> m_guard;
    std::unique_ptr<QuestionRecorder> m_host;
    std::unique_ptr<AskPassServer> m_server;
};

void TestAskPassServer::initTestCase()
{
    // Every server made afterwards points its hook variables at the freshly built programs.
    AskPassServer::setHookDirectory(testsupport::binDir());
    QVERIFY2(QFile::exists(hookProgram(QStringLiteral("pass"))), "the hook programs are not built");
    QVERIFY(QFile::exists(hookProgram(QStringLiteral("yesno"))));
}

void TestAskPassServer::init()
{
    // The guard comes first so that warnings raised while the server starts are also caught.
    m_guard = std::make_unique<testsupport::WarningGuard>();
    m_host = std::make_unique<QuestionRecorder>();
    m_server = std::make_unique<AskPassServer>(m_host.get());
    QVERIFY(m_server->start());
}

void TestAskPassServer::cleanup()
{
    // The server is given a pointer to the host, so it goes first; the warning check follows once
    // both have been torn down, to cover anything logged while they shut down.
    m_server.reset();
    m_host.reset();
    QCOMPARE(m_guard->warnings(), QStringList());
    m_guard.reset();
}

void TestAskPassServer::requests_data()
{
    // Each row is a raw request, how the host should be asked, the prompt it should see, the
    // answer the test gives and the exact bytes the client must get back.
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<bool>("yesNo");
    QTest::addColumn<bool>("password");
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<QString>("answer"); // "yes"/"no" for a yes/no question
    QTest::addColumn<QByteArray>("reply");

    // The kind byte P marks a hidden question. The answer has a non-ASCII character, and the reply
    // is that text's UTF-8 bytes.
    QTest::newRow("secret") << QByteArray("PPassword for 'http://alice@127.0.0.1:8080': ") << false << true
                            << "Password for 'http://alice@127.0.0.1:8080': " << QStringLiteral("s3cr\u20act pw")
                            << QByteArray("s3cr\xe2\x82\xact pw");
    // A yes/no question (kind Y) is answered with the single byte Y or N.
    QTest::newRow("yes/no answered yes") << QByteArray("YContinue?") << true << false << "Continue?" << "yes"
                                         << QByteArray("Y");
    QTest::newRow("yes/no answered no") << QByteArray("YContinue?") << true << false << "Continue?" << "no"
                                        << QByteArray("N");
    QTest::newRow("plain text") << QByteArray("TUsername for 'http://127.0.0.1:8080': ") << false << false
                                << "Username for 'http://127.0.0.1:8080': " << "alice" << QByteArray("alice");
    QTest::newRow("any other kind byte is plain text") << QByteArray("xName?") << false << false << "Name?"
                                                       << "bob" << QByteArray("bob");
    // The explicit length of 12 keeps the NUL and the bytes after it in the array: 7 bytes of kind
    // and prompt, the NUL, then 4 more. The server must cut the prompt at the NUL.
    QTest::newRow("prompt ends at a NUL byte") << QByteArray("PPass: \0rest", 12) << false << true << "Pass: "
                                               << "p" << QByteArray("p");
    QTest::newRow("UTF-8 prompt") << QByteArray("PMot de passe pour \xc2\xab\xc3\xa9t\xc3\xa9\xc2\xbb : ") << false
                                  << true << QStringLiteral("Mot de passe pour \u00ab\u00e9t\u00e9\u00bb : ") << "x"
                                  << QByteArray("x");
    // An empty answer gets no reply bytes, only the closed connection.
    QTest::newRow("empty answer") << QByteArray("PPassword: ") << false << true << "Password: " << ""
                                  << QByteArray();
}

void TestAskPassServer::requests()
{
    QFETCH(QByteArray, request);
    QFETCH(bool, yesNo);
    QFETCH(bool, password);
    QFETCH(QString, prompt);
    QFETCH(QString, answer);
    QFETCH(QByteArray, reply);

    // A bare socket plays the hook here, so the wire format is checked without the hook programs.
    QLocalSocket client;
    client.connectToServer(m_server->connectionName());
    QVERIFY(client.waitForConnected(10000));
    client.write(request);
    QVERIFY(client.waitForBytesWritten(10000));
    QVERIFY(waitForQuestion());
    auto question = m_host->last();
    QCOMPARE(question->text, prompt);
    QCOMPARE(question->yesNo, yesNo);
    QCOMPARE(question->password, password);
    // The question counts as pending until it is answered; answering removes it at once, before
    // any event runs.
    QCOMPARE(m_server->pendingQuestions(), 1);
    if (yesNo)
        question->answerYesNo(answer == QLatin1String("yes"));
    else
        question->answerText(answer);
    QCOMPARE(m_server->pendingQuestions(), 0);
    // The reply, then the end of the connection.
    QByteArray received;
    // Reads until the server closes the connection, collecting bytes as they come; the server
    // closing is part of what is checked.
    QVERIFY(QTest::qWaitFor(
        [&] {
            received += client.readAll();
            return client.state() == QLocalSocket::UnconnectedState;
        },
        10000));
    // Bytes may still be buffered after the state turned unconnected, so one last read completes
    // the reply.
    received += client.readAll();
    QCOMPARE(received, reply);
}

void TestAskPassServer::hooks_data()
{
    // Each row runs one hook with a prompt and checks how the question was shown, and what the
    // hook printed and returned once answered.
    QTest::addColumn<QString>("hook");
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<QString>("asked"); // "yes/no", "hidden" or "plain"
    QTest::addColumn<QString>("answer"); // "yes"/"no" for a yes/no question; empty: cancelled
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<int>("exitCode");

    const QString password = QStringLiteral("Password for 'http://alice@127.0.0.1:8080': ");
    QTest::newRow("git asks for the user name") << "pass" << "Username for 'http://127.0.0.1:8080': " << "plain"
                                                << "alice" << QByteArray("alice\n") << 0;
    QTest::newRow("git asks for the password") << "pass" << password << "hidden" << "s3cret pw"
                                               << QByteArray("s3cret pw\n") << 0;
    QTest::newRow("ssh asks for the pass phrase") << "pass" << "Enter passphrase for key '/home/u/.ssh/id_ed25519': "
                                                  << "hidden" << "a long phrase" << QByteArray("a long phrase\n") << 0;
    // The pass hook turns a yes/no host key question into a yes/no box, and prints the word yes or
    // no followed by a newline.
    QTest::newRow("ssh host key confirmed") << "pass" << kHostKeyQuestion << "yes/no" << "yes" << QByteArray("yes\n")
                                            << 0;
    QTest::newRow("ssh host key refused") << "pass" << kHostKeyQuestion << "yes/no" << "no" << QByteArray("no\n")
                                          << 0;
    // An unknown prompt is asked hidden, so an unforeseen secret is not shown in clear.
    QTest::newRow("a prompt nobody foresaw is hidden") << "pass" << "Enter PIN for 'token': " << "hidden" << "1234"
                                                       << QByteArray("1234\n") << 0;
    // An empty answer counts as cancelled: the pass hook prints nothing and exits with 1.
    QTest::newRow("cancelled password") << "pass" << password << "hidden" << "" << QByteArray() << 1;
    // The yes/no hook answers by exit code alone: 0 for yes and 1 for no, with no output.
    QTest::newRow("yes/no hook: yes") << "yesno" << "Unlink of file 'a.txt' failed. Should I try again? (y/n) "
                                      << "yes/no" << "yes" << QByteArray() << 0;
    QTest::newRow("yes/no hook: no") << "yesno" << "Unlink of file 'a.txt' failed. Should I try again? (y/n) "
                                     << "yes/no" << "no" << QByteArray() << 1;
}

void TestAskPassServer::hooks()
{
    QFETCH(QString, hook);
    QFETCH(QString, prompt);
    QFETCH(QString, asked);
    QFETCH(QString, answer);
    QFETCH(QByteArray, output);
    QFETCH(int, exitCode);

    // Capture starts before the hook runs, so whatever the server logs about the request is seen.
    LogCapture log;
    QProcess process;
    // The prompt is the hook's only argument, as git and ssh pass it.
    process.setProcessEnvironment(environmentOf(*m_server));
    process.start(hookProgram(hook), {prompt});
    QVERIFY(waitForQuestion());
    auto question = m_host->last();
    QCOMPARE(question->text, prompt);
    QCOMPARE(question->yesNo ? QStringLiteral("yes/no") : question->password ? QStringLiteral("hidden")
                                                                            : QStringLiteral("plain"),
             asked);
    if (question->yesNo)
        question->answerYesNo(answer == QLatin1String("yes"));
    else
        question->answerText(answer);
    QVERIFY(ends(process));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.readAllStandardOutput(), output);
    QCOMPARE(process.exitCode(), exitCode);
    // The answer goes to standard output alone: not to the hook's errors, not to the log.
    if (!question->yesNo && !answer.isEmpty()) {
        QVERIFY(!process.readAllStandardError().contains(answer.toUtf8()));
        // The prompt is in the log, which shows logging was on, so the missing answer below means
        // something.
        QVERIFY(LogCapture::text().contains(prompt.left(10)));
        QVERIFY2(!LogCapture::text().contains(answer), qPrintable(LogCapture::text()));
    }
}

void TestAskPassServer::hookWithoutServer_data()
{
    // Each row breaks the route to the server in a different way, and both hooks must give up with
    // exit code 2 and no output.
    QTest::addColumn<QString>("connection"); // empty: the variable is not set
    QTest::newRow("no connection named") << QString();
    // A freshly made name that no server listens on.
    QTest::newRow("nothing listens") << AskPassServer::makeConnectionName();
    // Longer than a Unix socket path allows, so the hook cannot even form the address.
    QTest::newRow("name too long for a socket") << QString(200, QLatin1Char('x'));
}

void TestAskPassServer::hookWithoutServer()
{
    QFETCH(QString, connection);
    // The environment is taken from the running server and then altered, so only the connection
    // variable differs from a working setup.
    for (const QString &hook : {QStringLiteral("pass"), QStringLiteral("yesno")}) {
        QProcessEnvironment environment = environmentOf(*m_server);
        if (connection.isEmpty())
            environment.remove(QStringLiteral("LORVANE_HOOK_CONNECTION"));
        else
            environment.insert(QStringLiteral("LORVANE_HOOK_CONNECTION"), connection);
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(hookProgram(hook), {QStringLiteral("Password: ")});
        QVERIFY(ends(process));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 2);
        QCOMPARE(process.readAllStandardOutput(), QByteArray());
    }
    // No hook reached the server, so nothing was asked.
    QVERIFY(m_host->questions.isEmpty());
}

void TestAskPassServer::hookGoneWithdrawsQuestion_data()
{
    QTest::addColumn<bool>("killParent");
    QTest::newRow("the hook is killed") << false;
    // As when git or ssh is cancelled while its hook waits for the user.
    QTest::newRow("the program that ran it ends") << true;
}

void TestAskPassServer::hookGoneWithdrawsQuestion()
{
    // Either the hook itself dies, or its parent does while the hook lives on.
    QFETCH(bool, killParent);
    QProcess process;
    process.setProcessEnvironment(environmentOf(*m_server));
    // With -c, the first argument after the script becomes $0, so "$0" runs the hook path with the
    // prompt.
    if (killParent) {
        // The shell stays the hook's parent: it has more to do after it.
        process.start(QStringLiteral("/bin/sh"),
                      {QStringLiteral("-c"), QStringLiteral("\"$0\" 'Password: '; echo done"), hookProgram("pass")});
    } else {
        process.start(hookProgram("pass"), {QStringLiteral("Password: ")});
    }
    QVERIFY(waitForQuestion());
    auto question = m_host->last();
    QVERIFY(!question->withdrawn);
    QCOMPARE(m_server->pendingQuestions(), 1);
    // kill() ends the started program: the hook itself or, with killParent, only the shell,
    // leaving the hook running.
    process.kill();
    // The server must notice the hook is gone and destroy the owner of the question, which sets
    // withdrawn through the recorder.
    QTRY_VERIFY_WITH_TIMEOUT(question->withdrawn, 30000);
    QCOMPARE(m_server->pendingQuestions(), 0);
    ends(process);
}

void TestAskPassServer::serverGoneEndsHook()
{
    // As when the window is closed while a question waits.
    QProcess process;
    // An unanswered question is left waiting when the server is destroyed.
    process.setProcessEnvironment(environmentOf(*m_server));
    process.start(hookProgram("pass"), {QStringLiteral("Password: ")});
    QVERIFY(waitForQuestion());
    // Destroying the server closes the hook's connection without any reply.
    m_server.reset();
    QVERIFY(ends(process));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    // The hook ends as if cancelled: exit code 1 and nothing printed.
    QCOMPARE(process.exitCode(), 1);
    QCOMPARE(process.readAllStandardOutput(), QByteArray());
}

void TestAskPassServer::otherUserRefused_data()
{
    // Each row says whether the socket file's permissions are widened, and the exit code the
    // foreign hook must end with.
    QTest::addColumn<bool>("openSocketFile");
    QTest::addColumn<int>("exitCode");
    // The socket file is the user's alone: another user cannot even connect.
    QTest::newRow("socket as made") << false << 2;
    // Were the file opened up, the server still turns the stranger away unanswered.
    QTest::newRow("socket file opened to all") << true << 1;
}

void TestAskPassServer::otherUserRefused()
{
    QFETCH(bool, openSocketFile);
    QFETCH(int, exitCode);
    // setpriv can only switch to another user when run as root.
    if (geteuid() != 0)
        QSKIP("needs root to run the hook as another user");
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (setpriv.isEmpty())
        QSKIP("setpriv is not installed");
    // The server logs this warning on refusing a foreign peer, and the guard would otherwise fail
    // the test in cleanup().
    m_guard->allow(QStringLiteral("refused a connection of another user"));
    // A copy of the hook that the other user may run.
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/lorvane-hook-XXXXXX"));
    QVERIFY(folder.isValid());
    // The folder must be readable and searchable by others, so the other user can run the copy
    // placed in it.
    QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                                             | QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup);
    const QString hook = folder.path() + QStringLiteral("/Lorvane--ask-pass-hook");
    QVERIFY(QFile::copy(hookProgram("pass"), hook));
    // The socket file lives in the temp folder under the connection name; the test relies on that
    // layout to change its mode.
    const QString socketFile = QDir::tempPath() + QLatin1Char('/') + m_server->connectionName();
    QVERIFY(QFile::exists(socketFile));
    // The value sets every read, write and execute flag for owner, user, group and other.
    if (openSocketFile)
        QVERIFY(QFile::setPermissions(socketFile, QFileDevice::Permissions(0x7777)));

    QProcess process;
    process.setProcessEnvironment(environmentOf(*m_server));
    // Runs the hook copy under a different user and group id with no extra groups, so the server
    // sees a peer that is not the current user.
    process.start(setpriv, {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                            QStringLiteral("--clear-groups"), hook, QStringLiteral("Password: ")});
    QVERIFY(ends(process));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QVERIFY2(process.exitCode() == exitCode, process.readAllStandardError().constData());
    QCOMPARE(process.readAllStandardOutput(), QByteArray());
    // Neither row reaches the host: the refusal happens before any question is raised.
    QVERIFY(m_host->questions.isEmpty());
}

void TestAskPassServer::hookFindsTheSocket_data()
{
    // Each row adds a different trailing form to the TMPDIR value; the hook must reach the socket
    // the server made all the same.
    QTest::addColumn<QString>("suffix");
    QTest::newRow("plain folder") << "";
    QTest::newRow("trailing slash") << "/";
    QTest::newRow("doubled slashes") << "//";
    QTest::newRow("dot segment") << "/.";
}

void TestAskPassServer::hookFindsTheSocket()
{
    QFETCH(QString, suffix);
    // The hook finds the server where the server put it, whatever TMPDIR looks like.
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/lorvane-tmp-XXXXXX"));
    QVERIFY(folder.isValid());
    // TMPDIR is saved both as a value and as set or unset, so it can be restored to exactly what
    // it was.
    const QByteArray saved = qgetenv("TMPDIR");
    const bool hadTmp = qEnvironmentVariableIsSet("TMPDIR");
    // Only the server's start runs under the altered TMPDIR, and it is restored right after, so no
    // later code sees it.
    qputenv("TMPDIR", QFile::encodeName(folder.path() + suffix));
    AskPassServer server(m_host.get());
    const bool listening = server.start();
    if (hadTmp)
        qputenv("TMPDIR", saved);
    else
        qunsetenv("TMPDIR");
    // Checked after the restore, so a failure cannot leave TMPDIR altered.
    QVERIFY(listening);
    // askhook::socketPath works out the path the hook would use from the connection name and the
    // same TMPDIR text.
    const QString path = QString::fromStdString(
        askhook::socketPath(server.connectionName().toStdString(), QFile::encodeName(folder.path() + suffix)));
    QLocalSocket client;
    client.connectToServer(path);
    QVERIFY2(client.waitForConnected(10000), qPrintable(path));
}

void TestAskPassServer::gitChildrenAskThroughTheHooks()
{
    // With no hook folder set, the servers inside these AppStates use their default, which the
    // variables below must point to: the folder of the running executable.
    AskPassServer::setHookDirectory(QString());
    AppState first;
    AppState second;
    // Restored for the other tests, which use the built hook folder.
    AskPassServer::setHookDirectory(testsupport::binDir());
    QVERIFY(first.askPassServer()->isListening());
    QVERIFY(second.askPassServer()->isListening());
    // Two instances each get their own server name, so the children of one never ask the other.
    QVERIFY(first.askPassServer()->connectionName() != second.askPassServer()->connectionName());
    // The pattern is 10 lowercase hex digits between fixed parts, so the name differs from run to
    // run.
    QVERIFY(QRegularExpression(QStringLiteral("^Lorvane_[0-9a-f]{10}_askhook_name$"))
                .match(first.askPassServer()->connectionName())
                .hasMatch());

    // What a git child of the program finds in its environment.
    PlainGitReader reader;
    // git runs the alias as a shell command because of the leading !, so env prints the
    // environment git's children receive from the executor.
    GitExecutor executor(&first, {QStringLiteral("-c"), QStringLiteral("alias.environment=!env"),
                                  QStringLiteral("environment")},
                         &reader);
    QVERIFY(executor.start(QDir::tempPath()));
    int exitCode = -1;
    QVERIFY(executor.waitForFinished(&exitCode));
    const QStringList lines = QString::fromUtf8(reader.standardOutput()).split(QLatin1Char('\n'));
    const QString folder = QCoreApplication::applicationDirPath();
    // The hook paths are built from the folder found above, and the last two variables make
    // askpass required and stop git prompting on the terminal.
    for (const QString &expected :
         {QStringLiteral("LORVANE_HOOK_CONNECTION=") + first.askPassServer()->connectionName(),
          QStringLiteral("GIT_ASKPASS=") + folder + QStringLiteral("/Lorvane--ask-pass-hook"),
          QStringLiteral("SSH_ASKPASS=") + folder + QStringLiteral("/Lorvane--ask-pass-hook"),
          QStringLiteral("GIT_ASK_YESNO=") + folder + QStringLiteral("/Lorvane--ask-yesno-hook"),
          QStringLiteral("SSH_ASKPASS_REQUIRE=force"), QStringLiteral("GIT_TERMINAL_PROMPT=0")})
        QVERIFY2(lines.contains(expected), qPrintable(expected));
}

LORVANE_TEST_MAIN(TestAskPassServer)
#include "tst_AskPassServer.moc"
