#pragma once

#include "models/ReadDiff.h"
#include "tests/support/FakeExecutor.h"

#include <QByteArray>
#include <QList>
#include <QSharedPointer>
#include <QVector>

// What a diff parse produced, in a form that compares as a whole.
struct ParsedDiff
{
    QByteArray filename, header, diff, html;
    int insertions = 0, deletions = 0;
    bool submodule = false;
    bool operator==(const ParsedDiff &o) const
    {
        return filename == o.filename && header == o.header && diff == o.diff && html == o.html
               && insertions == o.insertions && deletions == o.deletions && submodule == o.submodule;
    }
};

// Streams `output` through a ReadDiff in chunks cut at the given positions; also checks that
// the indices announced by newDiffReady cover every file diff exactly once, in order.
inline QList<ParsedDiff> feedDiff(const QByteArray &output, const QVector<int> &cuts, bool *indicesOk = nullptr)
{
    ReadDiff reader;
    testsupport::FakeExecutor executor(&reader);
    QList<int> announced;
    QObject::connect(&reader, &ReadDiff::newDiffReady,
                     [&announced](ReadDiff *, QList<int> indices) { announced += indices; });
    executor.run(output, cuts);
    QList<ParsedDiff> result;
    const auto diffs = reader.diffs();
    for (const auto &d : diffs)
        result.append({d->filename(), d->header(), d->diff(), d->html(), d->insertions(), d->deletions(),
                       d->isSubmodule()});
    if (indicesOk) {
        *indicesOk = announced.size() == diffs.size();
        for (int i = 0; i < announced.size() && *indicesOk; ++i)
            *indicesOk = announced.at(i) == i;
    }
    return result;
}

inline QList<ParsedDiff> feedDiff(const QByteArray &output)
{
    return feedDiff(output, {});
}
