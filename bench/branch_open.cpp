// The open-branch analysis on a repository of 500 branches over 100,000 commits, against
// `git branch -a --no-merged HEAD` on the same repository in the same run, with the
// longest stall of the GUI thread while the analysis runs beside it.

#include "git/BranchAnalysis.h"
#include "git/GitEnvironment.h"
#include "models/BranchListModel.h"

#include <benchmark/benchmark.h>
#include <git2.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <sys/resource.h>
#include <sys/time.h>

namespace {

// Whole seconds plus microseconds as one number: 3 s and 250000 µs give 3.25.
double seconds(const timeval &t)
{
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

// User plus system processor seconds for `who` (RUSAGE_SELF or RUSAGE_CHILDREN); the totals only
// grow, so callers subtract a reading taken before.
double cpuOf(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

QString repository()
{
    QString root = qEnvironmentVariable("LORVANE_BENCH_REPOS");
    if (root.isEmpty())
        root = QStringLiteral(LORVANE_BENCH_REPOS_DEFAULT);
    const QString dir = root + QStringLiteral("/branches");
    // Without the marker file the generator script runs on the root, its output forwarded, with no
    // time limit.
    if (!QFileInfo::exists(dir + QStringLiteral("/.git/.lorvane-generated-v1"))) {
        QProcess generator;
        generator.setProcessChannelMode(QProcess::ForwardedChannels);
        generator.start(QStringLiteral("bash"), {QStringLiteral(LORVANE_BENCH_BRANCH_GENERATOR), root});
        generator.waitForFinished(-1);
    }
    return dir;
}

// git alone, its output read in one piece; wall and processor time of the child.
int runGit(const QString &dir, double *wall, double *cpu)
{
    // RUSAGE_CHILDREN counts children that ended and were waited for, so the difference taken
    // after waitForFinished is git's processor time.
    const double before = cpuOf(RUSAGE_CHILDREN);
    QElapsedTimer timer;
    timer.start();
    QProcess git;
    git.setWorkingDirectory(dir);
    git.start(QStringLiteral("git"), {QStringLiteral("branch"), QStringLiteral("-a"), QStringLiteral("--no-merged"),
                                      QStringLiteral("HEAD")});
    git.waitForFinished(-1);
    const QByteArray out = git.readAllStandardOutput();
    *wall = timer.nsecsElapsed() / 1e9;
    *cpu = cpuOf(RUSAGE_CHILDREN) - before;
    // git prints one branch per line, so the newline count is the number of open branches.
    return out.count('\n');
}

void BM_OpenBranches(benchmark::State &state)
{
    const QString dir = repository();
    double gitWall = 0, gitCpu = 0, ourWall = 0, ourCpu = 0, stallMs = 0;
    int gitCount = 0, ourCount = 0;
    for (auto _ : state) {
        gitCount = runGit(dir, &gitWall, &gitCpu);

        BranchListModel model(nullptr, EmptyEnvironment::instance());
        model.setRepositoryPath(QFile::encodeName(dir));
        BranchAnalysis analysis(EmptyEnvironment::instance(), QFile::encodeName(dir));
        QEventLoop loop;
        // Ticks every 1 ms; the longest gap between ticks is the event loop's worst stall: ticks
        // 1, 1 and 40 ms apart give 40 ms.
        QElapsedTimer sinceTick;
        qint64 longest = 0;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            longest = qMax(longest, sinceTick.nsecsElapsed());
            sinceTick.restart();
        });
        // As the program does: progress per branch, then the list into the model.
        int progress = 0;
        // Counted to check below that the progress reports match the final list's size.
        QObject::connect(&analysis, &BranchAnalysis::newOpenBranch, [&](const QByteArray &) { ++progress; });
        // The final list ends the loop, so the measured time includes filling the model.
        QObject::connect(&analysis, &BranchAnalysis::openBranchesFound, [&](QList<Git::OpenBranch> branches) {
            model.setBranches(branches);
            ourCount = branches.size();
            loop.quit();
        });
        // RUSAGE_SELF sums every thread of this process, so work done off the GUI thread counts
        // too.
        const double cpuBefore = cpuOf(RUSAGE_SELF);
        QElapsedTimer timer;
        timer.start();
        sinceTick.start();
        ticker.start();
        analysis.start();
        loop.exec();
        ourWall = timer.nsecsElapsed() / 1e9;
        ourCpu = cpuOf(RUSAGE_SELF) - cpuBefore;
        ticker.stop();
        stallMs = longest / 1e6;
        // Waits, outside the timed span, for the analysis to end before it goes out of scope.
        analysis.wait();
        state.SetIterationTime(ourWall);
        // A count that differs from git's ends the benchmark with an error instead of reporting a
        // time.
        if (ourCount != gitCount || progress != ourCount) {
            state.SkipWithError("the analysis and git disagree on the open branches");
            return;
        }
    }
    state.counters["branches"] = ourCount;
    state.counters["git_s"] = gitWall;
    state.counters["ours_s"] = ourWall;
    state.counters["ratio"] = ourWall / gitWall;
    // A git run with no measurable processor time reports 0 rather than dividing by zero.
    state.counters["cpu_ratio"] = gitCpu > 0 ? ourCpu / gitCpu : 0;
    state.counters["gui_stall_ms"] = stallMs;
}
BENCHMARK(BM_OpenBranches)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    // The event loop and QProcess need the application object; libgit2 is set up before the
    // benchmarks run and shut down after them.
    QCoreApplication app(argc, argv);
    git_libgit2_init();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    git_libgit2_shutdown();
    return 0;
}
