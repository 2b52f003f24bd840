#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace lorvane::platform {

// Opens a folder in the user's own terminal emulator or file manager, the way the desktop
// does it: the terminal named by $TERMINAL, else the system's x-terminal-emulator; the file
// manager through xdg-open.
class DesktopLauncher
{
public:
    struct Command
    {
        QString program; // absolute path; empty when nothing was found
        QStringList arguments;
        QString error; // why nothing was found, for the user
    };

    static Command terminal(const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());
    static Command fileManager(const QString &folder,
                               const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());

    // Starts `command` detached in `folder`; false with a reason in `error` when it cannot start.
    static bool start(const Command &command, const QString &folder, QString *error);
};

}
