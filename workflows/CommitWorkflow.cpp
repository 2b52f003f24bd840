/*
 * Keeps the commit form (title, body, an optional new branch and its check box), saves it in the
 * QSettings group "newCommit" and swaps it for the last commit's message while amending. A commit
 * press is checked against the repository state and the configured workflow, with a question where
 * the choice looks unusual. The commit itself is queued on the host as an ActionBranchCommand:
 * when it starts, startCommit optionally makes the branch, then commits, and finishCommit either
 * undoes the new branch or clears the form and schedules the after-commit steps. The same host and
 * Git calls also read and write the user identity and the workflow type.
 */
#include "workflows/CommitWorkflow.h"

#include "git/Git.h"
#include "git/GitExecutor.h"
#include "git/PlainGitReader.h"
#include "models/DiffModel.h"
#include "workflows/ActionBranchCommand.h"
#include "workflows/WorkflowHost.h"

#include <QFile>
#include <QSettings>
#include <QStringList>

namespace {

// Runs git to its end in `path`; the standard output, or nothing when git failed.
bool runGit(WorkflowHost *host, const QString &path, const QStringList &arguments, QByteArray *out = nullptr)
{
    PlainGitReader reader;
    GitExecutor executor(host->gitEnvironment(), arguments, &reader);
    // When git cannot start, `out` is left as it was.
    if (!executor.start(path))
        return false;
    executor.write(QByteArray());
    int exitCode = 0;
    const bool ok = executor.waitForFinished(&exitCode);
    // `out` is filled even when git failed, so callers check the return value before reading it.
    if (out)
        *out = reader.standardOutput();
    if (!ok)
        qInfo("CommitWorkflow: git %s failed: %s", qUtf8Printable(arguments.join(QLatin1Char(' '))),
              reader.standardError().constData());
    return ok;
}

// The title of every yes/no question asked before a commit.
const char *const kSure = "Sure?";

} // namespace

CommitWorkflow::CommitWorkflow(WorkflowHost *host, QObject *parent)
    : QObject(parent)
    , m_host(host)
{
}

// ---- the form ---------------------------------------------------------------------

void CommitWorkflow::setCommitTitle(const QString &title)
{
    m_title = title;
    emit commitTitleChanged();
}

void CommitWorkflow::setCommitBody(const QString &body)
{
    m_body = body;
    emit commitBodyChanged();
}

void CommitWorkflow::setCommitBranch(const QString &branch)
{
    m_branch = branch;
    emit commitBranchChanged();
}

void CommitWorkflow::setCommitBranchCheckBoxStatus(bool checked)
{
    m_branchChecked = checked;
    emit commitBranchCheckBoxStatusChanged();
}

void CommitWorkflow::setCommitBranchCheckboxUserChoice(bool enabled)
{
    // Marking the choice as the user's own makes updateCommitBranchCheckBox leave the box alone
    // until it is called with reset.
    m_branchUserChoice = true;
    setCommitBranchCheckBoxStatus(enabled);
}

// The amend flags are cleared directly, without applyAmendState, so no saved form is restored and
// no reload starts; clearing m_branchUserChoice lets the next automatic update set the branch box
// again.
void CommitWorkflow::resetForm()
{
    setCommitTitle(QString());
    setCommitBody(QString());
    setCommitBranch(QString());
    m_amend = false;
    m_appliedAmend = false;
    emit amendCommitChanged();
    m_branchUserChoice = false;
}

// restoreForm reads back the same keys; applyAmendState saves here before the form is overwritten
// by the amended message.
void CommitWorkflow::saveForm()
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("newCommit"));
    settings.setValue(QStringLiteral("commitTitle"), m_title);
    settings.setValue(QStringLiteral("commitBody"), m_body);
    settings.setValue(QStringLiteral("commitBranchCheckBoxUserChoice"), m_branchUserChoice);
    settings.setValue(QStringLiteral("commitBranchCheckBoxStatus"), m_branchChecked);
    settings.setValue(QStringLiteral("commitBranchName"), m_branch);
    settings.endGroup();
}

void CommitWorkflow::restoreForm()
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("newCommit"));
    setCommitTitle(settings.value(QStringLiteral("commitTitle")).toString());
    setCommitBody(settings.value(QStringLiteral("commitBody")).toString());
    setCommitBranchCheckboxUserChoice(settings.value(QStringLiteral("commitBranchCheckBoxUserChoice")).toBool());
    setCommitBranchCheckBoxStatus(settings.value(QStringLiteral("commitBranchCheckBoxStatus")).toBool());
    setCommitBranch(settings.value(QStringLiteral("commitBranchName")).toString());
    settings.endGroup();
}

// ---- amending ---------------------------------------------------------------------

void CommitWorkflow::setAmendCommit(bool enable)
{
    // Switching amend off never asks; only switching it on is checked against the last commit.
    const QString path = m_host->repositoryPath();
    bool merge = false;
    bool stable = false;
    if (enable && !path.isEmpty()) {
        Git git(m_host->gitEnvironment(), QFile::encodeName(path));
        merge = git.commitIsMerge("HEAD");
        stable = headIsOnStableRemote(git);
    }
    // For example a merge HEAD gives a question made of the merge paragraph and the risk sentence;
    // with both conditions true, both paragraphs appear.
    if (enable && (merge || stable)) {
        QString text;
        if (merge)
            text += QStringLiteral("The last commit is a merge commit.\n\n");
        if (stable)
            text += QStringLiteral(
                "The last commit is already pushed to a stable branch. Such a branch should only be rewritten in very "
                "exceptional situations, which usually requires project owner status and you will need to notify all "
                "users.\n\n");
        text += QStringLiteral("If you want to proceed please do so on your own risk.");
        m_host->questionBoxGuide(QStringLiteral("Are you sure you want to amend the last commit?"), text, false, true,
                                 [this](bool yes) {
                                     // On "no" m_amend keeps its old value, but the signal still
                                     // fires so a bound check box shows the real state again.
                                     if (yes)
                                         m_amend = true;
                                     emit amendCommitChanged();
                                     applyAmendState();
                                 });
        return;
    }
    m_amend = enable;
    emit amendCommitChanged();
    applyAmendState();
}

// Setting both flags makes the next applyAmendState see no change, so it neither saves the form
// nor reloads.
void CommitWorkflow::restoreAmendCommit(bool amend)
{
    m_amend = amend;
    m_appliedAmend = amend;
    emit amendCommitChanged();
}

void CommitWorkflow::loadAmendedMessage()
{
    QByteArray message;
    const QString path = m_host->repositoryPath();
    if (!path.isEmpty()) {
        Git git(m_host->gitEnvironment(), QFile::encodeName(path));
        git.readCommitMessage("HEAD", &message);
    }
    // Example: "Fix bug\n\nDetails\nmore\n\n" loses its trailing blank lines, gives the title "Fix
    // bug", drops the one blank line after it and leaves the body "Details\nmore". An empty
    // message gives an empty title and body.
    QStringList lines = QString::fromUtf8(message).split(QLatin1Char('\n'));
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    const QString title = lines.isEmpty() ? QString() : lines.takeFirst();
    if (!lines.isEmpty() && lines.first().isEmpty())
        lines.removeFirst();
    setCommitTitle(title);
    setCommitBody(lines.join(QLatin1Char('\n')));
}

void CommitWorkflow::applyAmendState()
{
    // Returning when nothing changed keeps repeated calls from saving the amended text over the
    // form saved earlier.
    if (m_amend == m_appliedAmend)
        return;
    if (m_amend) {
        // Saving first is what lets switching amend off bring back what was typed before.
        saveForm();
        // The form now edits the last commit's message.
        loadAmendedMessage();
        // Counting this as the user's choice stops the automatic update from ticking the branch
        // box while amending.
        m_branchUserChoice = true;
        setCommitBranchCheckBoxStatus(false);
        setCommitBranchCheckBoxStatus(false);
        setCommitBranch(QString());
    } else {
        restoreForm();
    }
    m_appliedAmend = m_amend;
    // While amending, the last commit's changes are selectable again: the models read
    // against its parent.
    if (!m_host->repositoryPath().isEmpty())
        m_host->reloadRepository();
}

// Lists every remote branch, keeps the stable ones and asks rev-list for one commit of HEAD that
// none of them reaches; an empty answer means HEAD is already in a stable remote branch. With no
// stable remote branch, rev-list returns HEAD itself, so the answer is false; any git failure also
// gives false.
bool CommitWorkflow::headIsOnStableRemote(Git &git)
{
    const QString path = QString::fromUtf8(git.path());
    QByteArray refs;
    if (!runGit(m_host, path, {QStringLiteral("for-each-ref"), QStringLiteral("--format=%(refname)"),
                               QStringLiteral("refs/remotes/")},
                &refs))
        return false;
    QStringList arguments{QStringLiteral("rev-list"), QStringLiteral("-n"), QStringLiteral("1"),
                          QStringLiteral("--end-of-options"), QStringLiteral("HEAD")};
    // Refs ending in "/HEAD", such as "refs/remotes/origin/HEAD", are skipped.
    for (const QByteArray &ref : refs.split('\n')) {
        // The stable-branch rule takes remote branches by their short name ("origin/main").
        if (!ref.isEmpty() && !ref.endsWith("/HEAD") && git.isStableBranch(ref.mid(int(qstrlen("refs/remotes/")))))
            arguments << QLatin1Char('^') + QString::fromUtf8(ref);
    }
    // The trailing "--" ends the revisions, so no argument is read as a path.
    arguments << QStringLiteral("--");
    // One commit of HEAD outside every stable remote branch answers the question.
    QByteArray outside;
    if (!runGit(m_host, path, arguments, &outside))
        return false;
    return outside.trimmed().isEmpty();
}

// ---- committing -------------------------------------------------------------------

void CommitWorkflow::onPressedCommit(const QString &title, const QString &body)
{
    if (committing()) {
        // Return in the form while git still works on the last press.
        qInfo("CommitWorkflow::onPressedCommit(): a commit is running already");
        return;
    }
    if (title.isEmpty()) {
        m_host->messageBox(QStringLiteral("Error"), QStringLiteral("Can not commit: Please enter a commit description"));
        return;
    }
    const QString path = m_host->repositoryPath();
    if (path.isEmpty())
        return;
    Git git(m_host->gitEnvironment(), QFile::encodeName(path));
    const bool merging = git.mergeInProgress();
    DiffModel *working = m_host->diffModel();
    DiffModel *staged = m_host->stagingDiffModel();
    // Something counts as selected when the working diff has a checked row or the staged diff has
    // any row; during a merge a commit may go ahead with nothing selected.
    const bool selected = (working && working->hasChecked()) || (staged && staged->rowCount() > 0);
    if (!merging && !selected) {
        m_host->messageBox(QStringLiteral("Error"),
                           QStringLiteral("Can not commit: Please select something to commit first!"));
        return;
    }
    // Both lambdas capture title and body by value; a question commits only when answered "yes".
    auto commit = [this, title, body] { executeCommit(title, body); };
    auto ask = [this, commit](const QString &question) {
        m_host->questionBox(QLatin1String(kSure), question, [commit](bool yes) {
            if (yes)
                commit();
        });
    };
    const QString unsure = QStringLiteral("\n\nIf you continue I am not sure whether I can help you afterwards.");
    // An unborn HEAD (a new repository): only asking for a custom branch needs a question.
    if (!git.headIsValid()) {
        if (m_branchChecked)
            ask(QStringLiteral("Are you sure you want to create a custom branch?\nYou are currently creating a new "
                               "repo. You are freeto create a new branch, but usually you would startwith 'master' "
                               "and continue from there.")
                + unsure);
        else
            commit();
        return;
    }
    if (git.isHeadOnBranch()) {
        if (!merging) {
            // handleCommitWorkflow returns true when it asked a question and the answer decides;
            // false means the workflow has no objection, so the commit runs now.
            if (!handleCommitWorkflow(git, commit))
                commit();
        } else if (m_branchChecked) {
            ask(QStringLiteral("Are you sure you want to create a branch? You are currently merging a conflict.\nIt is "
                               "adviseable to abort the merge before creating a new branch.")
                + unsure);
        } else {
            commit();
        }
        return;
    }
    // Detached HEAD: while rebasing a detached head is expected, so only creating a branch asks;
    // otherwise committing without a branch asks.
    const int operation = git.operationState();
    if (Git::isRebasing(operation)) {
        if (m_branchChecked)
            ask(QStringLiteral("Are you sure you want to create a branch? You are currently %1, so its normal to be on "
                               "a detached head.")
                    .arg(Git::operationStateText(operation))
                + unsure);
        else
            commit();
    } else if (!m_branchChecked) {
        ask(QStringLiteral("Are you sure you do not want to create a branch? You are currently on a detached head. "
                           "That means if you switch to a different commit / branch / ... your changes will be lost!")
            + unsure);
    } else {
        commit();
    }
}

// Returns true exactly when a question was posted, which then owns the commit. Under
// feature-branch and git-flow workflows the box should be ticked on a stable branch and clear on
// any other, so committing on a stable branch with the box clear asks; under the other named
// workflow only a ticked box asks.
bool CommitWorkflow::handleCommitWorkflow(Git &git, const std::function<void()> &commit)
{
    auto ask = [this, commit](const QString &question) {
        m_host->questionBox(QLatin1String(kSure), question, [commit](bool yes) {
            if (yes)
                commit();
        });
        return true;
    };
    switch (git.workFlow()) {
    case Git::WorkflowFeatureBranch:
    case Git::WorkflowGitFlow: {
        const bool stable = git.isStableBranch(git.currentBranch());
        if (stable && !m_branchChecked)
            return ask(QStringLiteral("Are you sure you want to skip creating a branch? Enable the branch checkbox and "
                                      "enter a branchname if unsure"));
        if (!stable && m_branchChecked)
            return ask(QStringLiteral("Are you sure you want to create a branch? You are already on a feature branch. "
                                      "If unsure disable the branch checkbox."));
        return false;
    }
    case Git::WorkflowDoviraVaz:
        if (m_branchChecked)
            return ask(QStringLiteral("Are you sure you want to create a branch? Disable the branch checkbox if unsure"));
        return false;
    default: return false;
    }
}

// previousHead is a ref name when previousWasBranch, otherwise a commit id; the branch is deleted
// only after HEAD has been moved off it.
void CommitWorkflow::undoBranchCreation(Git &git, const QByteArray &previousHead, bool previousWasBranch,
                                        const QString &branch)
{
    // The new branch points where HEAD pointed: moving HEAD back changes neither the index
    // nor the working tree, and deleting the branch loses no commit.
    const QString path = QString::fromUtf8(git.path());
    const bool back = previousWasBranch
                          ? runGit(m_host, path, {QStringLiteral("symbolic-ref"), QStringLiteral("HEAD"),
                                                  QString::fromUtf8(previousHead)})
                          : runGit(m_host, path, {QStringLiteral("update-ref"), QStringLiteral("--no-deref"),
                                                  QStringLiteral("HEAD"), QString::fromUtf8(previousHead)});
    if (back)
        runGit(m_host, path, {QStringLiteral("branch"), QStringLiteral("-D"), QStringLiteral("--"), branch});
}

// Runs later than the press when a question came first, so the path and a running commit are
// checked again.
void CommitWorkflow::executeCommit(const QString &title, const QString &body)
{
    const QString path = m_host->repositoryPath();
    if (path.isEmpty() || committing())
        return;
    // A ticked box with an empty name stops here, after any questions were answered.
    if (m_branchChecked && m_branch.isEmpty()) {
        m_host->messageBox(QStringLiteral("Error"), QStringLiteral("Can not commit: Please enter a branchname."));
        return;
    }
    qDebug("Execute commit with \nTitle: %s\nBody: %s", qUtf8Printable(title), qUtf8Printable(body));
    // git runs in the background, as the active action: the window goes on painting and
    // answering, and everything else (a second commit, a reload) waits for its end.
    auto *action = new ActionBranchCommand(nullptr, nullptr, this);
    m_commitAction = action;
    const QByteArray message = cleanMessage(title, body);
    // Branch, message and amend are taken at press time; later edits to the form do not change
    // this commit.
    const QString branch = m_branchChecked ? m_branch : QString();
    const bool amend = m_amend;
    // The form as it was when the user pressed: what differs at the end was typed meanwhile.
    const QPair<QString, QString> form(m_title, m_body);
    action->setStartFunction([this, action, path, message, branch, amend, form] {
        m_committedForm = form;
        startCommit(action, path, message, branch, amend);
    });
    m_host->postActiveAction(action);
}

void CommitWorkflow::startCommit(ActionBranchCommand *action, const QString &path, const QByteArray &message,
                                 const QString &branch, bool amend)
{
    // The action may start later than it was posted, so the repository is compared with the one it
    // was made for.
    if (m_host->repositoryPath() != path) {
        // Another repository was opened while the commit waited for its turn.
        action->onFinished(false);
        return;
    }
    auto *git = new Git(m_host->gitEnvironment(), QFile::encodeName(path), action);
    connect(git, &Git::output, this, [this](const QString &text) { m_host->terminalOut(text); });
    // A latched error in the status line is not overwritten.
    if (!m_host->statusLineErrorLatched())
        m_host->setStatusLine(QStringLiteral("Committing..."));
    // Where HEAD was, to put it back when the commit on a new branch fails.
    QByteArray previousHead;
    bool previousWasBranch = false;
    if (!branch.isEmpty()) {
        // A non-empty result counts as being on a branch and is later handed to "symbolic-ref
        // HEAD"; when detached the commit id is kept instead, for "update-ref --no-deref".
        previousHead = git->currentBranch(true);
        previousWasBranch = !previousHead.isEmpty();
        if (!previousWasBranch)
            previousHead = git->headCommit();
    }
    auto commit = [this, action, git, message, amend, branch, previousHead, previousWasBranch] {
        // Connecting inside the lambda means finishCommit is wired only once the commit really
        // starts.
        connect(git, &Git::finishedCommit, this, [=](bool ok) {
            finishCommit(action, git, ok, branch, previousHead, previousWasBranch);
        });
        git->startCommit(message, amend);
    };
    if (branch.isEmpty()) {
        commit();
        return;
    }
    qDebug("Creating branch: %s", qUtf8Printable(branch));
    // On a failed branch creation nothing needs undoing, since HEAD has not moved; the action ends
    // unsuccessfully and the form stays.
    auto failed = [this, action] {
        m_host->terminalOutFinish();
        m_host->messageBox(QStringLiteral("Error"), QStringLiteral("Failed to create a branch, can not commit!"));
        action->onFinished(false);
    };
    if (git->mergeInProgress()) {
        // Switching branches ends a merge; during one, the branch is made and HEAD moved to
        // it without a checkout, so the commit still records the merge.
        if (runGit(m_host, path, {QStringLiteral("branch"), QStringLiteral("--"), branch})
            && runGit(m_host, path, {QStringLiteral("symbolic-ref"), QStringLiteral("HEAD"),
                                     QStringLiteral("refs/heads/") + branch})) {
            m_host->terminalOutFinish();
            commit();
        } else {
            failed();
        }
        return;
    }
    // A checkout runs the post-checkout hook, which may take its time as well.
    connect(git, &Git::finishedCheckout, this, [this, commit, failed](bool ok) {
        if (!ok) {
            failed();
            return;
        }
        m_host->terminalOutFinish();
        commit();
    });
    // The "-b" argument makes the checkout create the branch from the current HEAD.
    git->startCheckout(branch, QString(), {QStringLiteral("-b")});
}

void CommitWorkflow::finishCommit(ActionBranchCommand *action, Git *git, bool ok, const QString &branch,
                                  const QByteArray &previousHead, bool previousWasBranch)
{
    m_host->terminalOutFinish();
    if (!ok) {
        const QByteArray error = git->lastError();
        // The form keeps the branch box ticked: the branch is made again with the next try.
        if (!previousHead.isEmpty())
            undoBranchCreation(*git, previousHead, previousWasBranch, branch);
        if (!m_host->statusLineErrorLatched())
            m_host->setStatusLine(QStringLiteral("Ready."));
        m_host->messageBox(QStringLiteral("Failed to execute commit!"), QString::fromUtf8(error));
        action->onFinished(false);
        return;
    }
    if (!m_host->statusLineErrorLatched())
        m_host->setStatusLine(QStringLiteral("Ready."));
    // What the user typed while git worked is the next commit's text: it stays.
    const QString title = m_title;
    const QString body = m_body;
    // Example: pressed with title "A", then typed "B" while git ran; the form is reset and "B" put
    // back, while an unchanged "A" is cleared.
    const bool typedMeanwhile = title != m_committedForm.first || body != m_committedForm.second;
    resetForm();
    if (typedMeanwhile) {
        setCommitTitle(title);
        setCommitBody(body);
    }
    // The after-read hook is in place before the reload starts the next diff read, so it fires on
    // that read.
    handleAfterCommit();
    m_host->reloadRepository(nullptr, true);
    action->onFinished(true);
}

// Example: title "Fix", body "# note\nMore  \n\n" gives "Fix\n\nMore\n": only lines starting with
// '#' in the first column are dropped, trailing whitespace is cut and one newline added. An empty
// title and body give "\n".
QByteArray CommitWorkflow::cleanMessage(const QString &title, const QString &body)
{
    QString message = title;
    if (!body.isEmpty())
        message += QStringLiteral("\n\n") + body;
    QString kept;
    for (const QString &line : message.split(QLatin1Char('\n'))) {
        if (!line.startsWith(QLatin1Char('#')))
            kept += line + QLatin1Char('\n');
    }
    int end = kept.size();
    while (end > 0 && kept.at(end - 1).isSpace())
        --end;
    kept.truncate(end);
    return kept.toUtf8() + '\n';
}

void CommitWorkflow::afterDiffModelRead(std::function<void(bool)> done)
{
    DiffModel *model = m_host->diffModel();
    // Only one hook exists at a time: with m_afterReadHook set or no diff model, the call returns
    // and `done` is never called.
    if (m_afterReadHook || !model)
        return;
    auto *hook = new QObject(this);
    m_afterReadHook = hook;
    connect(model, &DiffModel::readingDiffFinished, hook, [hook, done] {
        // The property makes `done` run once even if the signal fires again before deleteLater
        // removes the hook.
        if (!hook->property("fired").toBool()) {
            hook->setProperty("fired", true);
            hook->deleteLater();
            done(true);
        }
    });
}

void CommitWorkflow::handleAfterCommit()
{
    afterDiffModelRead([this](bool) {
        const QString path = m_host->repositoryPath();
        if (path.isEmpty())
            return;
        Git git(m_host->gitEnvironment(), QFile::encodeName(path));
        const Git::WorkflowType workflow = git.workFlow();
        // With no workflow configured, none of the after-commit steps run.
        if (workflow == Git::WorkflowNone)
            return;
        updateCommitBranchCheckBox(workflow, false);
        // m_selectAll runs only when it is set, and only with no merge or conflict under that
        // workflow.
        if (!git.mergeInProgress() && workflow == Git::WorkflowDoviraVaz && !git.haveConflict() && m_selectAll)
            m_selectAll();
        DiffModel *model = m_host->diffModel();
        if (model && model->rowCount() == 0) {
            // The last change is committed: publishing it is the next step.
            m_host->postActiveAction([this] {
                m_host->showView(WorkflowHost::ViewPush);
                return 1;
            });
        }
    });
}

// With `reset` the user's earlier choice is forgotten; without it a user choice wins and nothing
// changes. Example: feature-branch workflow on stable "main" ticks the box, on a feature branch
// clears it; an unknown workflow on a branch leaves the box as it is.
void CommitWorkflow::updateCommitBranchCheckBox(int workflow, bool reset)
{
    if (reset)
        m_branchUserChoice = false;
    else if (m_branchUserChoice)
        return;
    const QString path = m_host->repositoryPath();
    if (path.isEmpty())
        return;
    Git git(m_host->gitEnvironment(), QFile::encodeName(path));
    bool checked;
    if (!git.headIsValid()) {
        checked = false;
    } else if (!git.isHeadOnBranch()) {
        // A detached head outside a rebase is ticked, so the commit lands on a branch.
        checked = !Git::isRebasing(git.operationState());
    } else if (git.mergeInProgress()) {
        checked = false;
    } else if (workflow == Git::WorkflowFeatureBranch || workflow == Git::WorkflowGitFlow) {
        checked = git.isStableBranch(git.currentBranch());
    } else if (workflow == Git::WorkflowDoviraVaz) {
        checked = false;
    } else {
        return;
    }
    setCommitBranchCheckBoxStatus(checked);
}

// ---- identity and workflow --------------------------------------------------------

bool CommitWorkflow::userConfigured()
{
    Git git(m_host->gitEnvironment(), QFile::encodeName(m_host->repositoryPath()));
    return git.userConfigured();
}

void CommitWorkflow::loadSettingsConfig()
{
    Git git(m_host->gitEnvironment(), QFile::encodeName(m_host->repositoryPath()));
    QByteArray name;
    QByteArray email;
    // The null last argument means the level of the entry is not wanted here.
    git.configEntry("user.name", &name, nullptr);
    git.configEntry("user.email", &email, nullptr);
    m_authorName = QString::fromUtf8(name);
    m_authorEmail = QString::fromUtf8(email);
    emit authorNameChanged();
    emit authorEmailChanged();
}

void CommitWorkflow::configureUser(const QString &name, const QString &email)
{
    const QString path = m_host->repositoryPath();
    const QStringList keys{QStringLiteral("user.name"), QStringLiteral("user.email")};
    const QStringList shown{m_authorName, m_authorEmail};
    const QStringList wanted{name, email};
    bool wrote = false;
    for (int i = 0; i < keys.size(); ++i) {
        // Fields equal to what loadSettingsConfig last showed are skipped without running git.
        if (wanted.at(i) == shown.at(i))
            continue;
        // A repository's own identity is changed there; it must not replace the user's.
        Git git(m_host->gitEnvironment(), QFile::encodeName(path));
        bool repositoryLevel = false;
        QByteArray current;
        const bool set = git.configEntry(keys.at(i).toUtf8(), &current, &repositoryLevel);
        if (set && QString::fromUtf8(current) == wanted.at(i))
            continue;
        connect(&git, &Git::output, this, [this](const QString &text) { m_host->terminalOut(text); });
        // The repository's config is written only when the key is already set there and a
        // repository is open; otherwise setConfig is used.
        const bool ok = set && repositoryLevel && !path.isEmpty() ? git.setRepositoryConfig(keys.at(i), wanted.at(i))
                                                                   : git.setConfig(keys.at(i), wanted.at(i));
        if (!ok)
            m_host->messageBox(QStringLiteral("Error"), QStringLiteral("Failed to set %1: %2")
                                                            .arg(keys.at(i), QString::fromUtf8(git.lastError())));
        // Counted as written even on failure, so the reload shows the values actually in effect.
        wrote = true;
    }
    if (wrote) {
        m_host->terminalOutFinish();
        loadSettingsConfig();
    }
}

bool CommitWorkflow::writeWorkflow(int type)
{
    const QString path = m_host->repositoryPath();
    Git git(m_host->gitEnvironment(), QFile::encodeName(path));
    // With an empty path the Git write is never attempted and false is returned.
    if (path.isEmpty() || !git.writeWorkflow(type)) {
        qCritical("AppState::writeWorkflow(): failed to write workflow: %i to repository: %s", type,
                  qUtf8Printable(path));
        return false;
    }
    return true;
}
