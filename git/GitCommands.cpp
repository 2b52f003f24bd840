// Git: commands run through the git program, in the background or blocking.

#include "git/GitPrivate.h"

#include "git/GitEnvironment.h"
#include "git/GitExecutor.h"
#include "git/PlainGitReader.h"

#include <QPointer>
#include <QRegularExpression>
#include <QTextCodec>
#include <QTextDecoder>

namespace {

QString joined(const QStringList &arguments)
{
    return arguments.join(QLatin1Char(' '));
}

bool isSeparator(char c)
{
    return c == '/' || c == '\\';
}

} // namespace

Git::Git(QObject *parent)
    : Git(EmptyEnvironment::instance(), QByteArray(), parent)
{
}

Git::Git(GitEnvironment *environment, const QByteArray &path, QObject *parent)
    : QObject(parent)
    , d(new Private(this))
    , m_environment(environment ? environment : EmptyEnvironment::instance())
    , m_path(path)
{
    while (m_path.size() > 1 && isSeparator(m_path.back()))
        m_path.chop(1);
    connect(this, &Git::output, this, &Git::onOutput);
}

Git::~Git() = default;

void Git::onOutput(const QString &text)
{
    m_outputLog += text.toUtf8();
}

QString Git::hideCredentials(const QString &text)
{
    // scheme://user:password@host or scheme://token@host: the user part never reaches a log.
    static const QRegularExpression userInfo(QStringLiteral("([A-Za-z][A-Za-z0-9+.\\-]*://)[^/\\s@]+@"));
    if (!text.contains(QLatin1Char('@')))
        return text;
    QString result = text;
    result.replace(userInfo, QStringLiteral("\\1***@"));
    return result;
}

void Git::echo(const QString &commandLine)
{
    emit output(hideCredentials(commandLine));
}

void Git::relayOutput(PlainGitReader *reader)
{
    // One decoder per command: a chunk may end inside a multi-byte character.
    auto decoder = std::shared_ptr<QTextDecoder>(QTextCodec::codecForName("UTF-8")->makeDecoder());
    connect(reader, &PlainGitReader::newAllOutput, this,
            [this, decoder](const QByteArray &chunk) { echo(decoder->toUnicode(chunk)); });
}

QByteArray Git::cloneDirectoryName(const QByteArray &remoteAddress)
{
    QByteArray name = remoteAddress;
    const int scheme = name.indexOf("://");
    if (scheme >= 0)
        name = name.mid(scheme + 3);
    while (!name.isEmpty() && (isSeparator(name.back()) || QChar(QLatin1Char(name.back())).isSpace()))
        name.chop(1);
    if (name.size() > 5 && name.endsWith(".git") && isSeparator(name.at(name.size() - 5))) {
        name.chop(5);
        while (!name.isEmpty() && isSeparator(name.back()))
            name.chop(1);
    }
    int cut = -1;
    for (char c : {'/', '\\', ':'})
        cut = qMax(cut, name.lastIndexOf(c));
    name = name.mid(cut + 1);
    if (name.endsWith(".git"))
        name.chop(4);
    return name;
}

// ---- Background commands ----

void Git::startBackground(Background &slot, const QStringList &arguments, const QString &subject,
                          const QString &echoLine, void (Git::*onFinished)(int), void (Git::*finished)(bool),
                          const char *startError, const QString &critical)
{
    slot.subject = subject;
    echo(echoLine.isEmpty() ? QStringLiteral("git ") + joined(arguments) + QLatin1Char('\n') : echoLine);
    slot.reader = new PlainGitReader(this);
    slot.executor = new GitExecutor(m_environment, arguments, slot.reader, this);
    connect(slot.reader, QOverload<int>::of(&PlainGitReader::finished), this, onFinished);
    relayOutput(slot.reader);
    if (slot.executor->start(QString::fromUtf8(m_path)))
        return;
    // Reported at once, before the start call returns.
    m_lastError = startError;
    qCritical("%s", qUtf8Printable(critical));
    completeBackground(slot, false, finished);
}

void Git::completeBackground(Background &slot, bool ok, void (Git::*finished)(bool))
{
    finishBackground(slot);
    emit(this->*finished)(ok);
}

void Git::finishBackground(Background &slot)
{
    if (slot.reader)
        slot.reader->deleteLater();
    if (slot.executor)
        slot.executor->deleteLater();
    slot = Background();
}

QByteArray Git::backgroundError(const Background &slot) const
{
    return slot.reader ? hideCredentials(QString::fromUtf8(slot.reader->standardError())).toUtf8() : QByteArray();
}

void Git::startClone(const QString &url)
{
    m_lastError.clear();
    // "--" keeps an address that begins with a dash from being read as an option.
    const QStringList arguments{QStringLiteral("clone"), QStringLiteral("--"), url};
    startBackground(
        m_clone, arguments, url, QString(), &Git::onFinishedClone, &Git::finishedClone, "failed to start git clone",
        QString::asprintf("Git::startClone(): failed to start 'git clone %s'", qUtf8Printable(hideCredentials(url))));
}

void Git::onFinishedClone(int errorCode)
{
    const bool ok = errorCode == 0;
    if (!ok) {
        const QString url = hideCredentials(m_clone.subject);
        qInfo("Git::onFinishedClone(%i): failed to clone '%s': %s", errorCode, qUtf8Printable(url),
              backgroundError(m_clone).constData());
        m_lastError = "Failed to clone '" + url.toUtf8() + "'.";
    }
    completeBackground(m_clone, ok, &Git::finishedClone);
}

void Git::startInitSubmodule(const QString &path)
{
    m_lastError.clear();
    const QStringList arguments{QStringLiteral("submodule"), QStringLiteral("update"), QStringLiteral("--init"),
                                QStringLiteral("--"), path};
    startBackground(m_initSubmodule, arguments, path, QString(), &Git::onFinishedInitSubmodule,
                    &Git::finishedInitSubmodule, "failed to start git submodule update --init",
                    QString::asprintf("Git::startInitSubmodule(): failed to start 'git submodule update --init %s'",
                                      qUtf8Printable(path)));
}

void Git::onFinishedInitSubmodule(int errorCode)
{
    const bool ok = errorCode == 0;
    if (!ok) {
        qInfo("Git::onFinishedInitSubmodule(%i): failed to init submodule '%s': %s", errorCode,
              qUtf8Printable(m_initSubmodule.subject), backgroundError(m_initSubmodule).constData());
        m_lastError = "Failed to submodule init '" + m_initSubmodule.subject.toUtf8() + "'.";
    }
    completeBackground(m_initSubmodule, ok, &Git::finishedInitSubmodule);
}

void Git::startUpdateSubmodules(const QStringList &paths)
{
    m_lastError.clear();
    const QStringList arguments =
        QStringList{QStringLiteral("submodule"), QStringLiteral("update"), QStringLiteral("--")} + paths;
    startBackground(m_updateSubmodules, arguments, paths.join(QStringLiteral(", ")), QString(),
                    &Git::onFinishedUpdateSubmodules, &Git::finishedUpdateSubmodules,
                    "failed to start git submodule update",
                    QString::asprintf("Git::startUpdateSubmodules(): failed to start git submodule update %s",
                                      qUtf8Printable(joined(arguments))));
}

void Git::onFinishedUpdateSubmodules(int errorCode)
{
    const bool ok = errorCode == 0;
    if (!ok) {
        qInfo("Git::onFinishedUpdateSubmodules(%i): failed to update submodules '%s': %s", errorCode,
              qUtf8Printable(m_updateSubmodules.subject), backgroundError(m_updateSubmodules).constData());
        m_lastError = "Failed to submodule update '" + m_updateSubmodules.subject.toUtf8() + "'.";
    }
    completeBackground(m_updateSubmodules, ok, &Git::finishedUpdateSubmodules);
}

void Git::startCheckout(const QString &ref, const QString &path, const QStringList &options)
{
    m_lastError.clear();
    QStringList arguments = QStringList{QStringLiteral("checkout")} + options;
    if (!ref.isEmpty())
        arguments << ref;
    if (!path.isEmpty())
        arguments << QStringLiteral("--") << path;
    startBackground(
        m_checkout, arguments, ref, QString(), &Git::onFinishedCheckout, &Git::finishedCheckout,
        "failed to start git checkout",
        QString::asprintf("Git::startCheckout(): failed to start 'git %s'", qUtf8Printable(joined(arguments))));
}

void Git::onFinishedCheckout(int errorCode)
{
    const bool ok = errorCode == 0;
    if (!ok) {
        qInfo("Git::onFinishedCheckout(%i): failed to checkout '%s': %s", errorCode, qUtf8Printable(m_checkout.subject),
              backgroundError(m_checkout).constData());
        m_lastError = "Failed to checkout '" + m_checkout.subject.toUtf8() + "'.";
    }
    completeBackground(m_checkout, ok, &Git::finishedCheckout);
}

void Git::startFetch()
{
    m_lastError.clear();
    m_fetchAborted = false;
    const QStringList arguments{QStringLiteral("fetch"), QStringLiteral("--all"), QStringLiteral("--prune")};
    startBackground(m_fetch, arguments, QString(), QString(), &Git::onFinishedFetch, &Git::finishedFetch,
                    "failed to start git fetch",
                    QString::asprintf("Git::startFetch(): failed to start 'git fetch --all'"));
}

void Git::skipFetch()
{
    m_lastError.clear();
    m_fetchAborted = true;
    // Ends later, as a started fetch would: after whoever asked has returned.
    QMetaObject::invokeMethod(this, [this] { onFinishedFetch(0); }, Qt::QueuedConnection);
}

void Git::abortFetch()
{
    m_fetchAborted = true;
    // Stopped on purpose: not an error of git's to be logged.
    if (m_fetch.executor)
        m_fetch.executor->stop();
}

void Git::onFinishedFetch(int errorCode)
{
    bool ok = errorCode == 0;
    if (!ok) {
        qInfo("Git::onFinishedFetch(%i): failed to fetch: %s", errorCode, backgroundError(m_fetch).constData());
        m_lastError = "Failed to fetch from remotes";
    }
    if (m_fetchAborted) {
        emit output(QStringLiteral("^C"));
        m_lastError = "Fetch aborted.";
        ok = false;
    }
    completeBackground(m_fetch, ok, &Git::finishedFetch);
}

void Git::startUpdate(const QString &remote, const QString &mergeRef)
{
    m_lastError.clear();
    const QStringList arguments{QStringLiteral("pull"), QStringLiteral("--ff"), QStringLiteral("--ff-only"), remote,
                                mergeRef};
    startBackground(m_update, arguments, QString(), QString(), &Git::onFinishedUpdate, &Git::finishedUpdate,
                    "failed to start git pull",
                    QString::asprintf("Git::startUpdate(): failed to start 'git pull --ff --ff-only %s %s",
                                      qUtf8Printable(remote), qUtf8Printable(mergeRef)));
}

void Git::onFinishedUpdate(int errorCode)
{
    const bool ok = errorCode == 0;
    if (!ok) {
        qInfo("Git::onFinishedUpdate(%i): failed to pull: %s", errorCode, backgroundError(m_update).constData());
        m_lastError = "Failed to update branch from remote";
    }
    completeBackground(m_update, ok, &Git::finishedUpdate);
}

void Git::startMerge(const QString &ref)
{
    m_lastError.clear();
    const QStringList arguments{QStringLiteral("merge"), QStringLiteral("--no-edit"), ref};
    startBackground(
        m_merge, arguments, ref, QStringLiteral("git merge ") + ref + QLatin1Char('\n'), &Git::onFinishedMerge,
        &Git::finishedMerge, "failed to start git merge",
        QString::asprintf("Git::startMerge(): failed to start 'git merge --no-edit %s'", qUtf8Printable(ref)));
}

void Git::abortMerge()
{
    m_lastError.clear();
    const QStringList arguments{QStringLiteral("merge"), QStringLiteral("--abort")};
    startBackground(m_merge, arguments, QString(), QString(), &Git::onFinishedMerge, &Git::finishedMerge,
                    "failed to start git merge",
                    QString::asprintf("Git::abortMerge(): failed to start 'git merge abort'"));
}

void Git::onFinishedMerge(int errorCode)
{
    const bool ok = errorCode == 0;
    if (!ok) {
        qInfo("Git::onFinishedMerge(%i): failed to merge: %s", errorCode, backgroundError(m_merge).constData());
        m_lastError = "Failed to merge branch";
    }
    completeBackground(m_merge, ok, &Git::finishedMerge);
}

void Git::startCommand(const QStringList &arguments)
{
    runCommand(arguments, nullptr);
}

void Git::runCommand(const QStringList &arguments, std::function<void(bool)> done)
{
    // Several of these may run at once, so each keeps its own reader and arguments.
    const QString commandLine = joined(arguments);
    echo(QStringLiteral("git ") + commandLine + QLatin1Char('\n'));
    auto *reader = new PlainGitReader(this);
    auto *executor = new GitExecutor(m_environment, arguments, reader, this);
    relayOutput(reader);
    auto finish = [this, reader, executor, done](bool ok) {
        reader->deleteLater();
        executor->deleteLater();
        emit finishedCommand(ok);
        if (done)
            done(ok);
    };
    connect(reader, QOverload<int>::of(&PlainGitReader::finished), this,
            [this, reader, commandLine, finish](int errorCode) {
                if (errorCode != 0) {
                    qInfo("Git::onFinishedCommand(%i): '%s' failed: %s", errorCode,
                          qUtf8Printable(hideCredentials(commandLine)),
                          qUtf8Printable(hideCredentials(QString::fromUtf8(reader->standardError()))));
                    m_lastError = QStringLiteral("Failed to run '%1'").arg(hideCredentials(commandLine)).toUtf8();
                }
                finish(errorCode == 0);
            });
    if (!executor->start(QString::fromUtf8(m_path))) {
        m_lastError = QStringLiteral("failed to start git %1").arg(hideCredentials(commandLine)).toUtf8();
        qCritical("Git::startCommand(): failed to start '%s'", qUtf8Printable(hideCredentials(commandLine)));
        finish(false);
    }
}

void Git::stash(std::function<void(bool)> done)
{
    runCommand({QStringLiteral("stash")}, std::move(done));
}

void Git::stashPop(std::function<void(bool)> done)
{
    runCommand({QStringLiteral("stash"), QStringLiteral("pop")}, std::move(done));
}

void Git::stashClear(std::function<void(bool)> done)
{
    runCommand({QStringLiteral("stash"), QStringLiteral("clear")}, std::move(done));
}

// ---- Blocking commands ----

bool Git::runBlocking(const QStringList &arguments, const QByteArray &input, PlainGitReader *reader, bool *started)
{
    GitExecutor executor(m_environment, arguments, reader);
    *started = executor.start(QString::fromUtf8(m_path));
    if (!*started)
        return false;
    // Always close git's input: a command that reads it must not wait for more forever.
    if (!executor.write(input))
        executor.terminate();
    int exitCode = 0;
    return executor.waitForFinished(&exitCode);
}

QByteArray Git::execute(const char *name, const QStringList &arguments, bool log, bool *ok, const QByteArray &input)
{
    m_lastError.clear();
    if (ok)
        *ok = false;
    PlainGitReader reader;
    if (log) {
        echo(QStringLiteral("git ") + joined(arguments) + QLatin1Char('\n'));
        relayOutput(&reader);
    }
    bool started = false;
    const QPointer<Git> alive(this);
    const bool success = runBlocking(arguments, input, &reader, &started);
    if (!alive) {
        qWarning("Git::%s(): deleted while git was running", name);
        return QByteArray();
    }
    if (!started) {
        m_lastError = "failed to start git " + arguments.value(0).toUtf8();
        qCritical("Git::%s(): failed to start 'git %s'", name, qUtf8Printable(hideCredentials(joined(arguments))));
        return QByteArray();
    }
    if (!success) {
        m_lastError = reader.standardError();
        qInfo("Git::%s(), error: %s", name, qUtf8Printable(hideCredentials(QString::fromUtf8(m_lastError))));
        return QByteArray();
    }
    QByteArray result = reader.standardOutput();
    if (result.endsWith('\n'))
        result.chop(1);
    if (result.endsWith('\r'))
        result.chop(1);
    if (ok)
        *ok = true;
    return result;
}

bool Git::init()
{
    bool ok = false;
    execute("init", {QStringLiteral("init")}, true, &ok);
    return ok;
}

bool Git::add(const QStringList &paths)
{
    bool ok = false;
    execute("add", QStringList{QStringLiteral("add"), QStringLiteral("-A"), QStringLiteral("--")} + paths, true, &ok);
    return ok;
}

bool Git::add(const QString &path)
{
    return add(QStringList{path});
}

bool Git::apply(const QByteArray &patch, bool cached, bool reverse)
{
    QStringList arguments{QStringLiteral("apply"), QStringLiteral("--whitespace=nowarn")};
    if (cached)
        arguments << QStringLiteral("--cached");
    if (reverse)
        arguments << QStringLiteral("--reverse");
    bool ok = false;
    execute("apply", arguments, true, &ok, patch);
    return ok;
}

bool Git::reset(const QStringList &paths, const QString &commit)
{
    QStringList arguments{QStringLiteral("reset")};
    if (!commit.isEmpty())
        arguments << commit;
    arguments << QStringLiteral("--") << paths;
    bool ok = false;
    execute("reset", arguments, true, &ok);
    return ok;
}

bool Git::reset(const QString &path, const QString &commit)
{
    return reset(QStringList{path}, commit);
}

bool Git::clean(const QStringList &paths)
{
    // "git clean -f --" without paths deletes every untracked file of the working tree.
    if (paths.isEmpty()) {
        m_lastError = "no files to clean";
        qInfo("Git::clean(), error: %s", m_lastError.constData());
        return false;
    }
    bool ok = false;
    execute("clean", QStringList{QStringLiteral("clean"), QStringLiteral("-f"), QStringLiteral("--")} + paths, true,
            &ok);
    return ok;
}

QByteArray Git::headCommit()
{
    return execute("head", {QStringLiteral("rev-parse"), QStringLiteral("--verify"), QStringLiteral("HEAD")}, false,
                   nullptr);
}

QByteArray Git::currentBranch(bool full)
{
    QStringList arguments{QStringLiteral("symbolic-ref"), QStringLiteral("-q")};
    if (!full)
        arguments << QStringLiteral("--short");
    arguments << QStringLiteral("HEAD");
    return execute("branch", arguments, false, nullptr);
}

bool Git::addRemote(const QString &name, const QString &url)
{
    bool ok = false;
    execute("addRemote", {QStringLiteral("remote"), QStringLiteral("add"), name, url}, true, &ok);
    return ok;
}

bool Git::removeRemote(const QString &name)
{
    bool ok = false;
    execute("removeRemote", {QStringLiteral("remote"), QStringLiteral("remove"), name}, true, &ok);
    return ok;
}

bool Git::createTag(const QString &commit, const QString &name)
{
    bool ok = false;
    execute("createTag", {QStringLiteral("tag"), QStringLiteral("-a"), QStringLiteral("-m"), name, name, commit}, true,
            &ok);
    return ok;
}

bool Git::createBranch(const QString &name)
{
    bool ok = false;
    execute("createBranch", {QStringLiteral("checkout"), QStringLiteral("-b"), name}, true, &ok);
    return ok;
}

bool Git::deleteBranch(const QString &name, bool force)
{
    bool ok = false;
    execute("deleteBranch", {QStringLiteral("branch"), force ? QStringLiteral("-D") : QStringLiteral("-d"), name}, true,
            &ok);
    return ok;
}

void Git::startCommit(const QByteArray &message, bool amend)
{
    m_lastError.clear();
    QStringList arguments{QStringLiteral("commit")};
    if (amend)
        arguments << QStringLiteral("--amend");
    arguments << QStringLiteral("-F") << QStringLiteral("-");
    startBackground(m_commit, arguments, QString(), QString(), &Git::onFinishedCommit, &Git::finishedCommit,
                    "failed to start git commit", QStringLiteral("Git::startCommit(): failed to start 'git commit -F -'"));
    // git reads the message to its end: the input is closed right after it.
    if (m_commit.executor && !m_commit.executor->write(message))
        m_commit.executor->terminate();
}

void Git::onFinishedCommit(int errorCode)
{
    const bool ok = errorCode == 0;
    if (!ok) {
        // What a rejecting hook printed goes either way; the user needs all of it.
        m_lastError = m_commit.reader ? m_commit.reader->allOutput() : QByteArray();
        qInfo("Git::onFinishedCommit(%i), error: %s", errorCode, m_lastError.constData());
    }
    completeBackground(m_commit, ok, &Git::finishedCommit);
}

bool Git::commit(const QByteArray &message, QByteArray *output, bool amend)
{
    m_lastError.clear();
    QStringList arguments{QStringLiteral("commit")};
    if (amend)
        arguments << QStringLiteral("--amend");
    arguments << QStringLiteral("-F") << QStringLiteral("-");
    PlainGitReader reader;
    bool started = false;
    const QPointer<Git> alive(this);
    const bool success = runBlocking(arguments, message, &reader, &started);
    if (!alive) {
        qWarning("Git::commit(): deleted while git was running");
        return success;
    }
    if (!started) {
        m_lastError = "failed to start git commit";
        qCritical("Git::commit(): failed to start 'git commit -F -'");
        return false;
    }
    if (!success) {
        m_lastError = reader.allOutput();
        qInfo("Git::commit(%s), error: %s", message.constData(), m_lastError.constData());
        return false;
    }
    if (output)
        *output = reader.allOutput();
    return true;
}
