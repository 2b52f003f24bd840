#pragma once

#include "git/GitExecutorInterface.h"
#include "git/GitOutputReader.h"

#include <QByteArray>
#include <QProcess>
#include <QVector>

#include <utility>

namespace testsupport {

// Stands in for a git child: hands chosen bytes to a reader in chosen chunks, the way the
// executor's signals would. Header-only, so fuzzers and benchmarks can use it without the
// test library.
class FakeExecutor : public GitExecutorInterface
{
public:
    explicit FakeExecutor(GitOutputReader *reader)
        : m_reader(reader)
    {
        reader->setExecutor(this);
    }

    QByteArray readAllStandardOutput() override { return std::exchange(m_out, QByteArray()); }
    QByteArray readAllStandardError() override { return std::exchange(m_err, QByteArray()); }

    // One chunk of standard output.
    void output(const QByteArray &bytes)
    {
        m_out += bytes;
        m_reader->readOutput();
    }
    void error(const QByteArray &bytes)
    {
        m_err += bytes;
        m_reader->readError();
    }
    void finish(int exitCode = 0, QProcess::ExitStatus status = QProcess::NormalExit)
    {
        m_reader->finished(exitCode, status);
    }

    // The whole run: `bytes` cut at the ascending positions in `cuts`, then the end.
    void run(const QByteArray &bytes, const QVector<int> &cuts = {})
    {
        int from = 0;
        for (int cut : cuts) {
            output(QByteArray::fromRawData(bytes.constData() + from, cut - from));
            from = cut;
        }
        output(QByteArray::fromRawData(bytes.constData() + from, bytes.size() - from));
        finish();
    }

private:
    GitOutputReader *m_reader;
    QByteArray m_out;
    QByteArray m_err;
};

}
