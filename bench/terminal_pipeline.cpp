// The whole terminal pipeline, measured against a plain reader of the same pseudo-terminal:
//  - cat of 100 MB: TermRelay, the pty, the parser and the screen into the display items
//    (the QML view, updated at frame rate), against a program that only reads the pty in
//    64 KB blocks (the fastest way to take cat's output off a pty). Wall and processor time
//    (this process and its children: TermRelay and cat) on both sides; the ratio is ours/plain
//    throughput, goal >= 0.8. The two run in turns, several pairs (LORVANE_BENCH_CAT_PAIRS,
//    default 3): each pair gives a ratio, and their median is the figure, so a burst of other
//    work on the machine during one run does not decide it. Between the two, the relay alone
//    (TermRelay and the bridge client, bytes dropped) shows what the view adds.
//  - key-to-echo latency: a key event into the view, through TermRelay to bash, bash's echo
//    back, until the display items show it; median and 99th percentile over 1000 keys, beside
//    the same keys written straight to a pty running bash and read back.
// Runs offscreen. Usage: bench_terminal_pipeline [--benchmark_filter=...]
#include "terminal/PTYHost.h"
#include "terminal/Cursor.h"
#include "terminal/Screen.h"
#include "terminal/TermPty.h"
#include "terminal/TerminalRegistration.h"
#include "terminal/TerminalScreen.h"

#include <benchmark/benchmark.h>

#include <QAbstractEventDispatcher>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <poll.h>
#include <pty.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// LORVANE_BENCH_CAT_MB makes a shorter run while trying things out.
const qint64 kCatBytes = (qEnvironmentVariableIsSet("LORVANE_BENCH_CAT_MB") ? qEnvironmentVariableIntValue("LORVANE_BENCH_CAT_MB") : 100) * (1ll << 20);
const int kKeys = 1000;
const int kCatPairs = qEnvironmentVariableIsSet("LORVANE_BENCH_CAT_PAIRS") ? std::max(1, qEnvironmentVariableIntValue("LORVANE_BENCH_CAT_PAIRS")) : 3;

QTemporaryDir &workDir()
{
    static QTemporaryDir dir;
    return dir;
}

// 100 MB of 80-column text lines, made once.
QString catFile()
{
    static QString path;
    if (!path.isEmpty())
        return path;
    path = workDir().filePath(QStringLiteral("cat.txt"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    QByteArray line;
    for (int i = 0; i < 79; ++i)
        line += char('!' + (i * 7) % 90);
    line += '\n';
    QByteArray block;
    while (block.size() < (1 << 20))
        block += line;
    for (qint64 written = 0; written < kCatBytes; written += block.size())
        file.write(block);
    return path;
}

// A bash without start-up files and with a plain prompt.
QString plainShell()
{
    const QString path = workDir().filePath(QStringLiteral("shell"));
    if (!QFile::exists(path)) {
        QFile script(path);
        script.open(QIODevice::WriteOnly);
        script.write("#!/bin/sh\nPS1='$ ' exec /bin/bash --norc --noprofile\n");
        script.close();
        script.setPermissions(script.permissions() | QFile::ExeOwner);
    }
    return path;
}

// Processor time of this process alone, in seconds.
double selfCpuSeconds()
{
    timespec self;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &self);
    return double(self.tv_sec) + double(self.tv_nsec) / 1e9;
}

// Context switches of this process alone: voluntary (it waited) plus involuntary.
double selfSwitches()
{
    rusage self;
    getrusage(RUSAGE_SELF, &self);
    return double(self.ru_nvcsw + self.ru_nivcsw);
}

// TermRelay ends at the end of the pty's output without waiting for its program: cat is then
// an orphan, handed to this process (a subreaper, see main) and waited for here, so its
// processor time counts as it does for the plain reader.
void reapOrphans()
{
    QElapsedTimer timer;
    timer.start();
    int status = 0;
    while (timer.elapsed() < 5000) {
        const pid_t pid = waitpid(-1, &status, WNOHANG);
        if (pid < 0)
            return; // no child left
        if (pid == 0)
            usleep(1000);
    }
}

// Processor time of this process and its waited-for children, in seconds.
double cpuSeconds()
{
    rusage children;
    getrusage(RUSAGE_CHILDREN, &children);
    return selfCpuSeconds() + double(children.ru_utime.tv_sec) + double(children.ru_utime.tv_usec) / 1e6
        + double(children.ru_stime.tv_sec) + double(children.ru_stime.tv_usec) / 1e6;
}

std::unique_ptr<QQuickView> terminalView()
{
    auto view = std::make_unique<QQuickView>();
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->setSource(QUrl(QStringLiteral("qrc:/Screen.qml")));
    view->resize(1000, 600);
    view->show();
    return view;
}

TerminalScreen *terminalOf(QQuickView *view)
{
    return qobject_cast<TerminalScreen *>(view->rootObject());
}

// Runs the event loop until the condition holds. It sleeps while nothing happens: a loop that
// polls would take the processor from the relay and the program being measured.
void waitFor(const std::function<bool()> &condition, int timeoutMs = 20000)
{
    QElapsedTimer timer;
    timer.start();
    QTimer wake; // so a time-out is noticed even when nothing else happens
    wake.start(100);
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    while (!condition() && timer.elapsed() < timeoutMs)
        dispatcher->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// One run of cat: wall and processor time (with cat and TermRelay), and `self`: the reading
// process alone (the view, or the plain reader).
struct CatRun
{
    double wall = 0, cpu = 0, self = 0;
};

struct Figures
{
    std::vector<CatRun> ours, plain; // in the order run: pairs by index
    std::vector<CatRun> relay;
    std::vector<double> ourKeys, plainKeys;
} g_figures;

void catThroughLorvane(benchmark::State &state)
{
    const QString file = catFile();
    for (auto _ : state) {
        qint64 bytes = 0;
        QElapsedTimer timer;
        double cpu0 = 0, self0 = 0, switches0 = 0;
        {
            // The view is made before the clock starts, as the plain reader has nothing to make.
            std::unique_ptr<QQuickView> view = terminalView();
            TerminalScreen *terminal = terminalOf(view.get());
            waitFor([&view] { return view->isExposed(); }, 2000);
            QCoreApplication::processEvents();
            cpu0 = cpuSeconds();
            self0 = selfCpuSeconds();
            switches0 = selfSwitches();
            timer.start();
            bool ended = false;
            QObject::connect(terminal->screen(), &Screen::hangupReceived, [&ended] { ended = true; });
            terminal->screen()->start(workDir().path(), QStringLiteral("/bin/cat"), QStringList{file});
            qint64 reads = 0;
            QObject::connect(terminal->screen()->pty(), &TermPty::readyRead,
                             [&bytes, &reads](const QByteArray &data) { bytes += data.size(); ++reads; });
            waitFor([&ended] { return ended; }, 600000);
            state.counters["reads"] = double(reads);
            // The last frame: what arrived is on the display items.
            terminal->screen()->dispatchNow();
            QCoreApplication::processEvents();
        } // the view goes, TermRelay is waited for
        reapOrphans();
        const double wall = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(wall);
        const CatRun run{wall, cpuSeconds() - cpu0, selfCpuSeconds() - self0};
        g_figures.ours.push_back(run);
        state.counters["MB/s"] = double(kCatBytes) / wall / 1e6;
        state.counters["cpu_s"] = run.cpu;
        state.counters["self_cpu_s"] = run.self;
        state.counters["self_switches"] = selfSwitches() - switches0;
        state.counters["pty_bytes"] = double(bytes);
    }
}

// The relay alone: TermRelay and the bridge client, the bytes counted and dropped (no parser,
// screen or view). What the view adds is the difference to catThroughLorvane.
void catThroughRelayOnly(benchmark::State &state)
{
    const QString file = catFile();
    for (auto _ : state) {
        qint64 bytes = 0;
        const double cpu0 = cpuSeconds();
        QElapsedTimer timer;
        timer.start();
        {
            PTYHost host;
            bool ended = false;
            QObject::connect(&host, &PTYHost::receivedData, [&bytes](const QByteArray &data) { bytes += data.size(); });
            QObject::connect(&host, &PTYHost::connectionClosed, [&ended] { ended = true; });
            host.start(workDir().path(), QStringLiteral("/bin/cat"), QStringList{file});
            host.setWidth(120, 1200);
            host.setHeight(40, 400);
            waitFor([&ended] { return ended; }, 600000);
        }
        reapOrphans();
        const double wall = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(wall);
        g_figures.relay.push_back(CatRun{wall, cpuSeconds() - cpu0, 0});
        state.counters["MB/s"] = double(kCatBytes) / wall / 1e6;
        state.counters["cpu_s"] = g_figures.relay.back().cpu;
        state.counters["pty_bytes"] = double(bytes);
    }
}

void catThroughPlainReader(benchmark::State &state)
{
    const QByteArray file = QFile::encodeName(catFile());
    for (auto _ : state) {
        const double cpu0 = cpuSeconds();
        const double self0 = selfCpuSeconds();
        const double switches0 = selfSwitches();
        QElapsedTimer timer;
        timer.start();
        int master = -1;
        winsize size{40, 120, 0, 0};
        const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
        if (pid == 0) {
            execl("/bin/cat", "cat", file.constData(), static_cast<char *>(nullptr));
            _exit(127);
        }
        std::vector<char> buffer(65536);
        qint64 bytes = 0;
        for (;;) {
            const ssize_t n = read(master, buffer.data(), buffer.size());
            if (n <= 0)
                break; // EIO once cat has ended
            bytes += n;
        }
        close(master);
        int status = 0;
        waitpid(pid, &status, 0);
        const double wall = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(wall);
        const CatRun run{wall, cpuSeconds() - cpu0, selfCpuSeconds() - self0};
        g_figures.plain.push_back(run);
        state.counters["MB/s"] = double(kCatBytes) / wall / 1e6;
        state.counters["cpu_s"] = run.cpu;
        state.counters["self_cpu_s"] = run.self;
        state.counters["self_switches"] = selfSwitches() - switches0;
        state.counters["pty_bytes"] = double(bytes);
    }
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

void keyEchoThroughLorvane(benchmark::State &state)
{
    qputenv("SHELL", QFile::encodeName(plainShell()));
    for (auto _ : state) {
        std::unique_ptr<QQuickView> view = terminalView();
        TerminalScreen *terminal = terminalOf(view.get());
        Screen *screen = terminal->screen();
        terminal->start(workDir().path());
        terminal->forceActiveFocus();
        waitFor([screen] { return screen->cursor()->column() == 2; });
        // Shown means: the display items were handed the change that moved the cursor.
        int shownColumn = -1;
        QObject::connect(screen, &Screen::dispatchTextSegmentChanges, [&] { shownColumn = screen->cursor()->column(); });
        std::vector<double> &latencies = g_figures.ourKeys;
        latencies.clear();
        QElapsedTimer timer;
        for (int i = 0; i < kKeys; ++i) {
            if (i % 50 == 0 && i > 0) {
                // Ctrl+U empties the line (not measured).
                QKeyEvent press(QEvent::KeyPress, Qt::Key_U, Qt::ControlModifier, QStringLiteral("\x15"));
                QCoreApplication::sendEvent(view.get(), &press);
                waitFor([&] { return shownColumn == 2; });
            }
            const int expected = screen->cursor()->column() + 1;
            const QString text(QChar('a' + i % 26));
            timer.start();
            QKeyEvent press(QEvent::KeyPress, Qt::Key_A + i % 26, Qt::NoModifier, text);
            QCoreApplication::sendEvent(view.get(), &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_A + i % 26, Qt::NoModifier, text);
            QCoreApplication::sendEvent(view.get(), &release);
            waitFor([&] { return shownColumn == expected; });
            latencies.push_back(timer.nsecsElapsed() / 1e6);
        }
        state.SetIterationTime(1e-3 * percentile(latencies, 0.5));
        state.counters["median_ms"] = percentile(latencies, 0.5);
        state.counters["p99_ms"] = percentile(latencies, 0.99);
    }
}

void keyEchoThroughPlainPty(benchmark::State &state)
{
    const QByteArray shell = QFile::encodeName(plainShell());
    for (auto _ : state) {
        int master = -1;
        winsize size{40, 120, 0, 0};
        const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
        if (pid == 0) {
            setenv("TERM", "xterm-color", 1);
            execl(shell.constData(), "shell", static_cast<char *>(nullptr));
            _exit(127);
        }
        char buffer[4096];
        auto readUntil = [&](const char *needle) {
            std::string seen;
            while (seen.find(needle) == std::string::npos) {
                pollfd fd{master, POLLIN, 0};
                if (poll(&fd, 1, 20000) <= 0)
                    return;
                const ssize_t n = read(master, buffer, sizeof buffer);
                if (n <= 0)
                    return;
                seen.append(buffer, size_t(n));
            }
        };
        readUntil("$ ");
        // Reads what the shell still prints (its answer to Ctrl+U) until it is quiet.
        auto drain = [&] {
            pollfd fd{master, POLLIN, 0};
            while (poll(&fd, 1, 100) > 0 && read(master, buffer, sizeof buffer) > 0) {
            }
        };
        std::vector<double> &latencies = g_figures.plainKeys;
        latencies.clear();
        QElapsedTimer timer;
        for (int i = 0; i < kKeys; ++i) {
            if (i % 50 == 0 && i > 0) {
                const char kill = 0x15;
                (void)!write(master, &kill, 1);
                drain();
            }
            const char key[2] = {char('a' + i % 26), 0};
            timer.start();
            (void)!write(master, key, 1);
            readUntil(key);
            latencies.push_back(timer.nsecsElapsed() / 1e6);
        }
        close(master);
        kill(pid, SIGHUP);
        int status = 0;
        waitpid(pid, &status, 0);
        state.SetIterationTime(1e-3 * percentile(latencies, 0.5));
        state.counters["median_ms"] = percentile(latencies, 0.5);
        state.counters["p99_ms"] = percentile(latencies, 0.99);
    }
}

}

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    if (qgetenv("QT_QUICK_BACKEND").isEmpty())
        qputenv("QT_QUICK_BACKEND", "software");
    // Orphans (cat, once TermRelay has gone) become children of this process.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    QGuiApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("term.*=false\ntarnholt.ptyhost.debug=false"));
    lorvane::registerTerminalQmlTypes();
    for (int pair = 1; pair <= kCatPairs; ++pair) {
        const std::string suffix = "/" + std::to_string(pair);
        benchmark::RegisterBenchmark(("cat/plain_pty_reader" + suffix).c_str(), catThroughPlainReader)
            ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("cat/relay_only" + suffix).c_str(), catThroughRelayOnly)
            ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("cat/lorvane_view" + suffix).c_str(), catThroughLorvane)
            ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("key_echo/plain_pty", keyEchoThroughPlainPty)
        ->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("key_echo/lorvane_view", keyEchoThroughLorvane)
        ->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const size_t pairs = std::min(g_figures.ours.size(), g_figures.plain.size());
    if (pairs > 0) {
        std::vector<double> throughput, processor;
        for (size_t i = 0; i < pairs; ++i) {
            const CatRun &ours = g_figures.ours[i];
            const CatRun &plain = g_figures.plain[i];
            throughput.push_back(ours.wall > 0 ? plain.wall / ours.wall : 0.0);
            processor.push_back(ours.cpu > 0 ? plain.cpu / ours.cpu : 0.0);
            std::printf("%scat %lld MB, pair %zu: lorvane %.2f s wall, %.2f s cpu (%.2f s the view); plain reader "
                        "%.2f s wall, %.2f s cpu (%.2f s the reader); throughput ratio lorvane/plain %.2f, "
                        "processor time ratio plain/lorvane %.2f\n",
                        i == 0 ? "\n" : "", kCatBytes >> 20, i + 1, ours.wall, ours.cpu, ours.self, plain.wall,
                        plain.cpu, plain.self, throughput.back(), processor.back());
        }
        std::printf("cat %lld MB over %zu pairs: median throughput ratio lorvane/plain %.2f (goal >= 0.8), "
                    "median processor time ratio plain/lorvane %.2f\n",
                    kCatBytes >> 20, pairs, percentile(throughput, 0.5), percentile(processor, 0.5));
        std::vector<double> relayThroughput, relayProcessor;
        for (size_t i = 0; i < std::min(pairs, g_figures.relay.size()); ++i) {
            const CatRun &relay = g_figures.relay[i];
            relayThroughput.push_back(relay.wall > 0 ? g_figures.plain[i].wall / relay.wall : 0.0);
            relayProcessor.push_back(relay.cpu > 0 ? g_figures.plain[i].cpu / relay.cpu : 0.0);
        }
        if (!relayThroughput.empty())
            std::printf("cat %lld MB through the relay alone (no parser, screen or view), beside the same pairs' "
                        "plain reader: median throughput ratio %.2f, median processor time ratio %.2f\n",
                        kCatBytes >> 20, percentile(relayThroughput, 0.5), percentile(relayProcessor, 0.5));
    }
    if (!g_figures.ourKeys.empty()) {
        std::printf("key echo over %d keys: lorvane median %.3f ms, p99 %.3f ms (goal median <= 2 ms); "
                    "plain pty median %.3f ms, p99 %.3f ms\n",
                    kKeys, percentile(g_figures.ourKeys, 0.5), percentile(g_figures.ourKeys, 0.99),
                    percentile(g_figures.plainKeys, 0.5), percentile(g_figures.plainKeys, 0.99));
    }
    benchmark::Shutdown();
    return 0;
}
