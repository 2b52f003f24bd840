/*
 * Finds helper executables relative to the running program: searchFolders gives the candidate
 * folders in order, and path takes the first executable match.
 */
#include "platform/HelperProgram.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#ifndef LORVANE_HELPER_DIR_FROM_BIN
// The default layout, relative to the bin folder; a build may define its own.
#define LORVANE_HELPER_DIR_FROM_BIN "../libexec/lorvane"
#endif

namespace lorvane::platform {

QStringList HelperProgram::searchFolders(const QString &programFolder)
{
    const QDir folder(programFolder);
    return {QDir::cleanPath(folder.absoluteFilePath(QStringLiteral(LORVANE_HELPER_DIR_FROM_BIN))),
            QDir::cleanPath(folder.absolutePath())};
}

QString HelperProgram::path(const QString &name)
{
    const QStringList folders = searchFolders(QCoreApplication::applicationDirPath());
    for (const QString &folder : folders) {
        const QFileInfo candidate(folder + QLatin1Char('/') + name);
        if (candidate.isFile() && candidate.isExecutable())
            return candidate.filePath();
    }
    // With no match, the answer is the program's own folder, even though nothing executable is
    // there.
    return folders.last() + QLatin1Char('/') + name;
}

}
