#pragma once

#include <QString>

// The remembered choices of the settings store that AppState reads and writes: the
// branch-box choice, the last dialog folder and
// the amend flag.
class Settings
{
public:
    // "branchCheckBoxUserChoice" of the group "commit".
    static bool branchCheckBoxUserChoice();
    static void setBranchCheckBoxUserChoice(bool choice);

    // "lastFolder": a file URL; the home folder's URL when none is stored.
    static QString lastFolder();
    static void setLastFolder(const QString &folderUrl);

    static bool amendLastCommit();
    static void setAmendLastCommit(bool amend);
};
