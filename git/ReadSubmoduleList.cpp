#include "git/ReadSubmoduleList.h"

#include <cstring>

ReadSubmoduleList::ReadSubmoduleList(QObject *parent)
    : GitParsingReader(parent)
    , m_carryOver('\0')
{
}

QStringList ReadSubmoduleList::arguments()
{
    return {QStringLiteral("ls-files"), QStringLiteral("-z"), QStringLiteral("--stage")};
}

QStringList ReadSubmoduleList::submodulePaths() const
{
    // "<mode> <id> <stage>\t<path>"; mode 160000 is a gitlink, that is a submodule.
    QStringList paths;
    for (const QByteArray &record : m_records) {
        if (!record.startsWith("160000 "))
            continue;
        const int tab = record.indexOf('\t');
        if (tab < 0)
            continue;
        const QString path = QString::fromUtf8(record.constData() + tab + 1, record.size() - tab - 1);
        // A conflicted submodule has one record per stage; it is still one submodule.
        if (paths.isEmpty() || paths.constLast() != path)
            paths << path;
    }
    return paths;
}

void ReadSubmoduleList::readOutput()
{
    m_carryOver.feedFrom(m_executor, [this](const char *begin, const char *end) {
        if (begin != end)
            m_records.append(QByteArray(begin, int(end - begin)));
    });
}

void ReadSubmoduleList::finished(int, QProcess::ExitStatus)
{
    // git ends every record; a cut-off one may hold a cut-off path, so it is not listed.
    if (m_carryOver.hasPending()) {
        m_carryOver.takePending();
        m_error += "Failed to parse 'git ls-files' output.\n";
    }
}
