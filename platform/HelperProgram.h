#pragma once

#include <QString>
#include <QStringList>

namespace lorvane::platform {

// Where the programs that only Lorvane starts (TermRelay, the ask-pass hooks) are found.
// An installed Lorvane keeps them in its private program folder (libexec/lorvane beside
// the bin folder); a build keeps every executable in one folder. Both are looked at, the
// private folder first.
class HelperProgram
{
public:
    // The path of the helper `name`: the first candidate that is an executable file, else the
    // one beside the running program (so that an error names a sensible path).
    static QString path(const QString &name);

    // The folders searched for `programFolder` (the folder of the running program), in order.
    static QStringList searchFolders(const QString &programFolder);
};

}
