#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

// Programs the tests start (or have started) write down how they were run: NUL-separated
// fields into a file, moved into place whole so a reader never sees half of it.
namespace recorder {

// A shell script that writes its working folder and then its arguments to $<variable>.
inline QByteArray script(const QByteArray &variable = "TOOL_RECORD", const QByteArray &first = QByteArray())
{
    return "#!/bin/sh\n{ printf '%s\\0' " + (first.isEmpty() ? QByteArray() : "\"" + first + "\" ")
           + "\"$(pwd -P)\" \"$@\"; } > \"$" + variable + ".part\"\n/bin/mv \"$" + variable + ".part\" \"$" + variable
           + "\"\n";
}

// Writes `text` to `path` as an executable file; the path, or empty on failure.
inline QString writeExecutable(const QString &path, const QByteArray &text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return QString();
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// The fields of a record (empty when there is none).
inline QStringList read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> fields = file.readAll().split('\0');
    if (!fields.isEmpty() && fields.last().isEmpty())
        fields.removeLast();
    QStringList result;
    for (const QByteArray &field : fields)
        result << QString::fromUtf8(field);
    return result;
}

}
