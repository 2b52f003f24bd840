/*
 * Builds real git repositories for tests by running the git program. runGit starts git in a folder
 * with optional locks off and returns its exit code, output and error output. ScratchRepo keeps
 * only a folder path, and every helper goes through tryGit, which returns the raw result, or git,
 * which also fails the running test on a non-zero exit. The higher helpers chain these calls in a
 * fixed order: write files, stage them, commit, and read the new HEAD. conflict and submodule do
 * the same to leave the repository in a known state.
 */
#include "tests/support/ScratchRepo.h"

#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

namespace testsupport {

RunResult runGit(const QString &dir, const QStringList &args, const QByteArray &input)
{
    QProcess process;
    process.setWorkingDirectory(dir);
    // A test looks at the repository while the program may run git in it: a look must not
    // take the index lock (git status refreshes the index when it can) from under that git.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("GIT_OPTIONAL_LOCKS"), QStringLiteral("0"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("git"), args);
    RunResult result;
    // A git that cannot start within 30 s leaves exitCode at -1, so ok() is false and out and err
    // stay empty.
    if (!process.waitForStarted(30000))
        return result;
    if (!input.isEmpty())
        process.write(input);
    // Closed even when there is no input, so a git that reads standard input sees end of file
    // instead of waiting for it.
    process.closeWriteChannel();
    process.waitForFinished(120000);
    // A crashed git reports -1 rather than whatever exitCode() holds, so ok() is false for it.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

ScratchRepo::ScratchRepo(const QString &name, bool bare)
{
    // Each repository gets its own fresh folder from makeTempDir, and `name` becomes a subfolder
    // in it, so two repositories with the same name never collide.
    m_path = makeTempDir() + QLatin1Char('/') + name;
    QDir().mkpath(m_path);
    if (bare)
        git({QStringLiteral("init"), QStringLiteral("--bare"), QStringLiteral("-q")});
    else
        git({QStringLiteral("init"), QStringLiteral("-q")});
}

ScratchRepo ScratchRepo::wrap(const QString &path)
{
    // The tag constructor skips git init, so an existing folder is used as it is.
    ScratchRepo repo{WrapTag{}};
    repo.m_path = path;
    return repo;
}

RunResult ScratchRepo::tryGit(const QStringList &args, const QByteArray &input) const
{
    return runGit(m_path, args, input);
}

QByteArray ScratchRepo::git(const QStringList &args, const QByteArray &input) const
{
    RunResult r = tryGit(args, input);
    if (!r.ok()) {
        // qFail only records the failure and returns, so execution goes on and r.out is still
        // returned, possibly empty.
        const QByteArray text = "git " + args.join(QLatin1Char(' ')).toUtf8() + " failed in " + m_path.toUtf8()
                                + ": " + r.err;
        QTest::qFail(text.constData(), __FILE__, __LINE__);
    }
    return r.out;
}

void ScratchRepo::write(const QString &relative, const QByteArray &content) const
{
    const QString target = file(relative);
    // Parent folders are made first, so `relative` may name a file in subfolders such as
    // "a/b/c.txt".
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile f(target);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        QTest::qFail(qPrintable(QStringLiteral("cannot write ") + target), __FILE__, __LINE__);
    f.write(content);
}

QByteArray ScratchRepo::read(const QString &relative) const
{
    QFile f(file(relative));
    // A missing or unreadable file gives an empty array, the same as an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray ScratchRepo::commit(const QMap<QString, QByteArray> &files, const QString &message)
{
    // QMap iterates in key order, so files are written and staged sorted by path. "--" keeps a
    // path that starts with '-' from being read as an option.
    for (auto it = files.begin(); it != files.end(); ++it) {
        write(it.key(), it.value());
        git({QStringLiteral("add"), QStringLiteral("--"), it.key()});
    }
    // --allow-empty makes an empty map or unchanged contents still produce a commit, so each
    // successful call returns a new id.
    git({QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("--allow-empty"), QStringLiteral("-m"), message});
    return head();
}

QByteArray ScratchRepo::commitFile(const QString &relative, const QByteArray &content, const QString &message)
{
    return commit({{relative, content}}, message);
}

QByteArray ScratchRepo::head() const
{
    // trimmed() drops git's trailing newline, leaving only the commit id.
    return git({QStringLiteral("rev-parse"), QStringLiteral("HEAD")}).trimmed();
}

QString ScratchRepo::currentBranch() const
{
    // git prints nothing on a detached HEAD, so the result is empty there.
    return QString::fromUtf8(git({QStringLiteral("branch"), QStringLiteral("--show-current")}).trimmed());
}

void ScratchRepo::branch(const QString &name, const QString &start) const
{
    QStringList args{QStringLiteral("branch"), name};
    // Without `start` the new branch starts at HEAD. The branch is not checked out.
    if (!start.isEmpty())
        args << start;
    git(args);
}

void ScratchRepo::checkout(const QString &name) const
{
    git({QStringLiteral("checkout"), QStringLiteral("-q"), name});
}

void ScratchRepo::tag(const QString &name, const QString &message) const
{
    // An empty message makes a lightweight tag, any other message an annotated one.
    if (message.isEmpty())
        git({QStringLiteral("tag"), name});
    else
        git({QStringLiteral("tag"), QStringLiteral("-a"), name, QStringLiteral("-m"), message});
}

void ScratchRepo::addRemote(const QString &name, const QString &url, bool pushCurrent) const
{
    git({QStringLiteral("remote"), QStringLiteral("add"), name, url});
    // -u records the remote branch as upstream of the current branch, so later plain push and pull
    // calls use it.
    if (pushCurrent)
        git({QStringLiteral("push"), QStringLiteral("-q"), QStringLiteral("-u"), name, currentBranch()});
}

void ScratchRepo::conflict(const QString &fileName)
{
    // Both branches change the same line of the base commit ("base" becomes "theirs" and "ours"),
    // so the merge stops with conflict markers and leaves the repository mid-merge.
    const QString base = currentBranch();
    commitFile(fileName, "base\n", QStringLiteral("base for conflict"));
    // The branch name is fixed, so a second call in the same repository fails the test because the
    // branch already exists.
    git({QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("conflicting")});
    commitFile(fileName, "theirs\n", QStringLiteral("theirs"));
    git({QStringLiteral("checkout"), QStringLiteral("-q"), base});
    commitFile(fileName, "ours\n", QStringLiteral("ours"));
    // tryGit is used because a merge that stops on a conflict exits non-zero, which is the
    // expected outcome here. A successful merge is the failure.
    RunResult r = tryGit({QStringLiteral("merge"), QStringLiteral("conflicting")});
    if (r.ok())
        QTest::qFail("expected a merge conflict", __FILE__, __LINE__);
}

void ScratchRepo::submodule(const QString &url, const QString &where)
{
    // The -c option allows the file protocol for this one command, so a local path can be added as
    // a submodule.
    git({QStringLiteral("-c"), QStringLiteral("protocol.file.allow=always"), QStringLiteral("submodule"),
         QStringLiteral("add"), QStringLiteral("-q"), url, where});
    git({QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("add submodule")});
}

}
