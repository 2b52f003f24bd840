/*
 * Fuzzes the submodule list reader. The paths joined by byte 1, then byte 2 and the error, must
 * match across whole and chunked runs.
 */
#include "git/ReadSubmoduleList.h"

#include "fuzz/ReaderFuzzing.h"

namespace {

QByteArray dump(const QByteArray &bytes, const QVector<int> &cuts)
{
    ReadSubmoduleList reader;
    testsupport::FakeExecutor executor(&reader);
    executor.run(bytes, cuts);
    return reader.submodulePaths().join(QChar(1)).toUtf8() + '\2' + reader.error();
}

} // namespace

LORVANE_READER_FUZZER(dump)
