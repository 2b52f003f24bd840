#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

namespace testsupport {

// Result of running a program for a test.
struct RunResult
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    bool ok() const { return exitCode == 0; }
};

// Runs the git program in `dir` with `args` and optional standard input.
RunResult runGit(const QString &dir, const QStringList &args, const QByteArray &input = QByteArray());

// A real repository in a fresh temporary folder, built by running git.
// Every helper fails the running test (QVERIFY-style) when git fails.
class ScratchRepo
{
public:
    // Makes a folder named `name` (may contain spaces or non-ASCII) and runs git init.
    explicit ScratchRepo(const QString &name = QStringLiteral("repo"), bool bare = false);
    // Wraps an existing folder without running anything.
    static ScratchRepo wrap(const QString &path);

    const QString &path() const { return m_path; }
    QString file(const QString &relative) const { return m_path + QLatin1Char('/') + relative; }

    // Runs git here; the test fails when it exits non-zero.
    QByteArray git(const QStringList &args, const QByteArray &input = QByteArray()) const;
    // Runs git here and returns everything, whatever the exit code.
    RunResult tryGit(const QStringList &args, const QByteArray &input = QByteArray()) const;

    void write(const QString &relative, const QByteArray &content) const;
    QByteArray read(const QString &relative) const;
    // Writes the files, stages them and commits; returns the new commit id.
    QByteArray commit(const QMap<QString, QByteArray> &files, const QString &message = QStringLiteral("change"));
    QByteArray commitFile(const QString &relative, const QByteArray &content,
                          const QString &message = QStringLiteral("change"));
    QByteArray head() const;
    QString currentBranch() const;
    void branch(const QString &name, const QString &start = QString()) const;
    void checkout(const QString &name) const;
    void tag(const QString &name, const QString &message = QString()) const;
    // Adds `bare` as remote `name`, pushes the current branch and sets its upstream.
    void addRemote(const QString &name, const QString &url, bool pushCurrent = true) const;
    // Leaves a merge conflict on `file` between the current branch and a new branch.
    void conflict(const QString &file = QStringLiteral("conflict.txt"));
    // Adds `other` as submodule at `where` and commits it.
    void submodule(const QString &url, const QString &where);

private:
    struct WrapTag {};
    explicit ScratchRepo(WrapTag) {}
    QString m_path;
    int m_counter = 0;
};

}
