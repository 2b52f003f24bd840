#pragma once

#include "git/GitExecutorInterface.h"

#include <QByteArray>

#include <cstring>

// Cuts a stream that arrives in chunks into records ended by one terminator byte (NUL or
// newline). Chunk boundaries fall anywhere, so the start of a record that is not complete at
// the end of a chunk is carried over until its terminator arrives. Complete records inside a
// chunk are handed out as views into that chunk: nothing is copied, and no byte is scanned twice.
class RecordSplitter
{
public:
    explicit RecordSplitter(char terminator);

    // Calls onRecord(const char *begin, const char *end) for every record completed by `chunk`,
    // in order, without its terminator. The view is valid only during the call.
    template <typename OnRecord>
    void feed(const QByteArray &chunk, OnRecord &&onRecord)
    {
        feed(chunk.constData(), chunk.size(), onRecord);
    }

    // Pulls what git has written to standard output since the last call and feeds it.
    template <typename OnRecord>
    void feedFrom(GitExecutorInterface *executor, OnRecord &&onRecord)
    {
        if (executor)
            feed(executor->readAllStandardOutput(), onRecord);
    }

    template <typename OnRecord>
    void feed(const char *data, int size, OnRecord &&onRecord)
    {
        const char *p = data;
        const char *const end = data + size;
        if (p == end)
            return;
        if (!m_pending.isEmpty()) {
            const char *t = static_cast<const char *>(std::memchr(p, m_terminator, size_t(end - p)));
            if (!t) {
                m_pending.append(p, int(end - p));
                return;
            }
            m_pending.append(p, int(t - p));
            const QByteArray record = takePending();
            onRecord(record.constData(), record.constData() + record.size());
            p = t + 1;
        }
        while (p != end) {
            const char *t = static_cast<const char *>(std::memchr(p, m_terminator, size_t(end - p)));
            if (!t) {
                m_pending.append(p, int(end - p));
                return;
            }
            onRecord(p, t);
            p = t + 1;
        }
    }

    char terminator() const { return m_terminator; }
    // Bytes of a record whose terminator has not arrived yet.
    bool hasPending() const { return !m_pending.isEmpty(); }
    const QByteArray &pending() const { return m_pending; }
    QByteArray takePending();

private:
    QByteArray m_pending;
    char m_terminator;
};
