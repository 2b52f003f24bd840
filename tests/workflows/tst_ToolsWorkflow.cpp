/*
 * Tests the tools workflow against real scratch git repositories. Tools are defined as
 * `guitool.<name>.*` configuration keys, and each repository is loaded through a
 * RepositoryHarness. AppState is then asked to list the tools in its models or to start one.
 * Started tools point at a recorder executable, which writes its working folder and arguments to
 * the file named by TOOL_RECORD; runRecorded sets that variable for each call and polls for the
 * file. `lineForPosition` is checked directly on diff text and again through diffs produced by
 * DiffModel. libgit2 is initialised once in initTestCase and shut down in cleanupTestCase.
 */
#include "app/AppState.h"
#include "tests/app/RepositoryHarness.h"
#include "tests/support/ScratchRepo.h"
#include "tests/support/TestEnvironment.h"
#include "tests/workflows/Recorder.h"
#include "workflows/ToolsWorkflow.h"

#include <QAbstractItemModel>
#include <git2.h>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

using testsupport::RepositoryHarness;
using testsupport::ScratchRepo;

// Tools from a real repository's configuration, started as real processes: a recorder script
// writes down where and with which arguments it ran.
class TestToolsWorkflow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase() { git_libgit2_shutdown(); }
    void listsFollowTheConfigurationOnEveryLoad();
    void fileNameReachesToolAsOneArgument_data();
    void fileNameReachesToolAsOneArgument();
    void lineForPosition_data();
    void lineForPosition();
    void lineOfPositionInRealDiff_data();
    void lineOfPositionInRealDiff();
    void toolsThatCannotStart_data();
    void toolsThatCannotStart();
    void repositoryToolGetsTheRepositoryFolder();
    void conflictToolAtALineOfAConflictedFile();
    void externalTerminalAndFileManager_data();
    void externalTerminalAndFileManager();

private:
    // Starts the tool through AppState and waits for the recorder's report: the working
    // folder, then every argument.
    QStringList runRecorded(const std::function<void()> &invoke);
    // Writes each key as `guitool.<tool>.<key>` through `git config` in the given repository, so
    // the harness reads the tools exactly as git stores them.
    static void configure(ScratchRepo &repo, const QString &tool, const QMap<QString, QString> &keys);
    // Starts loading the selected repository and waits up to 30 seconds for the harness to become
    // idle, so the tool models are filled before the caller inspects them.
    static void load(RepositoryHarness &harness);
    // Turns a tool model into "name|icon" strings, or returns a marker string when the model or
    // its roles are not as expected.
    static QStringList names(const QVariant &model);

    // Absolute path of the recorder executable written in initTestCase.
    QString m_recorder;
    // Folder that receives one record file per tool run.
    QString m_recordDir;
    // Counter giving each run its own record file, so a file left by an earlier run can never
    // satisfy a later wait.
    int m_records = 0;
};

void TestToolsWorkflow::initTestCase()
{
    git_libgit2_init();
    m_recordDir = testsupport::makeTempDir(QStringLiteral("records"));
    // The executable's name contains a space, so every command that runs it wraps the path in
    // single quotes.
    m_recorder = recorder::writeExecutable(testsupport::makeTempDir(QStringLiteral("bin")) + QStringLiteral("/record tool"),
                                           recorder::script());
    // An empty path means the recorder could not be written, and every test that starts a tool
    // depends on it.
    QVERIFY(!m_recorder.isEmpty());
}

QStringList TestToolsWorkflow::runRecorded(const std::function<void()> &invoke)
{
    // For example, the third run in this process writes to `records/record-3`.
    const QString record = m_recordDir + QStringLiteral("/record-%1").arg(++m_records);
    // The variable is set before `invoke` so that the process started by it sees it in its
    // environment.
    qputenv("TOOL_RECORD", QFile::encodeName(record));
    invoke();
    // Polls for up to 20 seconds. On a timeout, the sentinel list makes the caller's QCOMPARE fail
    // with a readable value instead of a missing record.
    if (!QTest::qWaitFor([&] { return QFile::exists(record); }, 20000))
        return {QStringLiteral("<the tool did not run>")};
    return recorder::read(record);
}

void TestToolsWorkflow::configure(ScratchRepo &repo, const QString &tool, const QMap<QString, QString> &keys)
{
    for (auto it = keys.cbegin(); it != keys.cend(); ++it)
        repo.git({QStringLiteral("config"), QStringLiteral("guitool.%1.%2").arg(tool, it.key()), it.value()});
}

void TestToolsWorkflow::load(RepositoryHarness &harness)
{
    harness.state()->startLoadRepository();
    QVERIFY(harness.waitIdle(30000));
}

QStringList TestToolsWorkflow::names(const QVariant &model)
{
    // The model arrives as a QVariant holding a QObject pointer; anything that is not a
    // QAbstractItemModel gives a null pointer and the "<no model>" marker.
    auto *items = qobject_cast<QAbstractItemModel *>(model.value<QObject *>());
    QStringList result;
    if (!items)
        return {QStringLiteral("<no model>")};
    const QHash<int, QByteArray> roles = items->roleNames();
    // Roles are looked up by their role names; `key` gives -1 when a name is absent.
    const int nameRole = roles.key("toolName", -1);
    const int iconRole = roles.key("toolIcon", -1);
    for (int row = 0; row < items->rowCount(); ++row) {
        const QModelIndex index = items->index(row, 0);
        // The shown text is the name, and the name role says the same.
        if (index.data(Qt::DisplayRole) != index.data(nameRole) || iconRole < 0)
            return {QStringLiteral("<roles differ>")};
        // For example, the tool "Edit" with the icon key "check" gives "Edit|" followed by the
        // check glyph.
        result << index.data(nameRole).toString() + QLatin1Char('|') + index.data(iconRole).toString();
    }
    return result;
}

void TestToolsWorkflow::listsFollowTheConfigurationOnEveryLoad()
{
    ScratchRepo repo(QStringLiteral("tool lists"));
    repo.commitFile(QStringLiteral("a.txt"), "a\n");
    const QString check = QString(QChar(0xf00c)); // the icon font's glyph for "check"
    const QString undefined = QString(QChar(0xf059));
    configure(repo, QStringLiteral("Edit"), {{"cmd", "edit $FILENAME"}, {"needsfile", "yes"}, {"icon", "check"}});
    configure(repo, QStringLiteral("Blame"), {{"cmd", "blame $FILENAME"}, {"needsfile", "true"}});
    configure(repo, QStringLiteral("Resolve"), {{"cmd", "meld $FILENAME"}, {"needsfile", "1"}, {"filter", "conflict"}});
    // No `needsfile` key, so this tool lands in the repository list only.
    configure(repo, QStringLiteral("Build"), {{"cmd", "make"}});
    // Has the conflict filter but does not need a file, so it appears in none of the three lists.
    configure(repo, QStringLiteral("Conflict without file"), {{"cmd", "x"}, {"filter", "conflict"}});
    // A filter other than "conflict" keeps this tool out of both the file list and the conflict
    // list.
    configure(repo, QStringLiteral("Other filter"), {{"cmd", "x"}, {"filter", "binary"}, {"needsfile", "yes"}});
    // The filter value is compared case by case: "Conflict" does not count as "conflict", so this
    // tool shows in no list.
    configure(repo, QStringLiteral("Case"), {{"cmd", "x"}, {"filter", "Conflict"}, {"needsfile", "yes"}});

    RepositoryHarness harness;
    AppState *state = harness.state();
    // The spy is created before the first load so that the change signals from that load are
    // counted.
    QSignalSpy fileChanged(state, &AppState::fileToolsModelChanged);
    QVERIFY(harness.addAndSelect(repo.path()));
    load(harness);
    // The list is sorted by name, so Blame comes before Edit even though Edit was configured
    // first; tools without an icon key get the glyph held in `undefined`.
    QCOMPARE(names(state->fileToolsModel()), (QStringList{"Blame|" + undefined, "Edit|" + check}));
    QCOMPARE(names(state->conflictToolsModel()), (QStringList{"Resolve|" + undefined}));
    QCOMPARE(names(state->repositoryToolsModel()), (QStringList{"Build|" + undefined}));
    QVERIFY(fileChanged.count() >= 1);

    // Changed configuration: the next load shows it.
    repo.git({"config", "--remove-section", "guitool.Edit"});
    configure(repo, QStringLiteral("Annotate"), {{"cmd", "annotate $FILENAME"}, {"needsfile", "yes"}});
    load(harness);
    QCOMPARE(names(state->fileToolsModel()), (QStringList{"Annotate|" + undefined, "Blame|" + undefined}));

    // Another repository without tools empties every list.
    ScratchRepo plain(QStringLiteral("no tools"));
    plain.commitFile(QStringLiteral("a.txt"), "a\n");
    // Switching the selection to a repository with no guitool keys must leave every model empty,
    // not keep the previous repository's tools.
    QVERIFY(harness.addAndSelect(plain.path()));
    load(harness);
    QCOMPARE(names(state->fileToolsModel()), QStringList());
    QCOMPARE(names(state->conflictToolsModel()), QStringList());
    QCOMPARE(names(state->repositoryToolsModel()), QStringList());
}

void TestToolsWorkflow::fileNameReachesToolAsOneArgument_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("arguments"); // the tool's command after the program
    // The row's `arguments` value follows the quoted recorder path in the configured command; each
    // expected entry has `%F` replaced by the absolute path of the file.
    QTest::addColumn<QStringList>("expected"); // %F: the file's absolute path

    const QStringList quotedAndLine{"%F", "0"};
    // Quoted or not, `$FILENAME` gives one argument. `$LINE` becomes "0" because invokeTool passes
    // no position.
    QTest::newRow("plain name") << "notes.txt" << "\"$FILENAME\" $LINE" << quotedAndLine;
    QTest::newRow("spaces") << "my  notes file.txt" << "$FILENAME $LINE" << quotedAndLine;
    QTest::newRow("quotes") << "it's \"quoted\".txt" << "$FILENAME $LINE" << quotedAndLine;
    // These three rows put shell syntax into the name; the test then looks for any file named
    // `pwned*`, which would exist only if part of the name ran as a command.
    QTest::newRow("semicolon") << "a;touch pwned-semicolon" << "$FILENAME $LINE" << quotedAndLine;
    QTest::newRow("command substitution") << "$(touch pwned-substitution)" << "$FILENAME $LINE" << quotedAndLine;
    QTest::newRow("backticks") << "`touch pwned-backtick`" << "$FILENAME $LINE" << quotedAndLine;
    QTest::newRow("leading dash") << "-rf --help" << "$FILENAME $LINE" << quotedAndLine;
    QTest::newRow("non-ASCII") << "Grüße 😀.txt" << "$FILENAME $LINE" << quotedAndLine;
    // A file name that looks like a variable is not filled in again.
    QTest::newRow("name with $LINE") << "report-$LINE-$FILENAME.txt" << "$FILENAME $LINE" << quotedAndLine;
    // Variable names match regardless of case.
    QTest::newRow("lower case") << "lower.txt" << "$filename" << QStringList{"%F"};
    // Variables are also replaced inside a word, giving `--file=<path>:0` as one argument.
    QTest::newRow("mixed case in a word") << "mixed.txt" << "--file=$FileName:$line" << QStringList{"--file=%F:0"};
    // The command is split into words with shell-like quoting, so `'two words'` arrives as a
    // single argument without its quotes.
    QTest::newRow("no variables") << "x.txt" << "fixed 'two words'" << QStringList{"fixed", "two words"};
    // An unknown variable stays as written, while `$FILENAMEX` has its `$FILENAME` prefix replaced
    // and keeps the trailing "X".
    QTest::newRow("unknown variable kept") << "x.txt" << "$HOME_DIR $FILENAMEX" << QStringList{"$HOME_DIR", "%FX"};
}

void TestToolsWorkflow::fileNameReachesToolAsOneArgument()
{
    QFETCH(QString, fileName);
    QFETCH(QString, arguments);
    QFETCH(QStringList, expected);

    ScratchRepo repo(QStringLiteral("tool args"));
    repo.commitFile(QStringLiteral("a.txt"), "a\n");
    // The odd file name exists as an untracked file in the working folder, next to the committed
    // `a.txt`.
    repo.write(fileName, "content\n");
    QString recorder = m_recorder;
    configure(repo, QStringLiteral("record"),
              {{"cmd", "'" + recorder + "' " + arguments}, {"needsfile", "yes"}});
    RepositoryHarness harness;
    QVERIFY(harness.addAndSelect(repo.path()));
    load(harness);

    // The canonical path is used because the recorder reports the resolved working folder.
    const QString root = QDir(repo.path()).canonicalPath();
    // The file name is passed relative to the repository, and the tool must receive it as an
    // absolute path under the root.
    const QStringList record = runRecorded([&] { harness.state()->invokeTool(QStringLiteral("record"), fileName); });
    // The recorder reports its working folder first, which must be the repository root.
    QStringList want{root};
    for (const QString &argument : expected)
        want << QString(argument).replace(QLatin1String("%F"), root + QLatin1Char('/') + fileName);
    QCOMPARE(record, want);
    // A successful start must produce no user message.
    QCOMPARE(harness.takeMessages(), QStringList());
    // Nothing in the name ran as a command.
    const QStringList pwned = QDir(repo.path()).entryList({QStringLiteral("pwned*")})
                              + QDir::current().entryList({QStringLiteral("pwned*")});
    QCOMPARE(pwned, QStringList());
}

void TestToolsWorkflow::lineForPosition_data()
{
    QTest::addColumn<QString>("diff");
    QTest::addColumn<QString>("marker"); // the position is that of the first occurrence
    // The tested position is the index of the first occurrence of `marker` in the diff plus this
    // offset.
    QTest::addColumn<int>("offset");     // added to the marker's position
    QTest::addColumn<QString>("line");

    // Two hunks whose new sides start at 10 and 30, so added and context lines count upward from
    // those numbers.
    const QString twoHunks = QStringLiteral("@@ -3,4 +10,6 @@ fn\n"
                                            " ctx1\n"
                                            "-gone\n"
                                            "+new1\n"
                                            "+new2\n"
                                            " ctx2\n"
                                            "@@ -20,3 +30,3 @@\n"
                                            " c20\n"
                                            "-d21\n"
                                            "+a31\n"
                                            " c22\n");
    // The first body line of a hunk is its new-side start line, 10.
    QTest::newRow("first line after header") << twoHunks << " ctx1" << 0 << "10";
    // A removed line does not advance the new-side count, so the position inside "-gone" reports
    // 10, the same as the context line before it.
    QTest::newRow("removed line adds nothing") << twoHunks << "-gone" << 2 << "10";
    QTest::newRow("added line after removed") << twoHunks << "+new1" << 0 << "11";
    QTest::newRow("second added line") << twoHunks << "+new2" << 3 << "12";
    QTest::newRow("context after additions") << twoHunks << " ctx2" << 0 << "13";
    QTest::newRow("end of a line belongs to it") << twoHunks << "+new2\n" << 5 << "12";
    // A position inside a hunk header reports that hunk's new-side start line.
    QTest::newRow("header line") << twoHunks << "@@ -3" << 4 << "10";
    QTest::newRow("second hunk header") << twoHunks << "@@ -20" << 0 << "30";
    QTest::newRow("second hunk context") << twoHunks << " c20" << 1 << "30";
    QTest::newRow("second hunk added") << twoHunks << "+a31" << 0 << "31";
    QTest::newRow("second hunk last") << twoHunks << " c22" << 2 << "32";

    // Positions are QString indices, and the emoji take two UTF-16 units each. The rows check that
    // this does not shift the count for the later hunk.
    const QString nonAscii = QStringLiteral("@@ -1,3 +1,3 @@\n"
                                            " Größe: 😀😀😀 – äöü ÄÖÜ ß\n"
                                            "-日本語のテキスト\n"
                                            "+日本語の文章\n"
                                            "@@ -40,2 +40,3 @@\n"
                                            " ünchanged\n"
                                            "+äh 😀\n"
                                            "+target\n");
    // In the hunk starting at 40: "ünchanged" is 40, "+äh 😀" is 41 and "+target" is 42.
    QTest::newRow("second hunk below non-ASCII text") << nonAscii << "+target" << 2 << "42";
    QTest::newRow("non-ASCII line itself") << nonAscii << "+äh" << 3 << "41";

    QTest::newRow("header without counts") << QStringLiteral("@@ -1 +1 @@\n-a\n+b\n") << "+b" << 0 << "1";
    QTest::newRow("new file") << QStringLiteral("new file mode 100644\n@@ -0,0 +1,2 @@\n+a\n+b\n") << "+b" << 0 << "2";
    // A position in the file header above the first hunk reports that hunk's start line, here 5.
    QTest::newRow("above the first hunk") << QStringLiteral("new file mode 100644\n@@ -0,0 +5,2 @@\n+a\n")
                                          << "new" << 0 << "5";
    // A fully deleted file has a new-side range of +0,0, so every line reports 0.
    QTest::newRow("deleted file") << QStringLiteral("deleted file mode 100644\n@@ -1,2 +0,0 @@\n-a\n-b\n") << "-b" << 0
                                  << "0";
    QTest::newRow("no newline marker is no line")
        << QStringLiteral("@@ -1,2 +1,2 @@\n-a\n\\ No newline at end of file\n+b\n+c\n") << "+c" << 0 << "2";
    // In the combined diff the last range (+1,4) is the new side, and each line has two prefix
    // columns. "  same" is 1, the two lines with a '-' in a column are skipped, "++both" is 2 and
    // "+ mine" is 3.
    QTest::newRow("combined diff of a merge")
        << QStringLiteral("@@@ -1,2 -1,2 +1,4 @@@\n  same\n- ours\n -theirs\n++both\n+ mine\n") << "+ mine" << 0
        << "3";
    // Without any hunk header, the result is "0".
    QTest::newRow("no hunk at all") << QStringLiteral("Binary files a/x and b/x differ\n") << "differ" << 0 << "0";
    // A header whose ranges cannot be read also gives "0".
    QTest::newRow("broken header") << QStringLiteral("@@ garbage @@\n+a\n") << "+a" << 0 << "0";
}

void TestToolsWorkflow::lineForPosition()
{
    QFETCH(QString, diff);
    QFETCH(QString, marker);
    QFETCH(int, offset);
    QFETCH(QString, line);
    const int position = diff.indexOf(marker);
    QVERIFY(position >= 0);
    QCOMPARE(ToolsWorkflow::lineForPosition(diff, position + offset), line);
    // Positions before the start or past the end of the text report "0" for every row.
    QCOMPARE(ToolsWorkflow::lineForPosition(diff, -1), QStringLiteral("0"));
    QCOMPARE(ToolsWorkflow::lineForPosition(diff, diff.size() + 1), QStringLiteral("0"));
}

void TestToolsWorkflow::lineOfPositionInRealDiff_data()
{
    QTest::addColumn<QString>("text"); // the diff line clicked
    QTest::addColumn<QString>("line");
    QTest::newRow("added line in the second hunk") << "+changed thirty" << "30";
    QTest::newRow("context after it") << " Zeile 31 – größer 😀 ÄÖÜ 日本" << "31";
    QTest::newRow("first hunk") << "+changed three" << "3";
}

void TestToolsWorkflow::lineOfPositionInRealDiff()
{
    QFETCH(QString, text);
    QFETCH(QString, line);

    // Non-ASCII text (some of it outside the basic plane) above the second hunk.
    ScratchRepo repo(QStringLiteral("positions"));
    QStringList lines;
    // Forty lines, each carrying the multi-byte text described above.
    for (int i = 1; i <= 40; ++i)
        lines << QStringLiteral("Zeile %1 – größer 😀 ÄÖÜ 日本").arg(i);
    repo.commitFile(QStringLiteral("file ü.txt"), lines.join(QLatin1Char('\n')).toUtf8() + '\n');
    lines[2] = QStringLiteral("changed three");
    lines[29] = QStringLiteral("changed thirty");
    repo.write(QStringLiteral("file ü.txt"), lines.join(QLatin1Char('\n')).toUtf8() + '\n');
    configure(repo, QStringLiteral("record"), {{"cmd", "'" + m_recorder + "' $FILENAME $LINE"}, {"needsfile", "yes"}});

    RepositoryHarness harness;
    QVERIFY(harness.addAndSelect(repo.path()));
    load(harness);
    DiffModel *model = harness.diffModel();
    // The diff model fills in asynchronously, so the test waits until it reports completion before
    // reading rows.
    QVERIFY(QTest::qWaitFor([&] { return model->completed(); }, 30000));
    // Only the one modified file should appear.
    QCOMPARE(model->rowCount(), 1);
    const QString diff = QString::fromUtf8(model->diffAt(0)->diff());
    // The newlines on both sides make the match a whole diff line; `position` lands on the newline
    // before it.
    const int position = diff.indexOf(QLatin1Char('\n') + text + QLatin1Char('\n'));
    QVERIFY2(position >= 0, qPrintable(diff));

    const QString root = QDir(repo.path()).canonicalPath();
    const QStringList record = runRecorded(
        [&] { harness.state()->invokeToolPosition(QStringLiteral("record"), model, 0, position + 1 + text.size() / 2); });
    // The recorder reports the working folder, the absolute file path and the line number.
    QCOMPARE(record, (QStringList{root, root + QStringLiteral("/file ü.txt"), line}));
}

void TestToolsWorkflow::toolsThatCannotStart_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing program")
        << "/nonexistent/editor $FILENAME"
        << "Failed to start tool 'broken': /nonexistent/editor, Failed to start (File not found)";
    QTest::newRow("program not on the path")
        << "lorvane-no-such-program-x $FILENAME"
        << "Failed to start tool 'broken': lorvane-no-such-program-x, Failed to start (File not found)";
    QTest::newRow("unterminated quote")
        << "editor 'open $FILENAME"
        << "Cannot run tool 'broken': its command 'editor 'open $FILENAME' cannot be read: ";
}

void TestToolsWorkflow::toolsThatCannotStart()
{
    QFETCH(QString, command);
    QFETCH(QString, message);
    ScratchRepo repo(QStringLiteral("broken tool"));
    repo.commitFile(QStringLiteral("a.txt"), "a\n");
    configure(repo, QStringLiteral("broken"), {{"cmd", command}, {"needsfile", "yes"}});
    RepositoryHarness harness;
    QVERIFY(harness.addAndSelect(repo.path()));
    load(harness);

    harness.state()->invokeTool(QStringLiteral("broken"), QStringLiteral("a.txt"));
    QStringList messages;
    // Messages are accumulated across polls until at least one arrives, for up to 20 seconds.
    QVERIFY(QTest::qWaitFor([&] { return !(messages += harness.takeMessages()).isEmpty(); }, 20000));
    // Exactly one message is expected for a tool that failed.
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages.first().startsWith(message), qPrintable(messages.first()));

    // A tool that is not configured is not started and not reported as started.
    QVERIFY(!harness.state()->toolsWorkflow()->startTool(QStringLiteral("unknown"), {}));
}

void TestToolsWorkflow::repositoryToolGetsTheRepositoryFolder()
{
    ScratchRepo repo(QStringLiteral("whole repository"));
    repo.commitFile(QStringLiteral("a.txt"), "a\n");
    // No `needsfile` key, so this is a repository tool; with an empty file name, `$FILENAME`
    // becomes the repository root and `$LINE` becomes "0".
    configure(repo, QStringLiteral("Build all"), {{"cmd", "'" + m_recorder + "' --in \"$FILENAME\" $LINE"}});
    RepositoryHarness harness;
    QVERIFY(harness.addAndSelect(repo.path()));
    load(harness);
    const QString root = QDir(repo.path()).canonicalPath();
    QCOMPARE(runRecorded([&] { harness.state()->invokeTool(QStringLiteral("Build all"), QString()); }),
             (QStringList{root, "--in", root, "0"}));
}

void TestToolsWorkflow::conflictToolAtALineOfAConflictedFile()
{
    ScratchRepo repo(QStringLiteral("conflicted"));
    repo.commitFile(QStringLiteral("a.txt"), "a\n");
    // This leaves `both.txt` in a conflicted state in the working folder.
    repo.conflict(QStringLiteral("both.txt"));
    configure(repo, QStringLiteral("Resolve"),
              {{"cmd", "'" + m_recorder + "' $FILENAME:$LINE"}, {"needsfile", "yes"}, {"filter", "conflict"}});
    RepositoryHarness harness;
    QVERIFY(harness.addAndSelect(repo.path()));
    load(harness);
    DiffModel *model = harness.diffModel();
    QVERIFY(QTest::qWaitFor([&] { return model->completed(); }, 30000));
    QCOMPARE(model->rowCount(), 1);
    // The only row must be marked as a conflict, which is what offers the conflict tools.
    QVERIFY(model->diffAt(0)->conflict());
    // Only the tool with the conflict filter is listed, with the glyph for a tool without an icon
    // key.
    QCOMPARE(names(harness.state()->conflictToolsModel()), QStringList{"Resolve|" + QString(QChar(0xf059))});

    // The working file holds the conflict markers; "theirs" is its fourth line.
    const QString diff = QString::fromUtf8(model->diffAt(0)->diff());
    const int position = diff.indexOf(QStringLiteral("theirs\n"));
    QVERIFY2(position >= 0, qPrintable(diff));
    const QString root = QDir(repo.path()).canonicalPath();
    // `$FILENAME:$LINE` is one word, so the recorder receives `<root>/both.txt:4` as a single
    // argument.
    QCOMPARE(runRecorded([&] { harness.state()->invokeToolPosition(QStringLiteral("Resolve"), model, 0, position); }),
             (QStringList{root, root + QStringLiteral("/both.txt:4")}));
}

void TestToolsWorkflow::externalTerminalAndFileManager_data()
{
    QTest::addColumn<bool>("terminal");
    QTest::addColumn<QStringList>("programs"); // fake programs put on PATH
    QTest::addColumn<QString>("terminalVariable");
    QTest::addColumn<QStringList>("expected"); // %R: the repository; empty: a message instead
    QTest::addColumn<QString>("message");

    // TERMINAL gives the program and its own arguments: my-term runs in the repository with
    // "--hold" as its only argument, even though the fallback program is also on PATH.
    QTest::newRow("TERMINAL wins") << true << QStringList{"my-term", "x-terminal-emulator"} << "my-term --hold"
                                   << QStringList{"my-term", "%R", "--hold"} << "";
    QTest::newRow("x-terminal-emulator") << true << QStringList{"x-terminal-emulator"} << ""
                                         << QStringList{"x-terminal-emulator", "%R"} << "";
    // When the program named in TERMINAL is not on PATH, the workflow falls back to the next
    // program it looks for.
    QTest::newRow("TERMINAL missing, fallback") << true << QStringList{"x-terminal-emulator"} << "no-such-term"
                                                << QStringList{"x-terminal-emulator", "%R"} << "";
    // With nothing on PATH, no program runs and the message names both programs it looked for.
    QTest::newRow("no terminal at all") << true << QStringList{} << "no-such-term" << QStringList{}
                                        << "No terminal emulator found (looked for 'no-such-term' (from TERMINAL) and "
                                           "'x-terminal-emulator'). Set the environment variable TERMINAL to your "
                                           "terminal program.";
    // The file manager runs in the repository and also receives the repository path as its
    // argument, hence two `%R` entries.
    QTest::newRow("file manager") << false << QStringList{"xdg-open"} << "" << QStringList{"xdg-open", "%R", "%R"}
                                  << "";
    QTest::newRow("no file manager") << false << QStringList{} << "" << QStringList{}
                                     << "No file manager found: the program 'xdg-open' is not installed (it comes with "
                                        "the package xdg-utils).";
}

void TestToolsWorkflow::externalTerminalAndFileManager()
{
    QFETCH(bool, terminal);
    QFETCH(QStringList, programs);
    QFETCH(QString, terminalVariable);
    QFETCH(QStringList, expected);
    QFETCH(QString, message);

    // The repository name holds quotes and spaces, so the path must reach the programs intact.
    ScratchRepo repo(QStringLiteral("open outside 'here'"));
    repo.commitFile(QStringLiteral("a.txt"), "a\n");
    RepositoryHarness harness;
    QVERIFY(harness.addAndSelect(repo.path()));
    load(harness);

    // Each fake program records its own name first.
    const QString bin = testsupport::makeTempDir(QStringLiteral("desktop-bin"));
    for (const QString &program : programs) {
        // Each fake writes to the file named by TOOL_RECORD and records its name first; an empty
        // result means it could not be written.
        QVERIFY(!recorder::writeExecutable(bin + QLatin1Char('/') + program, recorder::script("TOOL_RECORD", program.toUtf8()))
                     .isEmpty());
    }
    const QByteArray path = qgetenv("PATH");
    // PATH is replaced by this one folder, so only the row's fake programs can be found.
    qputenv("PATH", QFile::encodeName(bin));
    // Rows with no TERMINAL value set the variable to an empty string.
    qputenv("TERMINAL", terminalVariable.toUtf8());
    const auto open = [&] {
        if (terminal)
            harness.state()->onOpenExternalTerminal();
        else
            harness.state()->onOpenExternalFileManager();
    };
    const QString root = QDir(repo.path()).canonicalPath();
    // An empty expected list means no program should run, so the test checks for the message
    // without waiting for a record.
    if (expected.isEmpty()) {
        open();
        // PATH is restored before the comparison, because a failing QCOMPARE returns from the test
        // at once.
        qputenv("PATH", path);
        QCOMPARE(harness.takeMessages(), QStringList{message});
        return;
    }
    // The fake runs detached; it records its name, its working folder and its arguments.
    const QStringList record = runRecorded(open);
    qputenv("PATH", path);
    QStringList want;
    // For example, `{"xdg-open", "%R", "%R"}` becomes the name followed by the root twice.
    for (const QString &item : expected)
        want << QString(item).replace(QLatin1String("%R"), root);
    QCOMPARE(record, want);
    QCOMPARE(harness.takeMessages(), QStringList());
}

LORVANE_TEST_MAIN(TestToolsWorkflow)
#include "tst_ToolsWorkflow.moc"
