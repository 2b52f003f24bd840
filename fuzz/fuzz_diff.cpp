/*
 * Fuzzes the diff reader: each input is read whole and in chunks, and the rendered file diffs must
 * match. It also aborts when the announced indices and the diffs differ in count or order, a count
 * is negative, or the HTML does not end in "</pre>". It defines its own entry points so that it
 * can start a Qt application object and flush deferred deletes after each run.
 */
#include "models/ReadDiff.h"

#include "fuzz/ReaderFuzzing.h"

#include <QCoreApplication>
#include <QEvent>

namespace {

// Every file diff of the run, all fields, in order.
QByteArray dump(const QByteArray &bytes, const QVector<int> &cuts)
{
    ReadDiff reader;
    QList<int> announced;
    // Collects every index the reader announces, so the check below can demand exactly one
    // announcement per diff.
    QObject::connect(&reader, &ReadDiff::newDiffReady, [&announced](ReadDiff *, QList<int> indices) {
        announced += indices;
    });
    testsupport::FakeExecutor executor(&reader);
    executor.run(bytes, cuts);
    const auto diffs = reader.diffs();
    if (announced.size() != diffs.size())
        std::abort();
    QByteArray out;
    for (int i = 0; i < diffs.size(); ++i) {
        const auto &d = diffs.at(i);
        if (announced.at(i) != i || d->insertions() < 0 || d->deletions() < 0 || !d->html().endsWith("</pre>"))
            std::abort();
        // Byte 1 separates fields and byte 2 ends each diff, so a field shifting into a
        // neighbouring diff changes the output.
        out += d->filename() + '\1' + d->header() + '\1' + d->diff() + '\1' + d->html() + '\1'
               + QByteArray::number(d->insertions()) + ' ' + QByteArray::number(d->deletions())
               + (d->isSubmodule() ? " s" : "") + '\2';
    }
    return out;
}

QByteArray dumpAndRelease(const QByteArray &bytes, const QVector<int> &cuts)
{
    const QByteArray out = dump(bytes, cuts);
    // File diffs are released with a deferred delete.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    readerfuzzing::silenceQtMessages();
    // These are static because QCoreApplication keeps references to argc and argv for its whole
    // lifetime.
    static int argc = 1;
    static char name[] = "fuzz_diff";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return readerfuzzing::checkOneInput(data, size, dumpAndRelease);
}
