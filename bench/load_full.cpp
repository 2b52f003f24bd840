// A repository load as the program makes it, and the GUI thread while it runs:
//   BM_FullLoadVsGit     everything a load reads (diffs, status, references, the log's first
//                        page) against git doing the same work the fastest way it can: all four
//                        commands at once, each writing into a file;
//   BM_IconScanGuiGap    the chooser's status scan of 50 repositories against git's status of
//                        each, one after the other as the scan runs them.
// Both report the longest time the GUI thread's event loop did not turn (gap_ms, the median
// and the worst of the repetitions come with the aggregates; the goal is 50 ms or less).
// BM_FullLoadVsGit also reports git_gap_ms: the longest gap of an event loop that does nothing
// while git does the reference's work on another thread, the stall the machine itself makes;
// and step_cpu_ms (select_step_cpu_ms for the selection): the GUI thread's processor time in
// the longest single piece of its work, what a stall would be on an idle machine.
// The loads are measured once the selection has settled (the watcher has set up its watches).
// Run: bench_load --benchmark_counters_tabular=true
// LORVANE_GAP_TRACE=N writes every event that held the GUI thread N ms or more to stderr.

#include "app/AppState.h"
#include "bench/gap_meter.h"
#include "bench/models_support.h"
#include "bench/readers_support.h"
#include "git/GitEnvironment.h"
#include "git/ReadLog.h"
#include "git/ReadRefs.h"
#include "git/ReadStatus.h"
#include "models/DiffModel.h"
#include "models/LogModel.h"
#include "models/OpenStateProvider.h"
#include "models/ProjectIconChangeHandler.h"
#include "models/RecursiveFileWatcher.h"
#include "models/ReadDiff.h"
#include "models/RepositoryModel.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <thread>
#include <ctime>
#include <sys/resource.h>
#include <memory>

namespace {

using gapbench::GapMeter;
using gapbench::ThreadUsage;

// With LORVANE_GAP_TRACE=N: the events the GUI thread handled lately (start, duration, receiver),
// written out when the loop did not turn for N ms or more.
struct TracedEvent
{
    qint64 start;
    qint64 duration;
    QByteArray what;
};
QElapsedTimer g_traceClock;
std::vector<TracedEvent> g_traced;
int g_traceThreshold = 0;

void dumpTrace(qint64 from, qint64 to)
{
    fprintf(stderr, "gap-trace: %.1f ms without a turn\n", double(to - from) / 1e6);
    for (const TracedEvent &event : g_traced) {
        if (event.start >= from && event.start <= to && event.duration > 200000)
            fprintf(stderr, "gap-trace   +%.1f ms %.1f ms %s\n", double(event.start - from) / 1e6,
                    double(event.duration) / 1e6, event.what.constData());
    }
}

// The longest piece of the GUI thread's own work: the processor time of one event handled by
// the loop (nested events count with the one that sent them), or of a call the benchmark
// makes directly as a click would. Stalls beyond it were spent waiting for a processor.
qint64 threadCpuNs()
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}
qint64 g_longestStepNs = 0;
int g_eventDepth = 0;

template <typename Call>
void asOneStep(Call call)
{
    const qint64 before = threadCpuNs();
    ++g_eventDepth;
    call();
    --g_eventDepth;
    g_longestStepNs = std::max(g_longestStepNs, threadCpuNs() - before);
}

// Turns the event loop as the program does, sleeping while nothing is due: a loop that polls
// without sleeping would bill a core's worth of processor time to the load.
bool waitFor(const std::function<bool()> &done, int timeoutMs = 120000)
{
    QElapsedTimer timer;
    timer.start();
    QTimer wake; // so that the timeout is noticed when nothing else happens
    wake.start(100);
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// The machine's own stalls: the longest gap of an event loop that does nothing while git does
// the reference's work on another thread. The load's gap is measured against it.
readersbench::Times runGitBesideIdleLoop(const QString &dir, const QList<QStringList> &commands, double *gapMs)
{
    readersbench::Times git;
    std::atomic<bool> done{false};
    GapMeter meter;
    std::thread runner([&] {
        git = readersbench::runGitParallel(dir, commands);
        done = true;
    });
    waitFor([&] { return done.load(); });
    runner.join();
    *gapMs = meter.worstMs();
    return git;
}

QByteArray urlOf(const QString &path)
{
    return QUrl::fromLocalFile(path).toString().toUtf8();
}

// The objects a load works with, as the program makes them.
struct Application
{
    Application()
    {
        state = std::make_unique<AppState>();
        diffModel = new DiffModel;
        diffModel->setOpenStateProvider(new OpenStateProvider(diffModel));
        repositories = new RepositoryModel(state.get());
        repositories->setIconChangeHandler(&icons);
        logModel = new LogModel(state->refsProvider(), state.get());
        logModel->setTrackUpdateState(true);
        state->setModels(diffModel, logModel, repositories);
    }
    ~Application()
    {
        icons.stopAll();
        state.reset();
        delete logModel;
        delete repositories;
        delete diffModel;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    bool idle() const
    {
        return !state->hasActiveAction() && state->queuedActionCount() == 0 && !diffModel->busy()
            && !state->stagingDiffModel()->busy() && !state->workDirDiffModel()->busy() && !logModel->reading()
            && icons.isIdle();
    }

    // The chooser's icons, refreshed by every load as in the program.
    ProjectIconChangeHandler icons;
    std::unique_ptr<AppState> state;
    DiffModel *diffModel;
    RepositoryModel *repositories;
    LogModel *logModel;
};

void BM_FullLoadVsGit(benchmark::State &state)
{
    modelsbench::initLibGit();
    const QString dir = readersbench::repository(QStringLiteral("load"));
    const QList<QStringList> reference{
        ReadLog::arguments({"refs/remotes/origin/main"}, 100), ReadStatus::arguments(),
        ReadDiff::arguments({QStringLiteral("HEAD")}), ReadRefs::arguments()};
    Application app;
    RepositoryModel::Node *node = app.repositories->addDirectory(urlOf(dir));
    if (!node) {
        state.SkipWithError("the repository could not be added");
        return;
    }
    // The selection's own work, the watches on every folder of the tree, is done once per
    // selection, not per load: it ends before the loads are measured. Its stall is noted apart.
    double selectionGap = 0, selectionGapCpu = 0, selectionStep = 0;
    {
        GapMeter meter;
        g_longestStepNs = 0;
        asOneStep([&] { app.repositories->setSelection(app.repositories->indexOf(node)); });
        asOneStep([&] { app.state->startLoadRepository(); });
        waitFor([&] { return app.idle() && !app.state->fileWatcher()->settingUp(); });
        selectionGap = meter.worstMs();
        selectionGapCpu = meter.worstCpuMs();
        selectionStep = double(g_longestStepNs) / 1e6;
    }
    double gitWall = 0, gitCpu = 0, wall = 0, cpu = 0, gap = 0, gapCpu = 0, gitGap = 0, step = 0;
    long gapWaits = 0, gapPreempted = 0;
    int rows = 0;
    for (auto _ : state) {
        double idleGap = 0;
        const readersbench::Times git = runGitBesideIdleLoop(dir, reference, &idleGap);
        gitGap = std::max(gitGap, idleGap);
        const double cpuBefore = modelsbench::cpuSelfAndChildren();
        QElapsedTimer timer;
        timer.start();
        double worstGap = 0;
        {
            GapMeter meter;
            g_longestStepNs = 0;
            asOneStep([&] { app.state->startLoadRepository(); });
            if (!waitFor([&] { return app.idle() && app.diffModel->completed(); })) {
                state.SkipWithError("the load did not end");
                return;
            }
            worstGap = meter.worstMs();
            step = std::max(step, double(g_longestStepNs) / 1e6);
            if (worstGap > gap) {
                gapCpu = meter.worstCpuMs();
                gapWaits = meter.worstWaits();
                gapPreempted = meter.worstPreempted();
            }
        }
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        rows = app.diffModel->rowCount();
        // The log's git waits for the next page; ended here, its processor time counts.
        app.logModel->clear();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        cpu += modelsbench::cpuSelfAndChildren() - cpuBefore;
        wall += seconds;
        gitWall += git.wall;
        gitCpu += git.cpu;
        gap = std::max(gap, worstGap);
        state.SetIterationTime(seconds);
    }
    const double n = double(state.iterations());
    state.counters["rows"] = rows;
    state.counters["git_s"] = gitWall / n;
    state.counters["load_s"] = wall / n;
    state.counters["git_cpu_s"] = gitCpu / n;
    state.counters["load_cpu_s"] = cpu / n;
    state.counters["ratio"] = wall / gitWall;
    state.counters["cpu_ratio"] = cpu / gitCpu;
    state.counters["gap_ms"] = gap;
    state.counters["git_gap_ms"] = gitGap;
    state.counters["step_cpu_ms"] = step;
    state.counters["select_step_cpu_ms"] = selectionStep;
    state.counters["select_gap_ms"] = selectionGap;
    state.counters["gap_cpu_ms"] = gapCpu;
    state.counters["gap_waits"] = double(gapWaits);
    state.counters["gap_preempted"] = double(gapPreempted);
    state.counters["select_gap_cpu_ms"] = selectionGapCpu;
}

void BM_IconScanGuiGap(benchmark::State &state)
{
    modelsbench::initLibGit();
    const QString root = readersbench::repository(QStringLiteral("many"));
    const QStringList names = QDir(root).entryList({QStringLiteral("repo*")}, QDir::Dirs, QDir::Name);
    double gitWall = 0, gitCpu = 0, wall = 0, cpu = 0, gap = 0, gapCpu = 0, step = 0;
    long gapWaits = 0, gapPreempted = 0;
    for (auto _ : state) {
        readersbench::Times git;
        for (const QString &name : names) {
            const readersbench::Times one =
                readersbench::runGitParallel(root + QLatin1Char('/') + name, {ReadStatus::arguments()});
            git.wall += one.wall;
            git.cpu += one.cpu;
        }
        const double cpuBefore = modelsbench::cpuSelfAndChildren();
        QElapsedTimer timer;
        timer.start();
        double worstGap = 0;
        {
            ProjectIconChangeHandler icons;
            RepositoryModel model(EmptyEnvironment::instance());
            model.setIconChangeHandler(&icons);
            for (const QString &name : names) {
                if (RepositoryModel::Node *node = model.addDirectory(urlOf(root + QLatin1Char('/') + name)))
                    icons.addIconChangeExec(node, &model);
            }
            GapMeter meter;
            g_longestStepNs = 0;
            asOneStep([&] { icons.start(0); });
            if (!waitFor([&] { return icons.isIdle(); })) {
                state.SkipWithError("the scan did not end");
                return;
            }
            worstGap = meter.worstMs();
            step = std::max(step, double(g_longestStepNs) / 1e6);
            if (model.todoCount() != names.size() / 2) {
                state.SkipWithError(qPrintable(QStringLiteral("%1 repositories to do, expected %2")
                                                   .arg(model.todoCount())
                                                   .arg(names.size() / 2)));
                return;
            }
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        cpu += modelsbench::cpuSelfAndChildren() - cpuBefore;
        wall += seconds;
        gitWall += git.wall;
        gitCpu += git.cpu;
        gap = std::max(gap, worstGap);
        state.SetIterationTime(seconds);
    }
    const double n = double(state.iterations());
    state.counters["repositories"] = names.size();
    state.counters["git_s"] = gitWall / n;
    state.counters["scan_s"] = wall / n;
    state.counters["git_cpu_s"] = gitCpu / n;
    state.counters["scan_cpu_s"] = cpu / n;
    state.counters["ratio"] = wall / gitWall;
    state.counters["cpu_ratio"] = cpu / gitCpu;
    state.counters["gap_ms"] = gap;
    state.counters["step_cpu_ms"] = step;
}

// With LORVANE_GAP_TRACE=N in the environment, the GUI thread's events are noted with their
// receiver and its parents, and written to standard error for every stall of N ms or more:
// what the loop was doing when it did not turn.
class TracingApplication : public QGuiApplication
{
public:
    TracingApplication(int &argc, char **argv)
        : QGuiApplication(argc, argv)
        , m_threshold(qEnvironmentVariableIntValue("LORVANE_GAP_TRACE"))
    {
        g_traceThreshold = m_threshold;
        g_traceClock.start();
        if (m_threshold > 0) {
            gapbench::onStall = [](qint64 gap, const ThreadUsage &now, const ThreadUsage &before) {
                if (gap < qint64(g_traceThreshold) * 1000000)
                    return;
                const qint64 end = g_traceClock.nsecsElapsed();
                dumpTrace(end - gap, end);
                fprintf(stderr,
                        "gap-trace   GUI thread: %.1f ms processor time, %ld waits, %ld times preempted, "
                        "%ld major page faults, %ld blocks read\n",
                        double(now.cpuNs - before.cpuNs) / 1e6, now.waits - before.waits,
                        now.preempted - before.preempted, now.majorFaults - before.majorFaults,
                        now.blockReads - before.blockReads);
            };
        }
    }

    bool notify(QObject *receiver, QEvent *event) override
    {
        // Events of other threads (the watches', the pool's) hold nothing up here.
        if (QThread::currentThread() != thread())
            return QGuiApplication::notify(receiver, event);
        if (g_eventDepth == 0) {
            bool result = false;
            asOneStep([&] { result = traced(receiver, event); });
            return result;
        }
        return traced(receiver, event);
    }

private:
    bool traced(QObject *receiver, QEvent *event)
    {
        if (m_threshold <= 0)
            return QGuiApplication::notify(receiver, event);
        // Named before: the receiver may be gone afterwards.
        QByteArray chain = "event " + QByteArray::number(int(event->type())) + ' ';
        for (QObject *o = receiver; o; o = o->parent())
            chain += QByteArray(o->metaObject()->className()) + '<';
        const qint64 start = g_traceClock.nsecsElapsed();
        const bool result = QGuiApplication::notify(receiver, event);
        const qint64 duration = g_traceClock.nsecsElapsed() - start;
        if (g_traced.size() > 100000)
            g_traced.erase(g_traced.begin(), g_traced.begin() + 50000);
        g_traced.push_back({start, duration, chain});
        return result;
    }

    int m_threshold;
};

} // namespace

BENCHMARK(BM_FullLoadVsGit)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->Apply(readersbench::addMinMax);
BENCHMARK(BM_IconScanGuiGap)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->Apply(readersbench::addMinMax);

int main(int argc, char **argv)
{
    testsupport::isolateEnvironment();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TracingApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
