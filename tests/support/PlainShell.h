#pragma once

#include "tests/support/TestEnvironment.h"

#include <QFile>
#include <QString>

namespace testsupport {

// A shell for terminal tests: bash without start-up files (so nothing of the machine's setup
// shows), with the prompt "$ ". Returns the path of the script; set SHELL to it.
inline QString makePlainShell()
{
    const QString path = makeTempDir() + QStringLiteral("/shell");
    QFile script(path);
    if (script.open(QIODevice::WriteOnly)) {
        script.write("#!/bin/sh\nPS1='$ ' exec /bin/bash --norc --noprofile\n");
        script.close();
        script.setPermissions(script.permissions() | QFile::ExeOwner);
    }
    return path;
}

}
