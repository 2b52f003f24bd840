/*
 * Each getter and setter opens a fresh QSettings, which relies on the application identity set at
 * start-up. Nothing is cached between calls, so every read sees the latest write.
 */
#include "app/Settings.h"

#include <QDir>
#include <QSettings>
#include <QUrl>

bool Settings::branchCheckBoxUserChoice()
{
    return QSettings().value(QStringLiteral("commit/branchCheckBoxUserChoice")).toBool();
}

void Settings::setBranchCheckBoxUserChoice(bool choice)
{
    QSettings().setValue(QStringLiteral("commit/branchCheckBoxUserChoice"), choice);
}

QString Settings::lastFolder()
{
    const QVariant stored = QSettings().value(QStringLiteral("lastFolder"));
    if (stored.canConvert<QString>() && !stored.toString().isEmpty())
        return stored.toString();
    return QUrl::fromLocalFile(QDir::homePath()).toString();
}

void Settings::setLastFolder(const QString &folderUrl)
{
    QSettings().setValue(QStringLiteral("lastFolder"), folderUrl);
}

bool Settings::amendLastCommit()
{
    return QSettings().value(QStringLiteral("amendLastCommit")).toBool();
}

void Settings::setAmendLastCommit(bool amend)
{
    QSettings().setValue(QStringLiteral("amendLastCommit"), amend);
}
