/*
 * Fuzzes the log reader. After each run the error and every commit, fetched by index, are rendered
 * with all their fields and with ISO dates, so whole and chunked runs must agree field by field.
 */
#include "git/ReadLog.h"

#include "fuzz/ReaderFuzzing.h"

namespace {

QByteArray dump(const QByteArray &bytes, const QVector<int> &cuts)
{
    ReadLog log;
    testsupport::FakeExecutor executor(&log);
    executor.run(bytes, cuts);
    QByteArray out = log.error() + '\1';
    for (int i = 0; i < log.count(); ++i) {
        ReadLog::Commit c;
        log.commit(i, &c);
        out += c.id + '\1' + c.parents.join(',') + '\1' + c.author + '\1' + c.authorDate.toString(Qt::ISODate).toUtf8()
               + '\1' + c.committer + '\1' + c.commitDate.toString(Qt::ISODate).toUtf8() + '\1' + c.gpgsig + '\1'
               + c.message + '\2';
    }
    return out;
}

} // namespace

LORVANE_READER_FUZZER(dump)
