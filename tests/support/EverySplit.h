#pragma once

#include <QByteArray>
#include <QTest>
#include <QVector>
#include <QtGlobal>

namespace testsupport {

// A literal with its NUL bytes, without the terminating one: bytes("?? a\0?? b\0").
template <int N>
QByteArray bytes(const char (&literal)[N])
{
    return QByteArray(literal, N - 1);
}

// Checks that a streaming parser gives the same result however its input is cut into chunks:
// `parse(bytes, cuts)` must answer, for every split into two chunks and for one byte a chunk,
// what it answers for the whole input in one chunk. The result is any comparable value; a
// text dump of the parsed records gives readable failures.
template <typename Parse>
void verifyEverySplit(const QByteArray &bytes, Parse parse)
{
    // The parser logs the same complaints for every split; once is enough to read.
    struct Quiet
    {
        QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
        ~Quiet() { qInstallMessageHandler(previous); }
    } quiet;
    const auto whole = parse(bytes, QVector<int>());
    for (int cut = 0; cut <= bytes.size(); ++cut) {
        const auto split = parse(bytes, QVector<int>{cut});
        const QByteArray where = "split at byte " + QByteArray::number(cut);
        if (!QTest::qCompare(split, whole, where.constData(), "one chunk", __FILE__, __LINE__))
            return;
    }
    QVector<int> everyByte;
    for (int cut = 1; cut < bytes.size(); ++cut)
        everyByte << cut;
    const auto bytewise = parse(bytes, everyByte);
    QTest::qCompare(bytewise, whole, "one byte a chunk", "one chunk", __FILE__, __LINE__);
}

}
