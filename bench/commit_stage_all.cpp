// Staging everything in a working tree of 5,000 changed files, and the three diff models'
// re-read after it, against git doing the same work in the same run: `git add -A` alone, and
// `git status` plus `git diff --cached` (what the models must learn afterwards).

#include "bench/models_support.h"
#include "git/GitEnvironment.h"
#include "models/DiffModel.h"
#include "workflows/StagingWorkflow.h"
#include "tests/support/FakeWorkflowHost.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Just enough of the application for the staging workflow: the three models and a path.
class BenchHost : public FakeWorkflowHost
{
public:
    explicit BenchHost(const QString &path) : m_path(path) {}
    GitEnvironment *gitEnvironment() override { return EmptyEnvironment::instance(); }
    QString repositoryPath() const override { return m_path; }
    void startActiveAction(UserAction *) override {}
    void postActiveAction(UserActionDeferrable *) override {}
    void postActiveAction(std::function<int()>) override {}
    bool hasActiveAction() const override { return false; }
    void reloadRepository(std::function<void()>, bool) override {}
    void messageBox(const QString &title, const QString &message) override
    {
        qFatal("%s: %s", qPrintable(title), qPrintable(message));
    }
    void questionBox(const QString &, const QString &, std::function<void(bool)> answer) override { answer(true); }
    void questionBoxGuide(const QString &, const QString &, bool, bool, std::function<void(bool)> answer) override
    {
        answer(true);
    }
    void questionBox(const QString &, const QString &, std::function<void(QString)>, bool) override {}
    void setStatusLine(const QString &) override {}
    void setStatusLineTimeout(const QString &, bool, int) override {}
    void showView(View) override {}
    void resetMainState() override {}
    void showWaitingScreen(QObject *, const QString &) override {}
    void terminalOut(const QString &) override {}
    void terminalOutFinish() override {}
    DiffModel *diffModel() const override { return m_models[0]; }
    DiffModel *workDirDiffModel() const override { return m_models[1]; }
    DiffModel *stagingDiffModel() const override { return m_models[2]; }
    LogModel *logModel() const override { return nullptr; }
    RepositoryModel *repositoryModel() const override { return nullptr; }
    RefsProvider *refsProvider() const override { return nullptr; }
    QObject *getQMLObject(const QString &) override { return nullptr; }

    DiffModel *m_models[3] = {new DiffModel, new DiffModel, new DiffModel};

private:
    QString m_path;
};

QByteArray git(const QString &dir, const QStringList &arguments)
{
    QProcess process;
    process.setWorkingDirectory(dir);
    process.start(QStringLiteral("git"), arguments);
    process.waitForFinished(-1);
    // Read at the end in one block: the fastest way to take git's output.
    return process.readAllStandardOutput();
}

// 5,000 files in 50 folders, committed, then every one changed in the working tree.
QString makeRepository(QTemporaryDir &dir)
{
    const QString path = dir.path() + QStringLiteral("/stage");
    QDir().mkpath(path);
    git(path, {"init", "-q"});
    const int files = qEnvironmentVariableIntValue("STAGE_FILES") > 0 ? qEnvironmentVariableIntValue("STAGE_FILES") : 5000;
    auto writeAll = [&](const QByteArray &extra) {
        for (int i = 0; i < files; ++i) {
            const QString name = path + QStringLiteral("/dir%1/file%2.txt").arg(i % 50).arg(i);
            QDir().mkpath(QFileInfo(name).path());
            QFile file(name);
            file.open(QIODevice::WriteOnly);
            for (int line = 0; line < 20; ++line)
                file.write("line " + QByteArray::number(line) + " of file " + QByteArray::number(i) + "\n");
            file.write(extra);
        }
    };
    writeAll(QByteArray());
    git(path, {"add", "-A"});
    git(path, {"-c", "user.name=B", "-c", "user.email=b@example.com", "commit", "-q", "-m", "base"});
    writeAll("a changed last line\n");
    return path;
}

bool waitCompleted(BenchHost &host)
{
    return QTest::qWaitFor([&host] {
        for (DiffModel *model : host.m_models) {
            if (!model->completed())
                return false;
        }
        return true;
    }, 600000);
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void BM_StageAllVsGitAdd(benchmark::State &state)
{
    modelsbench::initLibGit();
    QTemporaryDir dir;
    const QString path = makeRepository(dir);
    BenchHost host(path);
    StagingWorkflow staging(&host, [] { return false; });
    // Seconds and processor seconds per round, for us and for git: the medians are reported,
    // since the machine's other work may slow any single round.
    std::vector<double> oursAdd, gitAdd, oursReread, gitReread;
    std::vector<double> oursAddCpu, gitAddCpu, oursRereadCpu, gitRereadCpu;
    int rows = 0;
    qint64 stagedAt = 0;
    double stagedCpu = 0;
    QElapsedTimer clock;
    QObject::connect(&staging, &StagingWorkflow::stagedAll, [&] {
        stagedAt = clock.nsecsElapsed();
        stagedCpu = modelsbench::cpuSelfAndChildren();
    });
    // Every measured add starts from the same state: the index reset after an add. The very
    // first add after the files were written finds no usable stat data and hashes more.
    git(path, {"add", "-A", "--", "."});
    for (auto _ : state) {
        git(path, {"reset", "-q"});
        double cpu = modelsbench::cpuSelfAndChildren();
        clock.start();
        // The workflow's stage-all; it starts the re-read itself, right after git add.
        staging.addAllFiles(host.diffModel());
        if (!waitCompleted(host))
            state.SkipWithError("the models were not read");
        oursAdd.push_back(stagedAt / 1e9);
        oursAddCpu.push_back(stagedCpu - cpu);
        oursReread.push_back((clock.nsecsElapsed() - stagedAt) / 1e9);
        oursRereadCpu.push_back(modelsbench::cpuSelfAndChildren() - stagedCpu);
        rows = host.diffModel()->rowCount();

        git(path, {"reset", "-q"});
        cpu = modelsbench::cpuSelfAndChildren();
        clock.restart();
        git(path, {"add", "-A", "--", "."});
        gitAdd.push_back(clock.nsecsElapsed() / 1e9);
        gitAddCpu.push_back(modelsbench::cpuSelfAndChildren() - cpu);
        cpu = modelsbench::cpuSelfAndChildren();
        clock.restart();
        benchmark::DoNotOptimize(git(path, {"status", "--porcelain"}));
        benchmark::DoNotOptimize(git(path, {"diff", "--cached"}));
        gitReread.push_back(clock.nsecsElapsed() / 1e9);
        gitRereadCpu.push_back(modelsbench::cpuSelfAndChildren() - cpu);
    }
    state.counters["rows"] = rows;
    state.counters["add_s"] = median(oursAdd);
    state.counters["git_add_s"] = median(gitAdd);
    state.counters["add_ratio"] = median(oursAdd) / median(gitAdd);
    state.counters["add_cpu_ratio"] = median(oursAddCpu) / median(gitAddCpu);
    state.counters["reread_s"] = median(oursReread);
    state.counters["git_status_diff_s"] = median(gitReread);
    state.counters["reread_ratio"] = median(oursReread) / median(gitReread);
    state.counters["reread_cpu_ratio"] = median(oursRereadCpu) / median(gitRereadCpu);
}

} // namespace

BENCHMARK(BM_StageAllVsGitAdd)->Unit(benchmark::kMillisecond)->Iterations(7);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
