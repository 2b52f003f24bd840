#pragma once

// Shared by the reader fuzz targets: every input is parsed twice, once in one chunk and once
// cut into chunks whose size the input's first byte chooses, and both must give the same
// result. So the fuzzer hunts chunk-boundary faults as well as crashes.

#include "tests/support/FakeExecutor.h"

#include <QByteArray>
#include <QVector>
#include <QtGlobal>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace readerfuzzing {

inline void silenceQtMessages()
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
}

// `dump(bytes, cuts)` runs one reader over the bytes and renders everything it read.
template <typename Dump>
int checkOneInput(const uint8_t *data, size_t size, Dump dump)
{
    if (size == 0)
        return 0;
    const int step = data[0] % 64 + 1;
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), int(size - 1));
    QVector<int> cuts;
    for (int cut = step; cut < bytes.size(); cut += step + (cut % 3))
        cuts << cut;
    const QByteArray whole = dump(bytes, QVector<int>());
    const QByteArray chunked = dump(bytes, cuts);
    if (whole != chunked) {
        std::fprintf(stderr, "chunked parse differs (step %d):\n%s\n--- versus ---\n%s\n", step, whole.constData(),
                     chunked.constData());
        std::abort();
    }
    return 0;
}

}

// Defines the libFuzzer entry points of a reader target around its dump function.
#define LORVANE_READER_FUZZER(dump)                                                                   \
    extern "C" int LLVMFuzzerInitialize(int *, char ***)                                              \
    {                                                                                                 \
        readerfuzzing::silenceQtMessages();                                                           \
        return 0;                                                                                     \
    }                                                                                                 \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)                           \
    {                                                                                                 \
        return readerfuzzing::checkOneInput(data, size, dump);                                        \
    }
