// Throughput of our escape-sequence parser and screen model against libvterm with its screen
// layer, on the same byte streams, in 4 KB chunks as they come from the pseudo-terminal.
// Equal work: both keep a scrollback of 10,000 lines and the alternate screen; no display,
// only the model is measured. After the run a table gives MB/s and the ratio.
#include "terminal/Screen.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QLoggingCategory>

extern "C" {
#include <vterm.h>
}

#include <cstdio>
#include <cstring>
#include <vector>
#include <map>
#include <string>

namespace {

const int kColumns = 80;
const int kRows = 25;
const size_t kStreamBytes = 8u << 20;
const size_t kChunk = 4096;

const char *const kWords[] = {"commit", "branch", "merge", "the", "origin", "status", "a", "working",
                              "tree", "clean", "rebase", "fetch", "index", "of", "HEAD", "staged"};
const char *const kUtf8Words[] = {"Grüße", "façade", "naïve", "日本語", "€uro", "Ελληνικά", "Привет", "ß",
                                  "crème", "brûlée", "über", "señor", "中文", "😀ok", "Ærø", "ñandú"};

// A small deterministic generator so every run sees the same bytes.
struct Random
{
    uint32_t state = 12345;
    uint32_t next()
    {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
};

std::string textStream(const char *const *words)
{
    std::string out;
    Random random;
    size_t column = 0;
    while (out.size() < kStreamBytes) {
        const char *word = words[random.next() % 16];
        out += word;
        out += ' ';
        column += strlen(word) + 1;
        if (column > 70) {
            out += "\r\n";
            column = 0;
        }
    }
    return out;
}

std::string colourStream()
{
    std::string out;
    Random random;
    size_t column = 0;
    while (out.size() < kStreamBytes) {
        const uint32_t pick = random.next();
        const char *word = kWords[pick % 16];
        switch (pick % 5) {
        case 0: out += "\033[1;3" + std::to_string(pick % 8) + "m"; break;
        case 1: out += "\033[38;5;" + std::to_string(pick % 256) + "m"; break;
        case 2: out += "\033[38;2;" + std::to_string(pick % 256) + ";" + std::to_string((pick >> 8) % 256) + ";40m"; break;
        case 3: out += "\033[4;4" + std::to_string(pick % 8) + "m"; break;
        default: break; // a plain word now and then
        }
        out += word;
        out += "\033[0m ";
        column += strlen(word) + 1;
        if (column > 70) {
            out += "\r\n";
            column = 0;
        }
    }
    return out;
}

// A full-screen program redrawing: absolute moves, line erases, a status bar, scrolling of
// a region, inserted and deleted lines.
std::string cursorStream()
{
    std::string out = "\033[?1049h";
    Random random;
    while (out.size() < kStreamBytes) {
        out += "\033[H\033[2J";
        for (int row = 1; row <= kRows - 1; ++row) {
            out += "\033[" + std::to_string(row) + ";1H";
            out += kWords[random.next() % 16];
            out += "\033[" + std::to_string(row) + ";" + std::to_string(20 + random.next() % 40) + "H";
            out += kWords[random.next() % 16];
            out += "\033[K";
        }
        out += "\033[" + std::to_string(kRows) + ";1H\033[7m status line \033[0m\033[K";
        out += "\033[2;20r\033[20;1H\n\n\033[2;1H\033M\033[r";
        out += "\033[5;1H\033[2L\033[9;1H\033[3M\033[12;10H\033[4P\033[3@x\033[A\033[B\033[5C\033[2D";
    }
    return out;
}

const std::map<std::string, std::string> &streams()
{
    static const std::map<std::string, std::string> all{
        {"ascii", textStream(kWords)},
        {"utf8", textStream(kUtf8Words)},
        {"colour", colourStream()},
        {"cursor", cursorStream()},
    };
    return all;
}

void lorvane(benchmark::State &state, const std::string &name)
{
    const std::string &bytes = streams().at(name);
    for (auto _ : state) {
        Screen screen;
        screen.setWidth(kColumns);
        screen.setHeight(kRows);
        for (size_t at = 0; at < bytes.size(); at += kChunk)
            screen.parser().parse(bytes.data() + at, std::min(kChunk, bytes.size() - at));
        benchmark::DoNotOptimize(screen.cursor());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

// The reference keeps no scrollback of its own; for equal work it is given one of the same
// size as ours (10,000 lines), filled by its push-line callback the fastest way: one copy of
// the cells into a ring of preallocated lines.
struct Scrollback
{
    std::vector<VTermScreenCell> cells = std::vector<VTermScreenCell>(size_t(Screen::kScrollbackRows) * kColumns);
    size_t next = 0;
    size_t count = 0;

    static int push(int columns, const VTermScreenCell *line, void *user)
    {
        auto *self = static_cast<Scrollback *>(user);
        std::memcpy(&self->cells[self->next * kColumns], line, sizeof(VTermScreenCell) * size_t(std::min(columns, kColumns)));
        self->next = (self->next + 1) % Screen::kScrollbackRows;
        self->count = std::min(self->count + 1, size_t(Screen::kScrollbackRows));
        return 1;
    }
};

void libvterm(benchmark::State &state, const std::string &name)
{
    const std::string &bytes = streams().at(name);
    static const VTermScreenCallbacks callbacks = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &Scrollback::push, nullptr};
    for (auto _ : state) {
        Scrollback scrollback;
        VTerm *vt = vterm_new(kRows, kColumns);
        vterm_set_utf8(vt, 1);
        VTermScreen *screen = vterm_obtain_screen(vt);
        vterm_screen_set_callbacks(screen, &callbacks, &scrollback);
        vterm_screen_enable_altscreen(screen, 1);
        vterm_screen_reset(screen, 1);
        for (size_t at = 0; at < bytes.size(); at += kChunk)
            vterm_input_write(vt, bytes.data() + at, std::min(kChunk, bytes.size() - at));
        VTermScreenCell cell;
        vterm_screen_get_cell(screen, VTermPos{0, 0}, &cell);
        benchmark::DoNotOptimize(cell);
        vterm_free(vt);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

// Collects bytes per second per benchmark for the closing ratio table.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, double> rates;
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            auto it = run.counters.find("bytes_per_second");
            if (it != run.counters.end())
                rates[run.benchmark_name()] = it->second;
        }
    }
};

}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("term.*=false"));
    for (const auto &entry : streams()) {
        benchmark::RegisterBenchmark(("lorvane/" + entry.first).c_str(), lorvane, entry.first)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("libvterm/" + entry.first).c_str(), libvterm, entry.first)->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n%-8s %14s %14s %8s\n", "stream", "lorvane MB/s", "libvterm MB/s", "ratio");
    for (const auto &entry : streams()) {
        const double ours = reporter.rates["lorvane/" + entry.first] / 1e6;
        const double peer = reporter.rates["libvterm/" + entry.first] / 1e6;
        if (ours > 0 && peer > 0)
            std::printf("%-8s %14.1f %14.1f %8.2f\n", entry.first.c_str(), ours, peer, ours / peer);
    }
    benchmark::Shutdown();
    return 0;
}
