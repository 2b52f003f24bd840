#pragma once

// Helpers of the reader benchmarks: the generated repositories, git run alone, and the
// comparison that every reader benchmark reports.

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class GitOutputReader;

namespace readersbench {

// The generated repository `name` ("log.git", "tree", "diff"), made by generate-repos.sh on
// first use. The folder is $LORVANE_BENCH_REPOS, else bench-repos in the build folder.
QString repository(const QString &name);

// Wall-clock and processor time of one step.
struct Times
{
    double wall = 0;
    double cpu = 0;
};

// Runs git alone in `dir` and answers everything it printed on standard output, with the
// time it took and the processor time git used.
QByteArray runGit(const QString &dir, const QStringList &arguments, Times *times);
// Runs the git commands in `dir` all at once, each writing to the file of the same position
// in `outputs` (nowhere when there is none), and answers the time until the last has ended
// with the processor time they used together.
Times runGitParallel(const QString &dir, const QList<QStringList> &commands, const QStringList &outputs = {});

// A reader after its run, kept alive until the clock has stopped, and the records it read.
struct Parsed
{
    std::unique_ptr<GitOutputReader> reader;
    int records = -1;
};

// Feeds `bytes` to `reader` in chunks of `chunkSize`, as git's pipe would, then ends the run.
void feedInChunks(GitOutputReader *reader, const QByteArray &bytes, int chunkSize);
// Runs git in `dir` through a GitExecutor that feeds `reader` as the output arrives.
bool runThroughExecutor(GitOutputReader *reader, const QString &dir, const QStringList &arguments);

// One measurement per iteration, all in the same run on the same repository:
//   git          git printing its output alone, read into memory;
//   parse        the reader parsing those captured bytes, fed in 64 KiB chunks;
//   pipeline     git run through GitExecutor, feeding the reader as the output arrives.
// The git reference writes into a file (runGit), the fastest way git can.
// Counters: seconds of each (git_s, parse_s, pipeline_s), parse_ratio = parse_s / git_s,
// pipeline_ratio = pipeline_s / git_s, and the same ratio of processor time (parse_cpu_ratio:
// the reader's processor time over git's), which stays meaningful on a busy machine. The
// manual time of an iteration is parse_s. Both callbacks must read `expected` records (checked,
// so a broken reader cannot look fast).
void compareWithGit(benchmark::State &state, const QString &dir, const QStringList &arguments, int expected,
                    const std::function<Parsed(const QByteArray &, int)> &parse,
                    const std::function<Parsed(const QString &)> &pipeline);

// compareWithGit for one reader class; `count(reader)` answers the records it read, and a reader
// that reports an error counts as having read nothing.
template <typename Reader, typename Count>
void compareReaderWithGit(benchmark::State &state, const QString &dir, const QStringList &arguments, int expected,
                          Count count)
{
    auto counted = [count](std::unique_ptr<Reader> reader) {
        const int records = reader->error().isEmpty() ? int(count(*reader)) : -1;
        return Parsed{std::move(reader), records};
    };
    compareWithGit(
        state, dir, arguments, expected,
        [&](const QByteArray &bytes, int chunkSize) {
            auto reader = std::make_unique<Reader>();
            feedInChunks(reader.get(), bytes, chunkSize);
            return counted(std::move(reader));
        },
        [&](const QString &repository) {
            auto reader = std::make_unique<Reader>();
            return runThroughExecutor(reader.get(), repository, arguments) ? counted(std::move(reader)) : Parsed();
        });
}

// Adds min and max to the aggregates of a repeated benchmark.
void addMinMax(benchmark::internal::Benchmark *b);

}
