// ReadLog against git printing the same raw log of the generated 100,000-commit history.

#include "bench/readers_support.h"
#include "git/ReadLog.h"

namespace {

// Registered below with one iteration and seven repetitions, so each repetition is a single
// comparison run, and addMinMax reports the min and max across them.
void BM_ReadLogVsGitLog(benchmark::State &state)
{
    // A positive LOG_COMMITS replaces the expected record count; zero, unset or non-numeric values
    // keep 100000.
    const int commits = qEnvironmentVariableIntValue("LOG_COMMITS") > 0 ? qEnvironmentVariableIntValue("LOG_COMMITS")
                                                                         : 100000;
    readersbench::compareReaderWithGit<ReadLog>(state, readersbench::repository(QStringLiteral("log.git")),
                                                ReadLog::arguments({}, -1, -1), commits,
                                                [](const ReadLog &log) { return log.count(); });
}

} // namespace

BENCHMARK(BM_ReadLogVsGitLog)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(7)
    ->Apply(readersbench::addMinMax);
