// The diff side against git doing the same work: ReadDiff splitting and FileDiff rendering of
// the 50 MB diff, and the working-tree model (status plus diff) of the 100,000-file tree.

#include "bench/models_support.h"
#include "bench/readers_support.h"
#include "git/GitEnvironment.h"
#include "git/GitExecutor.h"
#include "git/ReadStatus.h"
#include "models/DiffModel.h"
#include "models/ReadDiff.h"
#include "tests/support/FakeExecutor.h"

#include <QElapsedTimer>
#include <QEventLoop>

namespace {

// Counts the files whose rendered HTML is not empty; the diffs() call renders every section still
// pending, so the rendering cost falls inside the timed call.
int renderedFiles(ReadDiff &reader)
{
    int html = 0;
    const auto diffs = reader.diffs(); // renders every pending section
    for (const auto &diff : diffs)
        html += diff->html().isEmpty() ? 0 : 1;
    return html;
}

readersbench::Parsed splitAndRender(const QByteArray &bytes, int chunkSize)
{
    auto reader = std::make_unique<ReadDiff>();
    testsupport::FakeExecutor executor(reader.get());
    QVector<int> cuts;
    // Cut points at each multiple of chunkSize below the size, so no empty last chunk is sent: for
    // 10 bytes and a chunkSize of 4 the cuts are 4 and 8, and the pieces are 4, 4 and 2 bytes.
    for (int cut = chunkSize; cut < bytes.size(); cut += chunkSize)
        cuts << cut;
    executor.run(bytes, cuts);
    const int files = renderedFiles(*reader);
    return {std::move(reader), files};
}

// Reads the same diff from a real git process; if git cannot be started, an empty Parsed is
// returned instead of a reader and file count.
readersbench::Parsed pipeDiff(const QString &dir)
{
    auto reader = std::make_unique<ReadDiff>();
    GitExecutor executor(EmptyEnvironment::instance(), ReadDiff::arguments({}), reader.get());
    if (!executor.start(dir))
        return {};
    int exitCode = 0;
    executor.waitForFinished(&exitCode);
    const int files = renderedFiles(*reader);
    return {std::move(reader), files};
}

void BM_DiffSplitRenderVsGitDiff(benchmark::State &state)
{
    const QString dir = readersbench::repository(QStringLiteral("diff"));
    // An unset, zero or negative DIFF_FILES falls back to 250 files.
    const int files = qEnvironmentVariableIntValue("DIFF_FILES") > 0 ? qEnvironmentVariableIntValue("DIFF_FILES") : 250;
    readersbench::compareWithGit(state, dir, ReadDiff::arguments({}), files, splitAndRender, pipeDiff);
}

// The working tree as theDiffModel reads it: the diff against HEAD, then the status for the
// untracked files and the check marks.
int fillWorkingTreeModel(const QString &dir)
{
    DiffModel model;
    setDiffReadingCode(&model, EmptyEnvironment::instance(), dir, {QStringLiteral("HEAD")}, false,
                       DiffModel::untrackedAndCheckFilter(dir));
    QEventLoop loop;
    QObject::connect(&model, &DiffModel::readingDiffFinished, &loop, &QEventLoop::quit);
    model.startReadingDiff();
    // The loop runs only while the model is still busy: a read that finished during
    // startReadingDiff has already sent readingDiffFinished, and exec would then wait for a signal
    // that never comes.
    if (model.busy())
        loop.exec();
    return model.rowCount();
}

void BM_StatusAndDiffModelVsGit(benchmark::State &state)
{
    modelsbench::initLibGit();
    const QString dir = readersbench::repository(QStringLiteral("tree"));
    // The row count each run must reach; an unset, zero or negative TREE_CHANGED means 1000.
    const int changed =
        qEnvironmentVariableIntValue("TREE_CHANGED") > 0 ? qEnvironmentVariableIntValue("TREE_CHANGED") : 1000;
    double gitTotal = 0, modelTotal = 0, gitCpu = 0, modelCpu = 0;
    for (auto _ : state) {
        // The model runs its diff and status at once: so does the reference.
        const readersbench::Times git = readersbench::runGitParallel(
            dir, {ReadStatus::arguments(), ReadDiff::arguments({QStringLiteral("HEAD")})});
        QElapsedTimer timer;
        timer.start();
        // The processor time covers this process and its children, so the git processes the model
        // starts count toward model_cpu_s.
        const double cpuBefore = modelsbench::cpuSelfAndChildren();
        const int rows = fillWorkingTreeModel(dir);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        modelCpu += modelsbench::cpuSelfAndChildren() - cpuBefore;
        gitCpu += git.cpu;
        // A wrong row count ends the benchmark with an error, so a model that read too little
        // cannot report a fast time.
        if (rows != changed) {
            state.SkipWithError(qPrintable(QStringLiteral("%1 rows, expected %2").arg(rows).arg(changed)));
            return;
        }
        // Only the model's time is reported as the iteration time; the reference git run before it
        // is kept in git_s.
        state.SetIterationTime(seconds);
        gitTotal += git.wall;
        modelTotal += seconds;
    }
    state.counters["git_s"] = gitTotal / double(state.iterations());
    state.counters["model_s"] = modelTotal / double(state.iterations());
    state.counters["git_cpu_s"] = gitCpu / double(state.iterations());
    state.counters["model_cpu_s"] = modelCpu / double(state.iterations());
    // Above 1 the model took longer than the two git commands run at once, for example 1.5 for 3 s
    // against 2 s.
    state.counters["ratio"] = modelTotal / gitTotal;
    state.counters["cpu_ratio"] = modelCpu / gitCpu;
}

} // namespace

BENCHMARK(BM_DiffSplitRenderVsGitDiff)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->Apply(readersbench::addMinMax);
BENCHMARK(BM_StatusAndDiffModelVsGit)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->Apply(readersbench::addMinMax);
