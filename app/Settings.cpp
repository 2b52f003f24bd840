#include "app/Settings.h"

#include <QDir>
#include <QSettings>
#include <QUrl>

void Settings::saveCommitForm(const CommitForm &form)
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("newCommit"));
    settings.setValue(QStringLiteral("commitTitle"), form.title);
    settings.setValue(QStringLiteral("commitBody"), form.body);
    settings.setValue(QStringLiteral("commitBranchCheckBoxUserChoice"), form.branchUserChoice);
    settings.setValue(QStringLiteral("commitBranchCheckBoxStatus"), form.branchChecked);
    settings.setValue(QStringLiteral("commitBranchName"), form.branch);
    settings.endGroup();
}

Settings::CommitForm Settings::restoreCommitForm()
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("newCommit"));
    CommitForm form;
    form.title = settings.value(QStringLiteral("commitTitle")).toString();
    form.body = settings.value(QStringLiteral("commitBody")).toString();
    form.branchUserChoice = settings.value(QStringLiteral("commitBranchCheckBoxUserChoice")).toBool();
    form.branchChecked = settings.value(QStringLiteral("commitBranchCheckBoxStatus")).toBool();
    form.branch = settings.value(QStringLiteral("commitBranchName")).toString();
    settings.endGroup();
    return form;
}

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
