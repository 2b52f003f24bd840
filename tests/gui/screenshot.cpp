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

// The overview's project with a feature branch of two commits, another branch on the
// remote and a version tag: the branch scenes.
void makeBranchRepository()
{
    testsupport::ScratchRepo origin(QStringLiteral("origin.git"), true);
    testsupport::ScratchRepo work(QStringLiteral("lorvane-demo"));
    work.commitFile(QStringLiteral("README.md"), "# Demo\n", QStringLiteral("Start the project"));
    work.commitFile(QStringLiteral("src/main.c"), "int main(void)\n{\n    return 0;\n}\n",
                    QStringLiteral("Add the program's entry point"));
    work.addRemote(QStringLiteral("origin"), origin.path());
    work.tag(QStringLiteral("v1.0"), QStringLiteral("v1.0"));
    work.git({QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("feature/login")});
    work.commitFile(QStringLiteral("src/login.c"), "int login(void)\n{\n    return 1;\n}\n",
                    QStringLiteral("Add a login check"));
    work.commitFile(QStringLiteral("README.md"), "# Demo\n\nLog in first.\n", QStringLiteral("Document the login"));
    work.git({QStringLiteral("push"), QStringLiteral("-q"), QStringLiteral("origin"), QStringLiteral("feature/login")});
    work.git({QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("main")});
    work.git({QStringLiteral("branch"), QStringLiteral("bugfix/crash")});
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
    else if (scene == QLatin1String("branchview") || scene == QLatin1String("switchbranch")
             || scene == QLatin1String("refmenu"))
        makeBranchRepository();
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
    } else if (scene == QLatin1String("chooser")) {
        if (!waitForOverview(bootstrap.state()))
            return false;
        testsupport::clickItem(window, QStringLiteral("chooserHead"));
        // Let the status scans of the list finish.
        QTest::qWait(1500);
    } else if (scene == QLatin1String("branchview")) {
        if (!waitForOverview(bootstrap.state()))
            return false;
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
