// Starts the program's own start-up in a private environment, brings the window into
// a named scene and saves a picture of it. Run under xvfb-run (scripts/screenshots.sh).
#include "app/AppState.h"
#include "app/Bootstrap.h"
#include "models/RepositoryModel.h"
#include "tests/support/QuickDriver.h"
#include "tests/support/ScratchRepo.h"
#include "tests/support/TestEnvironment.h"
#include "tests/workflows/TinyHttpServer.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QProcess>
#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QSettings>
#include <QUrl>
#include <QTest>
#include <QTimer>

#include <unistd.h>

namespace {

// A project with a published history of three commits and one changed file.
void makeOverviewRepository()
{
    // The bare origin is only used as a remote here and never receives commits in this scene.
    testsupport::ScratchRepo origin(QStringLiteral("origin.git"), true);
    testsupport::ScratchRepo work(QStringLiteral("lorvane-demo"));
    work.commitFile(QStringLiteral("README.md"), "# Demo\n\nA small project.\n", QStringLiteral("Start the project"));
    work.commitFile(QStringLiteral("src/main.c"), "int main(void)\n{\n    return 0;\n}\n",
                    QStringLiteral("Add the program's entry point"));
    work.commitFile(QStringLiteral("README.md"), "# Demo\n\nA small project.\n\nBuild with make.\n",
                    QStringLiteral("Explain how to build"));
    // The last write is not committed, so src/main.c shows as a changed file in the overview.
    work.addRemote(QStringLiteral("origin"), origin.path());
    work.write(QStringLiteral("src/main.c"),
               "#include <stdio.h>\n\nint main(void)\n{\n    puts(\"hello\");\n    return 0;\n}\n");
    // Passed false here; the chooser scene passes true, where its project is to be shown expanded.
    // The tools scene later finds this path again through the loadedURL setting.
    testsupport::rememberRepository(work.path(), false);
}

// A project with one submodule, expanded in the chooser.
void makeChooserRepository()
{
    testsupport::ScratchRepo library(QStringLiteral("library"));
    library.commitFile(QStringLiteral("lib.c"), "int lib;\n", QStringLiteral("Library"));
    testsupport::ScratchRepo app(QStringLiteral("application"));
    app.commitFile(QStringLiteral("app.c"), "int app;\n", QStringLiteral("Application"));
    // The library is added as a submodule at external/library, which gives the chooser a nested
    // entry under the application.
    app.submodule(library.path(), QStringLiteral("external/library"));
    testsupport::rememberRepository(app.path(), true);
}

// A repository with some C code and the footer's terminal open on it, running a plain bash.
void makeTerminalRepository()
{
    testsupport::ScratchRepo work(QStringLiteral("lorvane-demo"));
    work.commitFile(QStringLiteral("main.c"),
                    "#include <stdio.h>\n\n/* Prints a greeting. */\nint main(int argc, char **argv)\n{\n"
                    "    const char *name = argc > 1 ? argv[1] : \"world\";\n    for (int i = 0; i < 3; ++i)\n"
                    "        printf(\"hello, %s %d\\n\", name, i);\n    return 0;\n}\n",
                    QStringLiteral("Add the program"));
    testsupport::rememberRepository(work.path(), false);
    QSettings settings;
    // Both values are stored before the program starts, so the footer opens with its terminal
    // showing at a fixed handle position.
    settings.setValue(QStringLiteral("footerOpen"), true);
    settings.setValue(QStringLiteral("footerHandlePos"), 260);
    // A wrapper script set as SHELL starts bash without rc or profile files, with a prompt of just
    // the directory name and '$', so the picture does not depend on the user's shell setup.
    const QString shell = testsupport::makeTempDir() + QStringLiteral("/shell");
    QFile script(shell);
    script.open(QIODevice::WriteOnly);
    script.write("#!/bin/sh\nPS1='\\W$ ' exec /bin/bash --norc --noprofile\n");
    script.close();
    // The owner's execute bit is added so the script can be started directly as a shell.
    script.setPermissions(script.permissions() | QFile::ExeOwner);
    qputenv("SHELL", QFile::encodeName(shell));
}

// The overview project with tools configured, and an update server offering a newer version.
void makeToolsRepository(TinyHttpServer *server)
{
    makeOverviewRepository();
    // The setting holds a URL rather than a plain path, so it is turned back into a local file
    // path before the repository is wrapped.
    const QString path = QUrl(QSettings().value(QStringLiteral("loadedURL")).toString()).toLocalFile();
    auto work = testsupport::ScratchRepo::wrap(path);
    // The guitool entries marked needsfile take the selected file through $FILENAME; the test tool
    // has no needsfile entry and runs without a file.
    work.git({"config", "guitool.Open in editor.cmd", "editor $FILENAME +$LINE"});
    work.git({"config", "guitool.Open in editor.needsfile", "yes"});
    work.git({"config", "guitool.Blame.cmd", "blame $FILENAME"});
    work.git({"config", "guitool.Blame.needsfile", "yes"});
    work.git({"config", "guitool.Run tests.cmd", "make check"});
    // The update URL is exported only if the server is listening, which points the program's
    // update check at the server set up in main with a newer version's file name.
    if (server->listen())
        qputenv("LORVANE_UPDATE_URL", server->url().toUtf8());
}

// A change of five lines with non-ASCII text, two of them staged: the staging area.
void makeCommitRepository()
{
    testsupport::ScratchRepo work(QStringLiteral("lorvane-demo"));
    work.commitFile(QStringLiteral("notes.txt"),
                    "Заголовок: отчёт 2024\nпервая строка\nsecond line\n三行目\nfourth line\nfifth line\n",
                    QStringLiteral("Start the notes"));
    work.commitFile(QStringLiteral("src/main.c"), "int main(void)\n{\n    return 0;\n}\n",
                    QStringLiteral("Add the program's entry point"));
    work.write(QStringLiteral("notes.txt"),
               "Заголовок: отчёт 2024\nпервая строка — исправлена\nsecond line, changed\n三行目を変更\n"
               "fourth 🚀 line\nfifth line\n");
    // The first edit is staged and a further edit is then written over it, so notes.txt has
    // changes in the index and more changes in the work tree for the commit scenes to select from.
    work.git({QStringLiteral("add"), QStringLiteral("notes.txt")});
    work.write(QStringLiteral("notes.txt"),
               "Заголовок: отчёт 2024\nпервая строка — исправлена\nsecond line, changed again\n三行目を変更\n"
               "fourth 🚀 line\nfifth line, changed\n");
    work.write(QStringLiteral("src/main.c"), "#include <stdio.h>\n\nint main(void)\n{\n    puts(\"hello\");\n    return 0;\n}\n");
    work.write(QStringLiteral("TODO"), "write the manual\n");
    // A tool that takes $FILENAME and $LINE but only runs true, so it appears in the menus without
    // doing anything when invoked.
    work.git({QStringLiteral("config"), QStringLiteral("guitool.Edit at line.cmd"), QStringLiteral("true $FILENAME $LINE")});
    work.git({QStringLiteral("config"), QStringLiteral("guitool.Edit at line.needsfile"), QStringLiteral("yes")});
    testsupport::rememberRepository(work.path(), false);
}

// A change of 130 files: the overview shows the first 100 and offers the rest.
void makeManyFilesRepository()
{
    testsupport::ScratchRepo work(QStringLiteral("lorvane-demo"));
    QMap<QString, QByteArray> files;
    // Names are padded to three digits, so that i = 7 gives src/module-007.c and the files sort in
    // numeric order.
    for (int i = 0; i < 130; ++i)
        files.insert(QStringLiteral("src/module-%1.c").arg(i, 3, 10, QLatin1Char('0')), "int value;\n");
    // All 130 files are committed at once, and each is then rewritten so that every one shows as
    // changed, more than the first 100 the overview shows.
    work.commit(files);
    for (const QString &file : files.keys())
        work.write(file, "int value = 1;\n");
    testsupport::rememberRepository(work.path(), false);
}

// A published project for the remote views: behind its remote for "update", diverged with
// an unmerged feature branch for "merge", ahead with a second remote for "push"; "fetching"
// is "update" with a remote slow to answer a fetch.
void makeRemoteRepository(const QString &wanted)
{
    // The fetching scene builds the same repository as update; only the slow upload-pack setting
    // is added at the end.
    const QString scene = wanted == QLatin1String("fetching") ? QStringLiteral("update") : wanted;
    testsupport::ScratchRepo origin(QStringLiteral("origin.git"), true);
    testsupport::ScratchRepo work(QStringLiteral("lorvane-demo"));
    work.commitFile(QStringLiteral("README.md"), "# Demo\n", QStringLiteral("Start the project"));
    work.commitFile(QStringLiteral("src/main.c"), "int main(void) { return 0; }\n",
                    QStringLiteral("Add the program's entry point"));
    work.addRemote(QStringLiteral("origin"), origin.path());
    // Except for push, a second clone of origin commits twice and pushes to main, and work fetches
    // those commits, which leaves work's main behind origin/main.
    if (scene != QLatin1String("push")) {
        const QString dir = testsupport::makeTempDir();
        testsupport::runGit(dir, {QStringLiteral("clone"), QStringLiteral("-q"), origin.path(), QStringLiteral("other")});
        testsupport::ScratchRepo other = testsupport::ScratchRepo::wrap(dir + QStringLiteral("/other"));
        other.commitFile(QStringLiteral("README.md"), "# Demo\n\nBuild with make.\n",
                         QStringLiteral("Explain how to build"));
        other.commitFile(QStringLiteral("Makefile"), "all:\n\tcc -o demo src/main.c\n",
                         QStringLiteral("Add a makefile"));
        other.git({QStringLiteral("push"), QStringLiteral("-q"), QStringLiteral("origin"), QStringLiteral("main")});
        work.git({QStringLiteral("fetch"), QStringLiteral("-q")});
    }
    // For merge, a feature branch with one commit is created and left unmerged, and main is
    // checked out again.
    if (scene == QLatin1String("merge")) {
        work.git({QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("feature/login")});
        work.commitFile(QStringLiteral("src/login.c"), "int login;\n", QStringLiteral("Log in"));
        work.git({QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("main")});
    }
    // Every scene but update gets a local commit on main: together with the fetched commits this
    // makes merge diverged, while push, which fetched nothing, is only ahead.
    if (scene != QLatin1String("update"))
        work.commitFile(QStringLiteral("src/main.c"), "int main(void) { return 1; }\n", QStringLiteral("Fail on purpose"));
    // A second remote is added, so the push view has more than origin to choose from.
    if (scene == QLatin1String("push"))
        work.git({QStringLiteral("remote"), QStringLiteral("add"), QStringLiteral("backup"),
                  QStringLiteral("ssh://git@backup.example.org/team/lorvane-demo.git")});
    // Origin's upload-pack first sleeps, so a fetch started from the view stays in progress while
    // the picture is taken.
    if (wanted == QLatin1String("fetching"))
        work.git({QStringLiteral("config"), QStringLiteral("remote.origin.uploadpack"),
                  QStringLiteral("sleep 60; git-upload-pack")});
    testsupport::rememberRepository(work.path(), false);
}

// The overview's project with a feature branch of two commits, another branch on the
// remote and a version tag: the branch scenes.
// A repository of another user (given away when run as root), for the message that says so.
QString g_sharedRepository;
void makeSharedRepository()
{
    testsupport::ScratchRepo shared(QStringLiteral("shared-project"));
    shared.commitFile(QStringLiteral("README.md"), "# Shared\n", QStringLiteral("Start the project"));
    // The path is kept so that showScene can find this repository's node in the repository model.
    g_sharedRepository = shared.path();
    // Only when run as root is the tree handed to another user and group id; otherwise its
    // ownership is left as it is.
    if (::geteuid() == 0)
        QProcess::execute(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("65534:65534"), shared.path()});
    testsupport::rememberRepository(shared.path(), false);
}

void makeBranchRepository()
{
    testsupport::ScratchRepo origin(QStringLiteral("origin.git"), true);
    testsupport::ScratchRepo work(QStringLiteral("lorvane-demo"));
    work.commitFile(QStringLiteral("README.md"), "# Demo\n", QStringLiteral("Start the project"));
    work.commitFile(QStringLiteral("src/main.c"), "int main(void)\n{\n    return 0;\n}\n",
                    QStringLiteral("Add the program's entry point"));
    work.addRemote(QStringLiteral("origin"), origin.path());
    // The tag lands on main's second commit, before the feature branch is created.
    work.tag(QStringLiteral("v1.0"), QStringLiteral("v1.0"));
    work.git({QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("feature/login")});
    work.commitFile(QStringLiteral("src/login.c"), "int login(void)\n{\n    return 1;\n}\n",
                    QStringLiteral("Add a login check"));
    work.commitFile(QStringLiteral("README.md"), "# Demo\n\nLog in first.\n", QStringLiteral("Document the login"));
    // feature/login gets two commits and is pushed, so the branch also exists on the remote.
    work.git({QStringLiteral("push"), QStringLiteral("-q"), QStringLiteral("origin"), QStringLiteral("feature/login")});
    work.git({QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("main")});
    // bugfix/crash points at main's tip and exists only locally.
    work.git({QStringLiteral("branch"), QStringLiteral("bugfix/crash")});
    testsupport::rememberRepository(work.path(), false);
}

// Settings and repositories a scene needs before the program starts.
void prepareScene(const QString &scene, TinyHttpServer *server)
{
    lorvane::Bootstrap::setIdentity();
    // The help overlay is switched on for the start scene only; every other scene stores false.
    QSettings().setValue(QStringLiteral("showHelpOverlay"), scene == QLatin1String("start"));
    // Names not matched here, such as start, clone, question, password and waiting, prepare no
    // repository; any name beginning with 'terminal' gets the terminal repository.
    if (scene == QLatin1String("overview"))
        makeOverviewRepository();
    else if (scene == QLatin1String("chooser"))
        makeChooserRepository();
    else if (scene.startsWith(QLatin1String("terminal")))
        makeTerminalRepository();
    else if (scene == QLatin1String("tools") || scene == QLatin1String("difftools"))
        makeToolsRepository(server);
    else if (scene == QLatin1String("commit") || scene == QLatin1String("commitmenu") || scene == QLatin1String("settings")
             || scene == QLatin1String("workflow"))
        makeCommitRepository();
    else if (scene == QLatin1String("push") || scene == QLatin1String("update") || scene == QLatin1String("merge")
             || scene == QLatin1String("fetching"))
        makeRemoteRepository(scene);
    else if (scene == QLatin1String("branchview") || scene == QLatin1String("switchbranch")
             || scene == QLatin1String("refmenu") || scene == QLatin1String("opencommit"))
        makeBranchRepository();
    else if (scene == QLatin1String("manyfiles"))
        makeManyFilesRepository();
    else if (scene == QLatin1String("notowned"))
        makeSharedRepository();
}

bool waitForOverview(AppState *state)
{
    // Returns true once the main state is Overview with no action running, waiting up to 20
    // seconds; the scenes that click in the overview call it first.
    return QTest::qWaitFor([state] { return state->mainState() == QLatin1String("Overview") && !state->hasActiveAction(); },
                           20000);
}

// Brings the started program into the scene by clicking as a user would.
bool showScene(const QString &scene, lorvane::Bootstrap &bootstrap)
{
    QQuickWindow *window = bootstrap.window();
    if (scene == QLatin1String("overview")) {
        if (!waitForOverview(bootstrap.state()))
            return false;
        // The outcome of this wait is not checked; diffFile is clicked to open its diff once it
        // appears.
        QTest::qWaitFor([window] { return testsupport::findItem(window, QStringLiteral("diffFile")) != nullptr; }, 10000);
        testsupport::clickItem(window, QStringLiteral("diffFile"));
    } else if (scene == QLatin1String("clone")) {
        // The clone guide is opened and an address is typed in, but no clone is started.
        testsupport::clickItem(window, QStringLiteral("guideCloneRepository"));
        testsupport::typeInto(window, QStringLiteral("cloneAddress"), QStringLiteral("https://example.org/team/project.git"));
    } else if (scene == QLatin1String("tools")) {
        if (!waitForOverview(bootstrap.state()))
            return false;
        QQuickItem *tools = testsupport::findItem(window, QStringLiteral("headLineTools"));
        // Fails if the tools button is missing or the update link does not appear within 10
        // seconds; the menu is then opened from the keyboard with focus and Return.
        if (!tools || !QTest::qWaitFor([window] { return testsupport::findItem(window, QStringLiteral("updateLink")); }, 10000))
            return false;
        tools->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(window, Qt::Key_Return);
    } else if (scene == QLatin1String("difftools")) {
        if (!waitForOverview(bootstrap.state()))
            return false;
        QQuickItem *text = nullptr;
        // Each step must succeed in order: find diffFile, click it, then find its text body,
        // keeping a pointer to the body for the click below.
        if (!QTest::qWaitFor([window] { return testsupport::findItem(window, QStringLiteral("diffFile")); }, 10000)
            || !testsupport::clickItem(window, QStringLiteral("diffFile"))
            || !QTest::qWaitFor([&] { return (text = testsupport::findItem(window, QStringLiteral("diffTextBody"))); }, 10000))
            return false;
        // The right click lands a third of the way across and 60% of the way down the diff text, a
        // point among its lines, to open the menu there.
        const QPointF line = text->mapToScene(QPointF(text->width() / 3, text->height() * 0.6));
        QTest::mouseClick(window, Qt::RightButton, Qt::NoModifier, line.toPoint());
    } else if (scene == QLatin1String("commit") || scene == QLatin1String("commitmenu")) {
        if (!waitForOverview(bootstrap.state()))
            return false;
        testsupport::clickItem(window, QStringLiteral("controlButtonCommit"));
        // A range selected in a diff, as a user drags it: in the work-dir list, or in the
        // staged list with its menu opened over the folded form.
        const bool menu = scene == QLatin1String("commitmenu");
        // The commitmenu scene works in the staged list, whose diff holds the index version, so
        // its selection ends at the staged line 三行目を変更; the commit scene ends at the work-tree
        // line.
        const QString file = menu ? QStringLiteral("stagedFile:notes.txt") : QStringLiteral("commitFile:notes.txt");
        const QString diffName = menu ? QStringLiteral("stagedDiff:notes.txt") : QStringLiteral("fileDiff:notes.txt");
        const QString last = menu ? QStringLiteral("+三行目を変更") : QStringLiteral("+second line, changed again");
        QTest::qWaitFor([window, file] { return testsupport::findItem(window, file) != nullptr; }, 10000);
        // Typed first: the form folds into its one line once the diff is worked on.
        if (!menu)
            testsupport::typeInto(window, QStringLiteral("commitTitleText"), QStringLiteral("Fix the second line"));
        testsupport::clickItem(window, file);
        QQuickItem *diff = nullptr;
        if (!QTest::qWaitFor([&] { return (diff = testsupport::findItem(window, diffName)); }, 10000))
            return false;
        QString plain;
        // getText over the whole length returns the diff as plain text, in which the selection's
        // offsets are then found.
        QMetaObject::invokeMethod(diff, "getText", Q_RETURN_ARG(QString, plain), Q_ARG(int, 0),
                                  Q_ARG(int, diff->property("length").toInt()));
        const int start = plain.indexOf(QStringLiteral("-second"));
        // The selection runs from the removed '-second' line to the end of the chosen added line;
        // in the work-directory diff, for instance, it ends just after '+second line, changed
        // again'.
        QMetaObject::invokeMethod(diff, "select", Q_ARG(int, start), Q_ARG(int, plain.indexOf(last) + last.size()));
        if (menu) {
            diff->forceActiveFocus();
            QRectF place;
            // The box of the character three places past the start lies inside the '-second' line,
            // and a right click at its centre opens the menu over the selection.
            QMetaObject::invokeMethod(diff, "positionToRectangle", Q_RETURN_ARG(QRectF, place), Q_ARG(int, start + 3));
            QTest::mouseClick(window, Qt::RightButton, Qt::NoModifier, diff->mapToScene(place.center()).toPoint());
        }
    } else if (scene == QLatin1String("settings")) {
        if (!waitForOverview(bootstrap.state()))
            return false;
        testsupport::clickItem(window, QStringLiteral("controlSettings"));
    } else if (scene == QLatin1String("workflow")) {
        if (!waitForOverview(bootstrap.state()))
            return false;
        testsupport::clickItem(window, QStringLiteral("headLineWorkflow"));
    } else if (scene == QLatin1String("push") || scene == QLatin1String("update") || scene == QLatin1String("merge")) {
        AppState *state = bootstrap.state();
        if (!waitForOverview(state))
            return false;
        // The remote views are started through AppState directly rather than by clicks, and are
        // then given 1.5 seconds to settle.
        if (scene == QLatin1String("push"))
            state->onStartPush();
        else if (scene == QLatin1String("update"))
            state->onStartUpdate();
        else
            state->onStartMerge();
        QTest::qWait(1500);
    } else if (scene == QLatin1String("fetching")) {
        AppState *state = bootstrap.state();
        if (!waitForOverview(state))
            return false;
        // The update view is opened and its fetch button is clicked; the slow upload-pack keeps
        // that fetch running.
        state->onStartUpdate();
        QTest::qWait(1000);
        testsupport::clickItem(window, QStringLiteral("fetchButton"));
        QTest::qWait(1000);
    } else if (scene == QLatin1String("chooser")) {
        if (!waitForOverview(bootstrap.state()))
            return false;
        testsupport::clickItem(window, QStringLiteral("chooserHead"));
        // Let the status scans of the list finish.
        QTest::qWait(1500);
    } else if (scene.startsWith(QLatin1String("terminal"))) {
        QQuickItem *terminal = nullptr;
        // Waits up to 10 seconds for the terminal, then focuses it and pauses before typing.
        QTest::qWaitFor([&] { return (terminal = testsupport::findItem(window, QStringLiteral("repositoryTerminal"))); }, 10000);
        if (!terminal)
            return false;
        terminal->forceActiveFocus();
        QTest::qWait(800);
        // Types text key by key: newline and space are sent as Return and Space, and every other
        // character as text with Key_unknown, so characters with no key code, such as the CJK ones
        // below, can still be sent.
        auto type = [window](const QString &text) {
            for (QChar c : text) {
                if (c == QLatin1Char('\n'))
                    QTest::keyClick(window, Qt::Key_Return);
                else if (c == QLatin1Char(' '))
                    QTest::keyClick(window, Qt::Key_Space);
                else
                    QTest::sendKeyEvent(QTest::Click, window, Qt::Key_unknown, QString(c), Qt::NoModifier);
            }
        };
        if (scene == QLatin1String("terminal-vim")) {
            // Opens main.c in vim with no configuration, with syntax colouring and line numbers
            // turned on.
            type(QStringLiteral("vim -u NONE -N -c 'syntax on' -c 'set number' main.c\n"));
            QTest::qWait(2000);
        } else if (scene == QLatin1String("terminal-cjk")) {
            // Prints a coloured CJK word through escape codes followed by mixed scripts, then
            // types a further line without Return, so it stays unsent at the prompt.
            type(QStringLiteral("printf '\\e[1;32m%s\\e[0m %s\\n' 中文字符 'テキスト 한국어 Grüße'\n"));
            QTest::qWait(500);
            type(QStringLiteral("echo 你好世界"));
            QTest::qWait(800);
        } else if (scene == QLatin1String("terminal-selection")) {
            type(QStringLiteral("clear; git log --oneline; printf 'alpha one\\nbeta two\\ngamma three\\n'\n"));
            QTest::qWait(800);
            // Cells are turned into scene points from the font size: with 8 by 16 cells, column 2
            // and row 2 map to (20, 40) in terminal coordinates.
            const qreal w = terminal->property("fontWidth").toReal();
            const qreal h = terminal->property("fontHeight").toReal();
            auto at = [&](int column, int row) { return terminal->mapToScene(QPointF((column + 0.5) * w, (row + 0.5) * h)).toPoint(); };
            // A press, two moves and a release drag a selection from cell (2, 2) to cell (6, 4),
            // across three rows.
            QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, at(2, 2));
            QTest::mouseMove(window, at(5, 3));
            QTest::mouseMove(window, at(6, 4));
            QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, at(6, 4));
            QTest::qWait(500);
        }
    } else if (scene == QLatin1String("branchview")) {
        if (!waitForOverview(bootstrap.state()))
            return false;
        // The branch view is opened, and feature/login's row is clicked once it is listed.
        testsupport::clickItem(window, QStringLiteral("controlButtonBranch"));
        if (!QTest::qWaitFor(
                [window] { return testsupport::findItem(window, QStringLiteral("branchRow_feature/login")); }, 10000))
            return false;
        testsupport::clickItem(window, QStringLiteral("branchRow_feature/login"));
        QTest::qWait(1500);
    } else if (scene == QLatin1String("switchbranch")) {
        if (!waitForOverview(bootstrap.state()))
            return false;
        testsupport::clickItem(window, QStringLiteral("startNew"));
    } else if (scene == QLatin1String("refmenu")) {
        if (!waitForOverview(bootstrap.state()))
            return false;
        if (!QTest::qWaitFor([window] { return testsupport::findItem(window, QStringLiteral("refLabel_main")); }, 10000))
            return false;
        testsupport::clickItem(window, QStringLiteral("refLabel_main"));
    } else if (scene == QLatin1String("notowned")) {
        // Selected in the list, as a user would: git refuses another user's repository.
        RepositoryModel *model = bootstrap.repositoryModel();
        // The node is looked up by the model's normalized form of the shared repository's file
        // URL.
        RepositoryModel::Node *node = model->findNode(
            RepositoryModel::normalizedUrl(QUrl::fromLocalFile(g_sharedRepository).toString().toUtf8()));
        if (!node)
            return false;
        // The node is selected through AppState as the list would do it; the scene is ready once a
        // message box appears.
        bootstrap.state()->onRepositoryItemSelected(QVariant::fromValue(QModelIndex(model->indexOf(node))));
        if (!QTest::qWaitFor([window] { return testsupport::findItem(window, QStringLiteral("messageBoxMessage")); }, 10000))
            return false;
    } else if (scene == QLatin1String("opencommit")) {
        // The newest commit opened with a click: its body and its files below its title.
        if (!waitForOverview(bootstrap.state())
            || !QTest::qWaitFor([window] { return testsupport::findItem(window, QStringLiteral("logTitle")); }, 10000))
            return false;
        testsupport::clickItem(window, QStringLiteral("logTitle"));
        if (!QTest::qWaitFor([window] { return testsupport::findItem(window, QStringLiteral("diffFilePath")); }, 10000))
            return false;
    } else if (scene == QLatin1String("manyfiles")) {
        if (!waitForOverview(bootstrap.state())
            || !QTest::qWaitFor([window] { return testsupport::findItem(window, QStringLiteral("moreFiles")); }, 10000))
            return false;
        // Once the first page is made, the overview scrolled down to its end, as a user would.
        QQuickItem *list = testsupport::findItem(window, QStringLiteral("overview"));
        QQuickItem *more = testsupport::findItem(window, QStringLiteral("moreFiles"));
        auto *rows = more->property("rows").value<QObject *>();
        // The rows object must reach a count of 100, the first page, before the list is scrolled.
        if (!rows || !QTest::qWaitFor([rows] { return rows->property("count").toInt() == 100; }, 10000))
            return false;
        QTest::qWait(200);
        list->setProperty("stayAtTop", false);
        auto *content = list ? list->property("contentItem").value<QQuickItem *>() : nullptr;
        if (!content)
            return false;
        // Scrolls so that moreFiles sits near the bottom: its top in content coordinates, minus
        // the list's height, plus three of its own heights. With its top at 3000, a list 700 high
        // and the item 40 high, contentY becomes 2420.
        const QPointF at = more->mapToItem(content, QPointF(0, 0));
        list->setProperty("contentY", at.y() - list->height() + 3 * more->height());
    }
    return true;
}

}

int main(int argc, char **argv)
{
    // Under Xvfb the OpenGL renderer works and honours the scale factor; keep it.
    const bool realDisplay = !qEnvironmentVariableIsEmpty("DISPLAY");
    // Called before QApplication exists and before any scene is prepared, so everything below uses
    // the isolated environment.
    testsupport::isolateEnvironment();
    if (realDisplay) {
        qunsetenv("QT_QPA_PLATFORM");
        qunsetenv("QT_QUICK_BACKEND");
    }
    QApplication app(argc, argv);
    QCommandLineParser parser;
    // One output path is required; the scene defaults to start and the size to 1280x800. Without
    // an output path, the help text is printed and the program exits with 2.
    parser.addPositionalArgument(QStringLiteral("output"), QStringLiteral("PNG file to write"));
    parser.addOption({QStringLiteral("scene"), QStringLiteral("what to show"), QStringLiteral("name"), QStringLiteral("start")});
    parser.addOption({QStringLiteral("size"), QStringLiteral("window size"), QStringLiteral("WxH"), QStringLiteral("1280x800")});
    parser.addHelpOption();
    parser.process(app);
    if (parser.positionalArguments().isEmpty())
        parser.showHelp(2);

    const QString scene = parser.value(QStringLiteral("scene"));
    // The server answers 200 OK with a newer version's file name; only the tools scenes make it
    // listen.
    TinyHttpServer server("200 OK", "Lorvane-v999.0.0.tar.gz");
    // The scene is prepared before Bootstrap starts, so the settings, repositories and environment
    // variables are in place when the program reads them at start-up.
    prepareScene(scene, &server);

    lorvane::Bootstrap bootstrap;
    if (!bootstrap.start())
        return 1;
    QQuickWindow *window = bootstrap.window();
    // The size is given as WxH, so 1280x800 gives a window 1280 by 800; a value that does not
    // split into exactly two parts leaves the window at its own size.
    const QStringList size = parser.value(QStringLiteral("size")).split(QLatin1Char('x'));
    if (size.size() == 2)
        window->resize(size[0].toInt(), size[1].toInt());
    // The window must be exposed and the bootstrap ready within 30 seconds before any scene is
    // shown.
    if (!QTest::qWaitForWindowExposed(window)
        || !QTest::qWaitFor([&bootstrap] { return bootstrap.isReady(); }, 30000))
        return 1;

    if (!showScene(scene, bootstrap))
        return 1;
    // Declared here so that the askpass helper started for the password scene can be killed before
    // exit.
    QProcess hook;
    if (scene == QLatin1String("question")) {
        // Shows a question whose answer is ignored, just for the picture.
        bootstrap.state()->questionBox(QStringLiteral("Delete the branch 'feature/x'? It is not merged."),
                                       [](bool) {});
    } else if (scene == QLatin1String("password")) {
        // A real prompt: the hook asks as git does, and a password is half typed.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The hook runs the program's GIT_ASKPASS helper with the program's own variables added,
        // passing a prompt as git would; the message box must open within 20 seconds.
        const QMap<QString, QString> &variables = bootstrap.state()->environment();
        for (auto it = variables.begin(); it != variables.end(); ++it)
            environment.insert(it.key(), it.value());
        hook.setProcessEnvironment(environment);
        hook.start(environment.value(QStringLiteral("GIT_ASKPASS")),
                   {QStringLiteral("Password for 'https://alice@git.example.org': ")});
        QObject *box = bootstrap.state()->getQMLObject(QStringLiteral("messageBox"));
        if (!box || !QTest::qWaitFor([box] { return box->property("open").toBool(); }, 20000))
            return 1;
        // Only part of a password is typed, and the prompt is left unanswered.
        testsupport::typeInto(window, QStringLiteral("messageBoxText"), QStringLiteral("correct horse"));
    } else if (scene == QLatin1String("waiting")) {
        bootstrap.state()->setProgressName(QStringLiteral("Fetching..."));
        // Forces the scanning state with a progress name, without any real fetch behind it.
        bootstrap.state()->setMainStateOverride(AppState::MainStateScanning);
    }
    QTest::qWait(400);
    // The control column's slide is over (a slow software renderer may lag behind).
    QQuickItem *column = testsupport::findItem(window, QStringLiteral("controlColumn"));
    // A column that is missing, hidden or at x 0 counts as settled; after 3 seconds only a warning
    // is printed and the grab goes ahead.
    if (!QTest::qWaitFor([column] { return !column || !column->isVisible() || qFuzzyIsNull(column->x()); }, 3000))
        qWarning("The control column is still moving.");
    // The window's own grab renders at the device pixel ratio; the screen grab is the
    // fallback for platforms where the former answers nothing.
    QImage image = window->grabWindow();
    if (image.isNull())
        image = window->screen()->grabWindow(window->winId()).toImage();
    // The image is saved to the first positional argument, and QImage picks the format from the
    // file name's suffix.
    const bool ok = image.save(parser.positionalArguments().first());
    // The hook is killed and waited for before shut-down, so no helper outlives the program.
    hook.kill();
    hook.waitForFinished(10000);
    bootstrap.shutDown();
    // Exits with 0 only if the image was written.
    return ok ? 0 : 1;
}
