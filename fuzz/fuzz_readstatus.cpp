/*
 * Fuzzes the status reader. The error, then each entry's two status codes, path and original path,
 * are rendered, and whole and chunked runs must match.
 */
#include "git/ReadStatus.h"

#include "fuzz/ReaderFuzzing.h"

namespace {

QByteArray dump(const QByteArray &bytes, const QVector<int> &cuts)
{
    ReadStatus status;
    testsupport::FakeExecutor executor(&status);
    executor.run(bytes, cuts);
    QByteArray out = status.error() + '\1';
    for (const ReadStatus::Entry &e : status.entries())
        out += QByteArray::number(e.indexStatus) + QByteArray::number(e.workTreeStatus) + e.path + '\1' + e.originalPath + '\2';
    return out;
}

} // namespace

LORVANE_READER_FUZZER(dump)
