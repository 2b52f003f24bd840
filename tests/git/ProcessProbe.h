#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace testsupport {

// True when the process has ended (or is a zombie waiting for its parent).
inline bool processGone(const QByteArray &pid)
{
    QFile stat(QStringLiteral("/proc/") + QString::fromLatin1(pid.trimmed()) + QStringLiteral("/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    return stat.readAll().contains(") Z ");
}

}
