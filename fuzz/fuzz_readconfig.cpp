/*
 * Fuzzes the config reader. Remote and branch-remote signals are appended in the order they are
 * emitted, followed by the error, and whole and chunked runs must match.
 */
#include "git/ReadConfig.h"

#include "fuzz/ReaderFuzzing.h"

namespace {

QByteArray dump(const QByteArray &bytes, const QVector<int> &cuts)
{
    ReadConfig reader;
    testsupport::FakeExecutor executor(&reader);
    QByteArray out;
    QObject::connect(&reader, &ReadConfig::newRemote,
                     [&](const QByteArray &name, const QByteArray &url) { out += "r" + name + '\1' + url + '\2'; });
    QObject::connect(&reader, &ReadConfig::newBranchRemote,
                     [&](const QByteArray &branch, const QByteArray &remote) { out += "b" + branch + '\1' + remote + '\2'; });
    executor.run(bytes, cuts);
    return out + reader.error();
}

} // namespace

LORVANE_READER_FUZZER(dump)
