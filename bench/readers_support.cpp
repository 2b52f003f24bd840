/*
 * Implements the reader benchmark helpers: it finds or generates the test repositories, times git
 * on its own, feeds a reader from captured bytes or from a live git run, and compares the results.
 * compareWithGit runs the git reference through runGit, then the parse callback and then the
 * pipeline callback, which compareReaderWithGit builds on feedInChunks and runThroughExecutor. A
 * Stopwatch times each step, pairing a wall clock with getrusage processor time of either this
 * process or its waited-for children.
 */
#include "bench/readers_support.h"

#include "git/GitEnvironment.h"
#include "git/GitExecutor.h"
#include "git/GitOutputReader.h"
#include "tests/support/FakeExecutor.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryFile>

#include <algorithm>
#include <vector>

#include <sys/resource.h>
#include <cstdio>

namespace readersbench {

QString repository(const QString &name)
{
    QString root = qEnvironmentVariable("LORVANE_BENCH_REPOS");
    if (root.isEmpty())
        root = QStringLiteral(LORVANE_BENCH_REPOS_DEFAULT);
    const QString path = root + QLatin1Char('/') + name;
    // A working tree keeps its stamp inside .git and a bare repository such as log.git keeps it at
    // its top; the stamp's presence is the only test that generation already happened.
    const QString stamp = QFileInfo(path + QStringLiteral("/.git")).isDir()
                              ? path + QStringLiteral("/.git/.lorvane-generated-v1")
                              : path + QStringLiteral("/.lorvane-generated-v1");
    if (!QFileInfo::exists(stamp)) {
        QString kind = name;
        kind.remove(QStringLiteral(".git"));
        std::fprintf(stderr, "generating %s in %s (once)\n", qPrintable(kind), qPrintable(root));
        QProcess generator;
        generator.setProcessChannelMode(QProcess::ForwardedChannels);
        generator.start(QStringLiteral(LORVANE_BENCH_GENERATOR), {root, kind});
        generator.waitForFinished(-1);
        if (generator.exitCode() != 0)
            std::fprintf(stderr, "generate-repos.sh failed\n");
    }
    return path;
}

namespace {

double cpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    // Adds user and system time: 1 s + 500,000 µs of user time and 0 s + 250,000 µs of system time
    // give 1.75 s.
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Measures the wall-clock time of this process and the processor time of `who`.
class Stopwatch
{
public:
    // The processor baseline is read in the initialiser list and the wall clock starts last, so
    // that first getrusage call falls outside the wall time.
    explicit Stopwatch(int who)
        : m_who(who)
        , m_cpu(cpuSeconds(who))
    {
        m_wall.start();
    }
    Times stop() const { return {double(m_wall.nsecsElapsed()) / 1e9, cpuSeconds(m_who) - m_cpu}; }

private:
    int m_who;
    double m_cpu;
    QElapsedTimer m_wall;
};

} // namespace

QByteArray runGit(const QString &dir, const QStringList &arguments, Times *times)
{
    // Git writes into this file by its name, and the open handle then reads back from its start;
    // if the file cannot be opened, the result is empty and *times is left untouched.
    QTemporaryFile output;
    if (!output.open())
        return QByteArray();
    *times = runGitParallel(dir, {arguments}, {output.fileName()});
    return output.readAll();
}

Times runGitParallel(const QString &dir, const QList<QStringList> &commands, const QStringList &outputs)
{
    // The fastest way git can: its output goes straight into a file, nothing of ours
    // reads a pipe meanwhile, and all commands run at once as the model's do.
    const Stopwatch watch(RUSAGE_CHILDREN);
    // Every process is started before any is waited for, so the commands overlap; the unique_ptrs
    // keep each QProcess alive until all have ended.
    std::vector<std::unique_ptr<QProcess>> processes;
    for (int i = 0; i < commands.size(); ++i) {
        auto git = std::make_unique<QProcess>();
        git->setWorkingDirectory(dir);
        git->setStandardOutputFile(i < outputs.size() ? outputs.at(i) : QProcess::nullDevice());
        git->setStandardErrorFile(QProcess::nullDevice());
        git->start(QStringLiteral("git"), commands.at(i));
        processes.push_back(std::move(git));
    }
    for (auto &git : processes)
        git->waitForFinished(-1);
    // RUSAGE_CHILDREN counts only children that have ended and been waited for, so the watch stops
    // after every wait.
    return watch.stop();
}

void feedInChunks(GitOutputReader *reader, const QByteArray &bytes, int chunkSize)
{
    testsupport::FakeExecutor executor(reader);
    // With chunkSize 65536 and 150,000 bytes, the chunks are 65,536, 65,536 and 18,928 bytes;
    // fromRawData shares the bytes without copying them.
    for (int from = 0; from < bytes.size(); from += chunkSize)
        executor.output(QByteArray::fromRawData(bytes.constData() + from, qMin(chunkSize, bytes.size() - from)));
    executor.finish();
    // The reader is left with no executor before the local one is destroyed on return.
    reader->setExecutor(nullptr);
}

bool runThroughExecutor(GitOutputReader *reader, const QString &dir, const QStringList &arguments)
{
    GitExecutor executor(EmptyEnvironment::instance(), arguments, reader);
    int exitCode = 0;
    // If start fails, waitForFinished is not called; git's exit code is ignored, so ok says only
    // that the run started and ended.
    const bool ok = executor.start(dir) && executor.waitForFinished(&exitCode);
    reader->setExecutor(nullptr);
    return ok;
}

void compareWithGit(benchmark::State &state, const QString &dir, const QStringList &arguments, int expected,
                    const std::function<Parsed(const QByteArray &, int)> &parse,
                    const std::function<Parsed(const QString &)> &pipeline)
{
    Times git, parsing, piping;
    for (auto _ : state) {
        Times gitRun;
        const QByteArray bytes = runGit(dir, arguments, &gitRun);

        const Stopwatch parseWatch(RUSAGE_SELF);
        const Parsed parsed = parse(bytes, 64 * 1024);
        const Times parseRun = parseWatch.stop();

        const Stopwatch pipeWatch(RUSAGE_SELF);
        // This process's watch covers the reader and GitExecutor, and the children's watch covers
        // the git that GitExecutor starts; their processor times are added below.
        const Stopwatch pipeChildren(RUSAGE_CHILDREN);
        const Parsed piped = pipeline(dir);
        Times pipeRun = pipeWatch.stop();
        pipeRun.cpu += pipeChildren.stop().cpu; // ours and the git we ran


        // A count of -1 (a reader error or a failed run) also mismatches, and the return ends the
        // whole loop.
        if (parsed.records != expected || piped.records != expected) {
            state.SkipWithError(qPrintable(QStringLiteral("read %1 and %2 records, expected %3")
                                               .arg(parsed.records)
                                               .arg(piped.records)
                                               .arg(expected)));
            return;
        }
        state.SetIterationTime(parseRun.wall);
        git.wall += gitRun.wall;
        git.cpu += gitRun.cpu;
        parsing.wall += parseRun.wall;
        parsing.cpu += parseRun.cpu;
        piping.wall += pipeRun.wall;
        piping.cpu += pipeRun.cpu;
        state.counters["bytes"] = double(bytes.size());
    }
    // Sums become averages over at least one iteration, and the ratios use the sums, giving 0 when
    // git's time is zero; for example, git 0.4 s and parsing 0.3 s over two iterations give
    // parse_s 0.15 and parse_ratio 0.75.
    const double n = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["git_s"] = git.wall / n;
    state.counters["parse_s"] = parsing.wall / n;
    state.counters["pipeline_s"] = piping.wall / n;
    state.counters["parse_ratio"] = git.wall > 0 ? parsing.wall / git.wall : 0;
    state.counters["pipeline_ratio"] = git.wall > 0 ? piping.wall / git.wall : 0;
    state.counters["parse_cpu_ratio"] = git.cpu > 0 ? parsing.cpu / git.cpu : 0;
    state.counters["git_cpu_s"] = git.cpu / n;
    state.counters["parse_cpu_s"] = parsing.cpu / n;
    state.counters["pipeline_cpu_s"] = piping.cpu / n;
    state.counters["pipeline_cpu_ratio"] = git.cpu > 0 ? piping.cpu / git.cpu : 0;
}

void addMinMax(benchmark::internal::Benchmark *b)
{
    b->ComputeStatistics("min", [](const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); });
    b->ComputeStatistics("max", [](const std::vector<double> &v) { return *std::max_element(v.begin(), v.end()); });
}

}

#ifndef LORVANE_BENCH_CUSTOM_MAIN
// GitExecutor waits for git with an event loop, so there must be an application object.
int main(int argc, char **argv)
{
    // The application object exists before any benchmark runs; unrecognised arguments end the
    // program with status 1 before any benchmark runs.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
#endif
