#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

namespace testsupport {

// The processes of this machine that are still alive (zombies have no command line).
inline QStringList processIds()
{
    QStringList ids;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        entry.toInt(&number);
        if (number)
            ids << entry;
    }
    return ids;
}

// How many processes have `text` in their command line.
inline int processesWithArgument(const QByteArray &text)
{
    int count = 0;
    for (const QString &id : processIds()) {
        QFile cmdline(QStringLiteral("/proc/") + id + QStringLiteral("/cmdline"));
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().replace('\0', ' ').contains(text))
            ++count;
    }
    return count;
}

// How many processes run in `folder` (their working directory).
inline int processesWorkingIn(const QString &folder)
{
    const QString wanted = QFileInfo(folder).canonicalFilePath();
    int count = 0;
    for (const QString &id : processIds()) {
        const QString cwd = QFileInfo(QStringLiteral("/proc/") + id + QStringLiteral("/cwd")).symLinkTarget();
        if (!cwd.isEmpty() && cwd == wanted)
            ++count;
    }
    return count;
}

}
