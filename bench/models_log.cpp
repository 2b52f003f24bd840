// LogModel against git printing the same log of the generated 100,000-commit history:
// scrolling the whole log page by page, the first page, and the memory the rows take.

#include "bench/models_support.h"
#include "bench/readers_support.h"
#include "git/GitEnvironment.h"
#include "git/ReadLog.h"
#include "models/LogModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QDir>
#include <QProcess>
#include <QTimer>

#include <malloc.h>

namespace {

QString logRepository()
{
    return readersbench::repository(QStringLiteral("log.git"));
}

struct ScrollResult
{
    double seconds = 0;
    double cpu = 0; // this process and the git it ran
    int rows = 0;
    qint64 modelBytes = 0; // the model's own count of what its rows hold
    qint64 heapBytes = 0;  // what the heap grew by while the model read everything
};

// Pulls page after page the way a view does, each fetch in its own event, until the end.
ScrollResult scrollWholeLog(const QString &dir)
{
    ScrollResult result;
    malloc_trim(0);
    const size_t heapBefore = mallinfo2().uordblks;
    {
        LogModel model(nullptr, EmptyEnvironment::instance());
        QEventLoop loop;
        QObject::connect(&model, &LogModel::finished, &loop, [&] {
            QMetaObject::invokeMethod(
                &loop,
                [&] {
                    if (model.canFetchMore(QModelIndex()))
                        model.fetchMore(QModelIndex());
                    else
                        loop.quit();
                },
                Qt::QueuedConnection);
        });
        QElapsedTimer timer;
        timer.start();
        const double cpuBefore = modelsbench::cpuSelfAndChildren();
        model.startReadRepository(dir.toUtf8(), QByteArray("main"));
        loop.exec();
        result.seconds = double(timer.nsecsElapsed()) / 1e9;
        result.cpu = modelsbench::cpuSelfAndChildren() - cpuBefore;
        result.rows = model.rowCount();
        result.modelBytes = model.memoryUsage();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        result.heapBytes = qint64(mallinfo2().uordblks) - qint64(heapBefore);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return result;
}

void BM_LogModelScrollVsGitLog(benchmark::State &state)
{
    modelsbench::initLibGit();
    const QString dir = logRepository();
    double gitTotal = 0, modelTotal = 0, gitCpu = 0, modelCpu = 0;
    ScrollResult last;
    qint64 rawBytes = 0;
    for (auto _ : state) {
        readersbench::Times git;
        rawBytes = readersbench::runGit(dir, ReadLog::arguments({"main"}), &git).size();
        const double gitSeconds = git.wall;
        last = scrollWholeLog(dir);
        if (last.rows < 1000) {
            state.SkipWithError("the model did not read the whole log");
            return;
        }
        state.SetIterationTime(last.seconds);
        gitTotal += gitSeconds;
        modelTotal += last.seconds;
        gitCpu += git.cpu;
        modelCpu += last.cpu;
    }
    state.counters["rows"] = last.rows;
    state.counters["git_s"] = gitTotal / double(state.iterations());
    state.counters["model_s"] = modelTotal / double(state.iterations());
    state.counters["git_cpu_s"] = gitCpu / double(state.iterations());
    state.counters["model_cpu_s"] = modelCpu / double(state.iterations());
    state.counters["ratio"] = modelTotal / gitTotal;
    state.counters["cpu_ratio"] = modelCpu / gitCpu;
    state.counters["raw_MB"] = double(rawBytes) / 1e6;
    state.counters["model_MB"] = double(last.modelBytes) / 1e6;
    state.counters["heap_MB"] = double(last.heapBytes) / 1e6;
    state.counters["mem_ratio"] = double(last.heapBytes) / double(rawBytes);
}

struct LoadResult
{
    double seconds = 0;
    int rows = 0;
    double cpu = 0;        // this process and the git it ran, until the model is gone
    qint64 heapBytes = 0;  // what the heap grew by while the model held its first page
};

// A load as the overview makes it: the first page, and git left waiting for more.
LoadResult firstPage(const QString &dir)
{
    LoadResult result;
    malloc_trim(0);
    const size_t heapBefore = mallinfo2().uordblks;
    const double cpuBefore = modelsbench::cpuSelfAndChildren();
    {
        LogModel model(nullptr, EmptyEnvironment::instance());
        QEventLoop loop;
        QObject::connect(&model, &LogModel::finished, &loop, &QEventLoop::quit);
        QElapsedTimer timer;
        timer.start();
        model.startReadRepository(dir.toUtf8(), QByteArray("main"));
        if (model.reading())
            loop.exec();
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        // Whatever git printed meanwhile has arrived.
        QCoreApplication::processEvents();
        result.heapBytes = qint64(mallinfo2().uordblks) - qint64(heapBefore);
        result.seconds = seconds;
        result.rows = model.rowCount();
    }
    // The git still waiting is ended and reaped with the model: its processor time counts.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    result.cpu = modelsbench::cpuSelfAndChildren() - cpuBefore;
    return result;
}

// A repository of one commit, the smallest history a log can show.
QString smallRepository()
{
    static const QString dir = [] {
        const QString path = QDir::tempPath() + QStringLiteral("/lorvane-bench-small-%1").arg(QCoreApplication::applicationPid());
        QDir(path).removeRecursively();
        QDir().mkpath(path);
        auto git = [&](const QStringList &arguments) {
            QProcess process;
            process.setWorkingDirectory(path);
            process.start(QStringLiteral("git"), arguments);
            process.waitForFinished(-1);
        };
        git({"init", "-q", "-b", "main"});
        git({"-c", "user.name=B", "-c", "user.email=b@example.com", "commit", "-q", "--allow-empty", "-m", "one"});
        return path;
    }();
    return dir;
}

void BM_LogModelFirstPageVsGitLog100(benchmark::State &state)
{
    modelsbench::initLibGit();
    const QString dir = logRepository();
    double gitTotal = 0, modelTotal = 0, gitCpu = 0, modelCpu = 0;
    qint64 heap = 0, smallHeap = 0;
    for (auto _ : state) {
        readersbench::Times git;
        readersbench::runGit(dir, ReadLog::arguments({"main"}, 100), &git);
        const LoadResult load = firstPage(dir);
        const LoadResult small = firstPage(smallRepository());
        if (load.rows != 100 || small.rows != 1) {
            state.SkipWithError("the first page did not have 100 rows");
            return;
        }
        state.SetIterationTime(load.seconds);
        gitTotal += git.wall;
        gitCpu += git.cpu;
        modelTotal += load.seconds;
        modelCpu += load.cpu;
        heap = load.heapBytes;
        smallHeap = small.heapBytes;
    }
    const double n = double(state.iterations());
    state.counters["git_ms"] = 1000 * gitTotal / n;
    state.counters["model_ms"] = 1000 * modelTotal / n;
    state.counters["git_cpu_ms"] = 1000 * gitCpu / n;
    state.counters["model_cpu_ms"] = 1000 * modelCpu / n;
    state.counters["ratio"] = modelTotal / gitTotal;
    state.counters["cpu_ratio"] = modelCpu / gitCpu;
    // Memory of the loaded log against that of a one-commit history.
    state.counters["heap_MB"] = double(heap) / 1e6;
    state.counters["heap_above_small_MB"] = double(heap - smallHeap) / 1e6;
}

} // namespace

BENCHMARK(BM_LogModelScrollVsGitLog)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->Apply(readersbench::addMinMax);
BENCHMARK(BM_LogModelFirstPageVsGitLog100)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(5)
    ->Apply(readersbench::addMinMax);
