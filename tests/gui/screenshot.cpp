// Starts the program's own start-up in a private environment, brings the window into
// a named scene and saves a picture of it. Run under xvfb-run (scripts/screenshots.sh).
#include "app/AppState.h"
#include "app/Bootstrap.h"
#include "tests/support/TestEnvironment.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QQuickWindow>
#include <QScreen>
#include <QTest>
#include <QTimer>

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

    lorvane::Bootstrap bootstrap;
    if (!bootstrap.start())
        return 1;
    QQuickWindow *window = bootstrap.window();
    const QStringList size = parser.value(QStringLiteral("size")).split(QLatin1Char('x'));
    if (size.size() == 2)
        window->resize(size[0].toInt(), size[1].toInt());
    if (!QTest::qWaitForWindowExposed(window))
        return 1;

    const QString scene = parser.value(QStringLiteral("scene"));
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
