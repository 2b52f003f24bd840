// Starts the program's own start-up in a private environment, brings the window into
// a named scene and saves a picture of it. Run under xvfb-run (scripts/screenshots.sh).
#include "app/AppState.h"
#include "app/Bootstrap.h"
#include "tests/support/QuickDriver.h"
#include "tests/support/ScratchRepo.h"
#include "tests/support/TestEnvironment.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QQuickWindow>
#include <QScreen>
#include <QSettings>
#include <QUrl>
#include <QTest>
#include <QTimer>

namespace {

// Remembers `path` as the only repository of the list, loaded at start.
void rememberRepository(const QString &path, bool expanded)
{
    const QByteArray url = QUrl::fromLocalFile(path).toString().toUtf8();
    QSettings settings;
    settings.beginWriteArray(QStringLiteral("projects"), 1);
    settings.setArrayIndex(0);
    settings.setValue(QStringLiteral("localURL"), url);
    settings.setValue(QStringLiteral("expanded"), expanded);
    settings.endArray();
    settings.setValue(QStringLiteral("loadedURL"), QString::fromUtf8(url));
}

// A project with a published history of three commits and one changed file.
void makeOverviewRepository()
{
    testsupport::ScratchRepo origin(QStringLiteral("origin.git"), true);
    testsupport::ScratchRepo work(QStringLiteral("lorvane-demo"));
    work.commitFile(QStringLiteral("README.md"), "# Demo\n\nA small project.\n", QStringLiteral("Start the project"));
    work.commitFile(QStringLiteral("src/main.c"), "int main(void)\n{\n    return 0;\n}\n",
                    QStringLiteral("Add the program's entry point"));
    work.commitFile(QStringLiteral("README.md"), "# Demo\n\nA small project.\n\nBuild with make.\n",
                    QStringLiteral("Explain how to build"));
    work.addRemote(QStringLiteral("origin"), origin.path());
    work.write(QStringLiteral("src/main.c"),
               "#include <stdio.h>\n\nint main(void)\n{\n    puts(\"hello\");\n    return 0;\n}\n");
    rememberRepository(work.path(), false);
}

// A project with one submodule, expanded in the chooser.
void makeChooserRepository()
{
    testsupport::ScratchRepo library(QStringLiteral("library"));
    library.commitFile(QStringLiteral("lib.c"), "int lib;\n", QStringLiteral("Library"));
    testsupport::ScratchRepo app(QStringLiteral("application"));
    app.commitFile(QStringLiteral("app.c"), "int app;\n", QStringLiteral("Application"));
    app.submodule(library.path(), QStringLiteral("external/library"));
    rememberRepository(app.path(), true);
}

// A published project for the remote views: behind its remote for "update", diverged with
// an unmerged feature branch for "merge", ahead with a second remote for "push".
void makeRemoteRepository(const QString &scene)
{
    testsupport::ScratchRepo origin(QStringLiteral("origin.git"), true);
    testsupport::ScratchRepo work(QStringLiteral("lorvane-demo"));
    work.commitFile(QStringLiteral("README.md"), "# Demo\n", QStringLiteral("Start the project"));
    work.commitFile(QStringLiteral("src/main.c"), "int main(void) { return 0; }\n",
                    QStringLiteral("Add the program's entry point"));
    work.addRemote(QStringLiteral("origin"), origin.path());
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
    if (scene == QLatin1String("merge")) {
        work.git({QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("feature/login")});
        work.commitFile(QStringLiteral("src/login.c"), "int login;\n", QStringLiteral("Log in"));
        work.git({QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("main")});
    }
    if (scene != QLatin1String("update"))
        work.commitFile(QStringLiteral("src/main.c"), "int main(void) { return 1; }\n", QStringLiteral("Fail on purpose"));
    if (scene == QLatin1String("push"))
        work.git({QStringLiteral("remote"), QStringLiteral("add"), QStringLiteral("backup"),
                  QStringLiteral("ssh://git@backup.example.org/team/lorvane-demo.git")});
    rememberRepository(work.path(), false);
}

// Settings and repositories a scene needs before the program starts.
void prepareScene(const QString &scene)
{
    lorvane::Bootstrap::setIdentity();
    QSettings().setValue(QStringLiteral("showHelpOverlay"), scene == QLatin1String("start"));
    if (scene == QLatin1String("overview"))
        makeOverviewRepository();
    else if (scene == QLatin1String("chooser"))
        makeChooserRepository();
    else if (scene == QLatin1String("push") || scene == QLatin1String("update") || scene == QLatin1String("merge"))
        makeRemoteRepository(scene);
}

bool waitForOverview(AppState *state)
{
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
        QTest::qWaitFor([window] { return testsupport::findItem(window, QStringLiteral("diffFile")) != nullptr; }, 10000);
        testsupport::clickItem(window, QStringLiteral("diffFile"));
    } else if (scene == QLatin1String("clone")) {
        testsupport::clickItem(window, QStringLiteral("guideCloneRepository"));
        testsupport::typeInto(window, QStringLiteral("cloneAddress"), QStringLiteral("https://example.org/team/project.git"));
    } else if (scene == QLatin1String("push") || scene == QLatin1String("update") || scene == QLatin1String("merge")) {
        AppState *state = bootstrap.state();
        if (!waitForOverview(state))
            return false;
        if (scene == QLatin1String("push"))
            state->onStartPush();
        else if (scene == QLatin1String("update"))
            state->onStartUpdate();
        else
            state->onStartMerge();
        QTest::qWait(1500);
    } else if (scene == QLatin1String("chooser")) {
        if (!waitForOverview(bootstrap.state()))
            return false;
        testsupport::clickItem(window, QStringLiteral("chooserHead"));
        // Let the status scans of the list finish.
        QTest::qWait(1500);
    }
    return true;
}

}

int main(int argc, char **argv)
{
    // Under Xvfb the OpenGL renderer works and honours the scale factor; keep it.
    const bool realDisplay = !qEnvironmentVariableIsEmpty("DISPLAY");
    testsupport::isolateEnvironment();
    if (realDisplay) {
        qunsetenv("QT_QPA_PLATFORM");
        qunsetenv("QT_QUICK_BACKEND");
    }
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("output"), QStringLiteral("PNG file to write"));
    parser.addOption({QStringLiteral("scene"), QStringLiteral("what to show"), QStringLiteral("name"), QStringLiteral("start")});
    parser.addOption({QStringLiteral("size"), QStringLiteral("window size"), QStringLiteral("WxH"), QStringLiteral("1280x800")});
    parser.addHelpOption();
    parser.process(app);
    if (parser.positionalArguments().isEmpty())
        parser.showHelp(2);

    const QString scene = parser.value(QStringLiteral("scene"));
    prepareScene(scene);

    lorvane::Bootstrap bootstrap;
    if (!bootstrap.start())
        return 1;
    QQuickWindow *window = bootstrap.window();
    const QStringList size = parser.value(QStringLiteral("size")).split(QLatin1Char('x'));
    if (size.size() == 2)
        window->resize(size[0].toInt(), size[1].toInt());
    if (!QTest::qWaitForWindowExposed(window))
        return 1;

    if (!showScene(scene, bootstrap))
        return 1;
    if (scene == QLatin1String("question")) {
        bootstrap.state()->questionBox(QStringLiteral("Delete the branch 'feature/x'? It is not merged."),
                                       [](bool) {});
    } else if (scene == QLatin1String("waiting")) {
        bootstrap.state()->setProgressName(QStringLiteral("Fetching..."));
        bootstrap.state()->setMainStateOverride(AppState::MainStateScanning);
    }
    QTest::qWait(400);
    // The window's own grab renders at the device pixel ratio; the screen grab is the
    // fallback for platforms where the former answers nothing.
    QImage image = window->grabWindow();
    if (image.isNull())
        image = window->screen()->grabWindow(window->winId()).toImage();
    const bool ok = image.save(parser.positionalArguments().first());
    bootstrap.shutDown();
    return ok ? 0 : 1;
}
