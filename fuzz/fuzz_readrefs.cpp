/*
 * Fuzzes the refs reader, which fills a list owned by the caller. The error and each ref's type,
 * names, ISO date and id are rendered, and whole and chunked runs must agree.
 */
#include "git/ReadRefs.h"

#include "fuzz/ReaderFuzzing.h"

namespace {

QByteArray dump(const QByteArray &bytes, const QVector<int> &cuts)
{
    QList<ReadRefs::Ref> refs;
    ReadRefs reader(&refs);
    testsupport::FakeExecutor executor(&reader);
    executor.run(bytes, cuts);
    QByteArray out = reader.error() + '\1';
    for (const ReadRefs::Ref &r : refs)
        out += QByteArray::number(r.type) + r.fullName + '\1' + r.name + '\1' + r.date.toString(Qt::ISODate).toUtf8() + '\1'
               + r.id + '\2';
    return out;
}

} // namespace

LORVANE_READER_FUZZER(dump)
