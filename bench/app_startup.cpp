// Start-up to a shown window (its first frame): the program's own start-up with 50 remembered
// repositories, against a bare Qt Quick window that loads the same Qt Quick modules. Both run in the same
// process, so both find the modules' plugins already loaded after the first round.
// BM_LoadInWindowGap: loads of the generated "load" repository (100k commits, 100k files,
// 1,000 changed, 1,000 untracked; LORVANE_BENCH_REPOS, made by bench_load) in the program's
// window, whose views make and draw the rows as they come: the longest gap of the GUI
// thread's event loop per load (goal 50 ms or less), and the same for the selection.
// Run: bench_app --benchmark_counters_tabular=true
#include "app/AppState.h"
#include "app/Bootstrap.h"
#include "bench/gap_meter.h"
#include "models/DiffModel.h"
#include "models/LogModel.h"
#include "models/RecursiveFileWatcher.h"
#include "models/ProjectIconChangeHandler.h"
#include "models/RepositoryModel.h"
#include "tests/support/TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickWindow>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <vector>

namespace {

const char bareWindow[] = R"(
import QtQuick 2.15
import QtQuick.Window 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls 1.4 as C1
import QtQuick.Controls.Styles 1.4 as S1
import Qt.labs.settings 1.0
Window {
    visible: true
    width: 1024
    height: 768
}
)";

// `count` small repositories in the private folder, remembered as the chooser's list.
void rememberRepositories(int count)
{
    static const QString root = testsupport::makeTempDir(QStringLiteral("repositories"));
    QSettings settings;
    settings.remove(QStringLiteral("projects"));
    settings.beginWriteArray(QStringLiteral("projects"), count);
    for (int i = 0; i < count; ++i) {
        const QString path = root + QStringLiteral("/project-%1").arg(i, 2, 10, QLatin1Char('0'));
        if (!QDir(path).exists())
            QProcess::execute(QStringLiteral("git"), {QStringLiteral("init"), QStringLiteral("-q"), path});
        settings.setArrayIndex(i);
        settings.setValue(QStringLiteral("localURL"), QUrl::fromLocalFile(path).toString().toUtf8());
        settings.setValue(QStringLiteral("expanded"), false);
    }
    settings.endArray();
}

// Runs the event loop until `done` holds, looking every millisecond. (QTest::qWaitFor sleeps
// 10 ms between its looks, which would count against work spread over several turns.)
template<typename Predicate>
bool waitUntil(Predicate done, int timeoutMs)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    poll.start(1);
    loop.exec();
    return done();
}

// Waits until the window has put its first frame on the screen: exposed alone would stop
// the clock before anything was drawn. Both sides stop it the same way, at the report of
// the frame, before anything the program queued for later runs.
bool waitForFirstFrame(QQuickWindow *window)
{
    if (!window)
        return false;
    QEventLoop loop;
    bool swapped = false;
    // Offscreen and software rendering report on this thread, at once; a render thread's
    // report arrives queued.
    const QMetaObject::Connection connection = QObject::connect(window, &QQuickWindow::frameSwapped, &loop, [&] {
        swapped = true;
        loop.quit();
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(connection);
    return swapped && window->isExposed();
}

// Milliseconds from nothing to the first frame of a bare window.
double startBareWindow()
{
    QElapsedTimer timer;
    timer.start();
    QQmlApplicationEngine engine;
    engine.loadData(QByteArray(bareWindow));
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
    if (!waitForFirstFrame(window))
        return -1;
    const double elapsed = timer.nsecsElapsed() / 1e6;
    delete window;
    return elapsed;
}

struct ProgramTimes
{
    double shown = -1; // milliseconds to the first frame
    double ready = -1; // milliseconds until the views and the remembered list are complete
};

ProgramTimes startProgram()
{
    ProgramTimes times;
    QElapsedTimer timer;
    timer.start();
    lorvane::Bootstrap bootstrap;
    if (!bootstrap.start() || !waitForFirstFrame(bootstrap.window()))
        return times;
    times.shown = timer.nsecsElapsed() / 1e6;
    if (!waitUntil([&bootstrap] { return bootstrap.isReady(); }, 60000))
        return times;
    times.ready = timer.nsecsElapsed() / 1e6;
    // Let the status scans of the list end before the next round starts.
    auto *model = qobject_cast<RepositoryModel *>(
        bootstrap.engine()->rootContext()->contextProperty(QStringLiteral("theRepositoryModel")).value<QObject *>());
    if (model && model->iconChangeHandler())
        (void)QTest::qWaitFor([model] { return model->iconChangeHandler()->isIdle(); }, 60000);
    bootstrap.shutDown();
    return times;
}

// The argument is the number of remembered repositories; 0 shows what the views alone cost.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void BM_StartUpToShownWindow(benchmark::State &state)
{
    rememberRepositories(int(state.range(0)));
    startProgram();
    std::vector<double> bare;
    std::vector<double> program;
    std::vector<double> ready;
    for (auto _ : state) {
        const double b = startBareWindow();
        const ProgramTimes p = startProgram();
        if (b < 0 || p.shown < 0 || p.ready < 0) {
            state.SkipWithError("the window was not shown");
            return;
        }
        bare.push_back(b);
        program.push_back(p.shown);
        ready.push_back(p.ready);
        state.SetIterationTime(p.shown / 1000);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    const double sumBare = std::accumulate(bare.begin(), bare.end(), 0.0);
    const double n = double(bare.size());
    state.counters["bare_ms"] = sumBare / n;
    state.counters["program_ms"] = std::accumulate(program.begin(), program.end(), 0.0) / n;
    state.counters["ratio"] = std::accumulate(program.begin(), program.end(), 0.0) / sumBare;
    // Medians: one round slowed by another process on a shared machine moves them less.
    state.counters["median_ratio"] = median(program) / median(bare);
    // Until the chooser, the views and the remembered list are complete, against the same bare window.
    state.counters["ready_ms"] = std::accumulate(ready.begin(), ready.end(), 0.0) / n;
    state.counters["ready_ratio"] = std::accumulate(ready.begin(), ready.end(), 0.0) / sumBare;
}
BENCHMARK(BM_StartUpToShownWindow)->Arg(0)->Arg(50)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// Selects the generated large repository in the program's window and loads it again and
// again; each load's longest stall of the event loop, with the views showing its rows.
void BM_LoadInWindowGap(benchmark::State &state)
{
    const QString root = qEnvironmentVariable("LORVANE_BENCH_REPOS");
    const QString path = root + QStringLiteral("/load");
    if (root.isEmpty() || !QDir(path + QStringLiteral("/.git")).exists()) {
        state.SkipWithError("LORVANE_BENCH_REPOS names no folder with the generated \"load\" repository "
                            "(bench_load makes it)");
        return;
    }
    QSettings settings;
    settings.remove(QStringLiteral("projects"));
    settings.beginWriteArray(QStringLiteral("projects"), 1);
    settings.setArrayIndex(0);
    settings.setValue(QStringLiteral("localURL"), QUrl::fromLocalFile(path).toString().toUtf8());
    settings.endArray();
    settings.sync();

    lorvane::Bootstrap bootstrap;
    if (!bootstrap.start() || !waitForFirstFrame(bootstrap.window())
        || !waitUntil([&bootstrap] { return bootstrap.isReady(); }, 60000)) {
        state.SkipWithError("the window was not shown");
        return;
    }
    AppState *app = bootstrap.state();
    RepositoryModel *model = bootstrap.repositoryModel();
    auto quiet = [app, model] {
        for (DiffModel *diff : {app->diffModel(), app->stagingDiffModel(), app->workDirDiffModel()}) {
            if (diff && diff->busy())
                return false;
        }
        return !app->hasActiveAction() && app->queuedActionCount() == 0 && !app->fileWatcher()->settingUp()
            && (!app->logModel() || !app->logModel()->reading())
            && (!model->iconChangeHandler() || model->iconChangeHandler()->isIdle());
    };
    auto idle = [app, quiet] { return quiet() && app->mainState() == QLatin1String("Overview"); };
    RepositoryModel::Node *node = model->findNode(RepositoryModel::normalizedUrl(QUrl::fromLocalFile(path).toString().toUtf8()));
    if (!node) {
        state.SkipWithError("the repository is not in the list");
        return;
    }
    double selectGap = 0;
    {
        // Whatever the start-up began (the list's status scan) ends first.
        (void)waitUntil(quiet, 120000);
        gapbench::GapMeter meter;
        app->onRepositoryItemSelected(QVariant::fromValue(QModelIndex(model->indexOf(node))));
        if (!waitUntil([&] { return model->currentPath() == path && idle(); }, 120000)) {
            state.SkipWithError("the selection's load did not end");
            return;
        }
        selectGap = meter.worstMs();
    }
    std::vector<double> gaps;
    // The GUI thread's own processor time inside each load's longest gap: a gap much longer
    // than it was spent waiting for a processor the git children held, not working.
    std::vector<double> gapCpu;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        gapbench::GapMeter meter;
        app->startLoadRepository();
        if (!waitUntil(idle, 120000)) {
            state.SkipWithError("the load did not end");
            return;
        }
        gaps.push_back(meter.worstMs());
        gapCpu.push_back(meter.worstCpuMs());
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
    state.counters["rows"] = app->diffModel()->rowCount();
    state.counters["select_gap_ms"] = selectGap;
    state.counters["gap_median_ms"] = median(gaps);
    state.counters["gap_worst_ms"] = *std::max_element(gaps.begin(), gaps.end());
    state.counters["gap_cpu_median_ms"] = median(gapCpu);
    state.counters["gap_cpu_worst_ms"] = *std::max_element(gapCpu.begin(), gapCpu.end());
    bootstrap.shutDown();
}
BENCHMARK(BM_LoadInWindowGap)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}

int main(int argc, char **argv)
{
    testsupport::isolateEnvironment();
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("QT_QUICK_BACKEND", "software");
    }
    QApplication app(argc, argv);
    lorvane::Bootstrap::setIdentity();
    QSettings().setValue(QStringLiteral("showHelpOverlay"), false);
    // One round first, so both sides find the plugins and the disk cache warm.
    startBareWindow();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
