// ReadStatus against `git status --porcelain -z -u` on the generated 100,000-file working
// tree with 1,000 changed files.

#include "bench/readers_support.h"
#include "git/ReadStatus.h"

namespace {

void BM_ReadStatusVsGitStatus(benchmark::State &state)
{
    const int changed = qEnvironmentVariableIntValue("TREE_CHANGED") > 0 ? qEnvironmentVariableIntValue("TREE_CHANGED")
                                                                         : 1000;
    readersbench::compareReaderWithGit<ReadStatus>(state, readersbench::repository(QStringLiteral("tree")),
                                                   ReadStatus::arguments(), changed,
                                                   [](const ReadStatus &status) { return status.entries().size(); });
}

} // namespace

BENCHMARK(BM_ReadStatusVsGitStatus)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(9)
    ->Apply(readersbench::addMinMax);
