#pragma once

#include "git/GitExecutor.h"
#include "tests/support/TestEnvironment.h"

#include <QByteArray>

namespace testsupport {

// While alive, the git program cannot be found: PATH points at an empty folder and the
// executor forgets where git was. Header-only: only tests that link the git library use it.
class HiddenGit
{
public:
    HiddenGit()
        : m_path(qgetenv("PATH"))
    {
        qputenv("PATH", makeTempDir().toUtf8());
        GitExecutor::forgetGitPath();
    }
    ~HiddenGit()
    {
        qputenv("PATH", m_path);
        GitExecutor::forgetGitPath();
    }
    HiddenGit(const HiddenGit &) = delete;
    HiddenGit &operator=(const HiddenGit &) = delete;

private:
    QByteArray m_path;
};

}
