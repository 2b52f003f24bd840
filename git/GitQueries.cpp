// Repository queries of Git: libgit2 lookups, configuration, operation state, file tests.

#include "git/GitPrivate.h"

#include "git/GitEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace gitinternal;

namespace gitinternal {

// Adds libgit2's last error class and text to the message; when the failing call left no error,
// class 0 and an empty text are printed.
void logGitError(const char *message, int code)
{
    const git_error *error = git_error_last();
    qCritical("%s, libgit error: %d/%d: %s", message, code, error ? error->klass : 0,
              error && error->message ? error->message : "");
}

// Returns the code of a failed iterator creation, otherwise 0, whether the walk reached the end,
// stopped because visit answered false, or ended on a read error.
int forEachConfigEntry(git_config *config, const std::function<bool(const git_config_entry *)> &visit)
{
    git_config_iterator *iterator = nullptr;
    const int rc = git_config_iterator_new(&iterator, config);
    if (rc < 0)
        return rc;
    // Frees the iterator on every return path, the early break included.
    ConfigIterator owned(iterator);
    git_config_entry *entry = nullptr;
    // Any non-zero answer ends the walk: the normal end of the entries and a read error alike.
    while (git_config_next(&entry, iterator) == 0) {
        if (!visit(entry))
            break;
    }
    return 0;
}

QByteArray oidToHex(const git_oid *oid)
{
    // Room for every hex digit of the id plus the terminating NUL that git_oid_tostr writes, so
    // the QByteArray holds exactly the full id.
    char hex[GIT_OID_HEXSZ + 1];
    git_oid_tostr(hex, sizeof hex, oid);
    return QByteArray(hex);
}

bool oidFromHex(const QByteArray &hex, git_oid *oid)
{
    // The length test comes first because git_oid_fromstrn also takes a shorter prefix and fills
    // the rest with zeros; an abbreviated id such as a 7-digit one is refused here instead.
    return hex.size() == GIT_OID_HEXSZ && git_oid_fromstrn(oid, hex.constData(), size_t(hex.size())) == 0;
}

} // namespace gitinternal

namespace {

// The commit a full reference name finally points at (through symbolic refs and tags).
// Answers the failing libgit2 code; `referenceFound` tells which step failed.
int commitOfReference(git_repository *repo, const QByteArray &fullRefName, Commit *commit, bool *referenceFound)
{
    *referenceFound = false;
    // git_reference_name_to_id follows symbolic references to a final id but does not expand short
    // names, so fullRefName must be complete, e.g. "refs/heads/main".
    git_oid oid;
    int rc = git_reference_name_to_id(&oid, repo, fullRefName.constData());
    // Failing here leaves referenceFound false; every later failure reports it true.
    if (rc < 0)
        return rc;
    *referenceFound = true;
    git_object *object = nullptr;
    rc = git_object_lookup(&object, repo, &oid, GIT_OBJECT_ANY);
    if (rc < 0)
        return rc;
    // The looked-up object is freed on return; only the peeled commit is handed out.
    Object owned(object);
    git_object *peeled = nullptr;
    // Peeling walks an annotated tag, or a chain of them, down to the commit; a tag on a tree or
    // blob fails here.
    rc = git_object_peel(&peeled, object, GIT_OBJECT_COMMIT);
    if (rc < 0)
        return rc;
    // The peeled object is a commit, so the cast holds; `commit` takes ownership and frees it.
    commit->reset(reinterpret_cast<git_commit *>(peeled));
    return 0;
}

// The commit a name designates, resolved the way git resolves a short name.
int commitIdOfName(git_repository *repo, const QByteArray &name, git_oid *out)
{
    git_reference *ref = nullptr;
    // Tries the name the way git does, e.g. "origin/main" as refs/remotes/origin/main.
    int rc = git_reference_dwim(&ref, repo, name.constData());
    if (rc < 0)
        return rc;
    Reference owned(ref);
    git_object *peeled = nullptr;
    rc = git_reference_peel(&peeled, ref, GIT_OBJECT_COMMIT);
    if (rc < 0)
        return rc;
    Object commit(peeled);
    // The id is copied out before `commit` frees the peeled object at return.
    git_oid_cpy(out, git_object_id(peeled));
    return 0;
}

// The path of the .git folder, or empty when libgit2 gives none; callers append names straight
// onto it (gitDir + "MERGE_HEAD"), relying on libgit2's trailing separator.
QByteArray gitDirectory(git_repository *repo)
{
    const char *path = git_repository_path(repo);
    return path ? QByteArray(path) : QByteArray();
}

// True only for a regular file (QFileInfo follows symbolic links); a folder of that name does not
// count.
bool fileExists(const QByteArray &gitDir, const char *name)
{
    return QFileInfo(QString::fromUtf8(gitDir + name)).isFile();
}

bool dirExists(const QByteArray &gitDir, const char *name)
{
    return QFileInfo(QString::fromUtf8(gitDir + name)).isDir();
}

// True for a present, non-empty value; "not found" is not worth a log line.
bool haveValue(git_config *config, const char *key)
{
    Buffer value;
    const int rc = git_config_get_string_buf(&value.buf, config, key);
    // A missing key is the common case and returns quietly; other errors are logged and also read
    // as no value.
    if (rc == GIT_ENOTFOUND)
        return false;
    if (rc < 0) {
        logGitError(QByteArray("Git::haveValue(): ") + key, rc);
        return false;
    }
    // A key set to an empty string counts as absent.
    return value.buf.size > 0;
}

} // namespace

// The configurations go before the repository they were opened against; each free accepts a null
// pointer, so a half-opened state is released as well.
Git::Private::~Private()
{
    git_config_free(workflowConfig);
    git_config_free(config);
    git_repository_free(repository);
}

// Opens the repository and its configuration on first use and keeps them in d; each query calls it
// first and gives its empty answer when it fails.
bool Git::libGitInitIfNeeded()
{
    if (m_path.isEmpty())
        return false;
    // Both present means an earlier call succeeded; the workflow configuration is then not tried
    // again, whether it was opened or not.
    if (d->repository && d->config)
        return true;

    int rc = git_repository_open(&d->repository, m_path.constData());
    if (rc < 0) {
        // Reset so the pair stays both-null and the next call tries the open again.
        d->repository = nullptr;
        logGitError("Git::libGitInitIfNeeded(): open repository", rc);
        return false;
    }
    rc = git_repository_config(&d->config, d->repository);
    if (rc < 0) {
        logGitError("Git::libGitInitIfNeeded(): get repository config", rc);
        d->config = nullptr;
        // The repository is closed again so a later call starts over from the open rather than
        // finding half a state.
        git_repository_free(d->repository);
        d->repository = nullptr;
        return false;
    }

    // The workflow configuration is an object of its own: the repository's shared
    // configuration must not see .gitworkflow, or git operations done through libgit2
    // would pick up its keys.
    git_config *workflow = nullptr;
    // Starts from the user's default levels; the repository's own files are added above them
    // below, so their keys override the user's settings.
    rc = git_config_open_default(&workflow);
    if (rc < 0) {
        logGitError("tryOpenWorkflowConfig(): get repository config", rc);
        // A missing workflow configuration does not fail the call: the repository is open, and
        // d->workflowConfig stays null.
        return true;
    }
    // Frees the new configuration on each early return below; release() at the end hands it to d.
    Config owned(workflow);
    const char *workdir = git_repository_workdir(d->repository);
    const char *gitdir = git_repository_path(d->repository);
    // libgit2 reports no working folder for a bare repository, which then gets no workflow
    // configuration.
    if (!workdir) {
        qCritical("tryOpenWorkflowConfig(): failed to find workdir");
        return true;
    }
    if (!gitdir) {
        qCritical("tryOpenWorkflowConfig(): failed to find gitdir");
        return true;
    }
    // .gitworkflow lies at the top of the working tree; workdir carries its trailing separator, so
    // the name is appended as is.
    const QByteArray workflowFile = QByteArray(workdir) + ".gitworkflow";
    // The final 1 forces the file in even if that level is already taken; the repository is passed
    // so conditional includes can be evaluated against it.
    rc = git_config_add_file_ondisk(workflow, workflowFile.constData(), GIT_CONFIG_LEVEL_LOCAL, d->repository, 1);
    // A not-found answer is not logged; the object is kept either way.
    if (rc < 0 && rc != GIT_ENOTFOUND)
        logGitError("openWorkflowConfig(): open workflow config", rc);
    const QByteArray localFile = QByteArray(gitdir) + "config";
    // .git/config enters at the app level, above the workflow file's local level, so a key set in
    // both is read from .git/config.
    rc = git_config_add_file_ondisk(workflow, localFile.constData(), GIT_CONFIG_LEVEL_APP, d->repository, 1);
    if (rc < 0 && rc != GIT_ENOTFOUND)
        logGitError("openWorkflowConfig(): open local config", rc);
    d->workflowConfig = owned.release();
    return true;
}

namespace {
// Opens the repository at exactly `path` (no search in parent folders) and closes it again:
// libgit2's answer.
int openExactly(const QByteArray &path)
{
    // NO_SEARCH makes libgit2 open the path itself and not walk up to a parent repository; the
    // handle is freed at once (null is accepted on failure) and only the code matters.
    git_repository *repo = nullptr;
    const int rc = git_repository_open_ext(&repo, path.constData(), GIT_REPOSITORY_OPEN_NO_SEARCH, nullptr);
    git_repository_free(repo);
    return rc;
}
}

// Opens afresh on each call, apart from the handle in d, so a repository created or removed since
// then is seen.
bool Git::repositoryExists()
{
    return !m_path.isEmpty() && openExactly(m_path) == 0;
}

// Whether the repository is refused because its owner differs from the current user.
bool Git::repositoryOwnedByAnotherUser()
{
    if (m_path.isEmpty())
        return false;
    const int rc = openExactly(m_path);
    // Any answer other than not-found decides at once: GIT_EOWNER is true, success and every other
    // error false.
    if (rc != GIT_ENOTFOUND)
        return rc == GIT_EOWNER;
#ifdef Q_OS_UNIX
    // libgit2 1.5 reports the refusal as a missing "safe.directory" setting (not found): the
    // owners of the repository's ".git" and of its folder tell.
    struct stat gitEntry = {};
    struct stat folder = {};
    // A path with no .git entry, or one that is gone, cannot be stat'ed and counts as not owned by
    // another user.
    if (::stat((m_path + "/.git").constData(), &gitEntry) != 0 || ::stat(m_path.constData(), &folder) != 0)
        return false;
    // Compared with the effective user id; either of the two having another owner is enough.
    return gitEntry.st_uid != ::geteuid() || folder.st_uid != ::geteuid();
#else
    return false;
#endif
}

// The three names below differ only in how a failed lookup is logged; the result is the full
// reference name or empty.
QByteArray Git::refResolveDWIM(const QByteArray &name)
{
    return fullNameOf(name, "Git::refResolveDWIM(): failed to find ref");
}

QByteArray Git::dwimFullName(const QByteArray &name)
{
    return fullNameOf(name, QStringLiteral("Git:dwimFullName(): failed to find: '%1' aborting")
                                .arg(QString::fromUtf8(name))
                                .toUtf8());
}

QByteArray Git::existingFullName(const QByteArray &name)
{
    return fullNameOf(name, QByteArray());
}

// Applies git's short-name rules, e.g. "main" gives "refs/heads/main" unless a tag "main" exists,
// which those rules try first.
QByteArray Git::fullNameOf(const QByteArray &name, const QByteArray &failure)
{
    if (!libGitInitIfNeeded())
        return QByteArray();
    git_reference *ref = nullptr;
    const int rc = git_reference_dwim(&ref, d->repository, name.constData());
    if (rc < 0) {
        // With no failure text (existingFullName) a name that simply does not exist is silent
        // while other errors are still logged under a default text; with a text every failure is
        // logged.
        if (!failure.isEmpty() || rc != GIT_ENOTFOUND)
            logGitError(failure.isEmpty() ? QByteArray("Git::existingFullName(): failed to read ref") : failure, rc);
        return QByteArray();
    }
    Reference owned(ref);
    // Copied before the reference is freed on return.
    return QByteArray(git_reference_name(ref));
}

QByteArray Git::ref2Oid(const QByteArray &name, bool abbreviate)
{
    if (!libGitInitIfNeeded())
        return QByteArray();
    git_reference *ref = nullptr;
    int rc = git_reference_dwim(&ref, d->repository, name.constData());
    if (rc < 0) {
        logGitError("Git::ref2Oid(): failed to find ref", rc);
        return QByteArray();
    }
    Reference owned(ref);
    git_reference *direct = nullptr;
    // Follows a chain of symbolic references (HEAD to refs/heads/main) to the direct one; the
    // target is not peeled, so for an annotated tag this is the tag object's id, not its commit's.
    rc = git_reference_resolve(&direct, ref);
    if (rc < 0) {
        logGitError("Git::ref2Oid(): failed to resolve ref", rc);
        return QByteArray();
    }
    Reference ownedDirect(direct);
    const git_oid *oid = git_reference_target(direct);
    if (!oid) {
        // No libgit2 call failed here, so the generic GIT_ERROR code is logged with it.
        logGitError("Git::ref2Oid(): failed to find ref oid", GIT_ERROR);
        return QByteArray();
    }
    if (!abbreviate)
        return oidToHex(oid);

    // Abbreviating needs the object itself, looked up by the id just found.
    git_object *object = nullptr;
    rc = git_object_lookup(&object, d->repository, oid, GIT_OBJECT_ANY);
    if (rc < 0) {
        logGitError("abbrevOid(): failed to lookup object", rc);
        return QByteArray();
    }
    Object ownedObject(object);
    Buffer shortId;
    // libgit2 picks the shortest prefix that is unique among the repository's objects, no shorter
    // than its configured minimum.
    rc = git_object_short_id(&shortId.buf, object);
    if (rc < 0) {
        logGitError("abbrevOid(): failed to abbreviate object", rc);
        return QByteArray();
    }
    return shortId.bytes();
}

// Maps an annotated tag object's id to the id of the object it finally tags.
QByteArray Git::resolveTag(const QByteArray &tagObjectId)
{
    if (!libGitInitIfNeeded())
        return QByteArray();
    git_oid oid;
    git_tag *tag = nullptr;
    // Only a full hex id is looked up; anything else fails as GIT_EINVALID without touching the
    // object database.
    int rc = oidFromHex(tagObjectId, &oid) ? git_tag_lookup(&tag, d->repository, &oid) : GIT_EINVALID;
    if (rc < 0) {
        logGitError("Git::resolveTag(): failed to lookup tag", rc);
        return QByteArray();
    }
    Tag owned(tag);
    git_object *target = nullptr;
    // Follows tags of tags until a non-tag object, which may be a commit, tree or blob.
    rc = git_tag_peel(&target, tag);
    if (rc < 0) {
        logGitError("Git::resolveTag(): failed to peel tag", rc);
        return QByteArray();
    }
    Object ownedTarget(target);
    return oidToHex(git_object_id(target));
}

// Checks that the reference leads to a commit and, when message is given, copies its message; a
// null message only tests.
bool Git::readCommitMessage(const QByteArray &fullRefName, QByteArray *message)
{
    if (!libGitInitIfNeeded())
        return false;
    Commit commit;
    bool found = false;
    const int rc = commitOfReference(d->repository, fullRefName, &commit, &found);
    if (rc < 0) {
        logGitError("Git::readCommitMessage(): failed to lookup reference", rc);
        return false;
    }
    if (message)
        *message = QByteArray(git_commit_message_raw(commit.get()));
    return true;
}

QDateTime Git::commitDateTime(const QByteArray &fullRefName)
{
    if (!libGitInitIfNeeded())
        return QDateTime();
    Commit commit;
    bool found = false;
    const int rc = commitOfReference(d->repository, fullRefName, &commit, &found);
    if (rc < 0) {
        // found tells which step failed, so the log says whether the reference or its commit was
        // missing.
        logGitError(found ? "Git::commitDateTime(): failed to lookup commit"
                          : "Git::commitDateTime(): failed to lookup reference",
                    rc);
        return QDateTime();
    }
    // The committer time in seconds since the epoch; the commit's time zone offset is dropped.
    return QDateTime::fromSecsSinceEpoch(qint64(git_commit_time(commit.get())));
}

bool Git::commitIsMerge(const QByteArray &fullRefName)
{
    if (!libGitInitIfNeeded())
        return false;
    Commit commit;
    bool found = false;
    const int rc = commitOfReference(d->repository, fullRefName, &commit, &found);
    if (rc < 0) {
        logGitError(found ? "Git::commitIsMerge(): failed to lookup commit"
                          : "Git::commitIsMerge(): failed to lookup reference",
                    rc);
        return false;
    }
    // Two or more parents, so an octopus merge counts too; a root commit has none.
    return git_commit_parentcount(commit.get()) > 1;
}

QDateTime Git::repositoryDateTime()
{
    if (!libGitInitIfNeeded())
        return QDateTime();
    return latestBranchTime(d->repository);
}

// Newest commit time over all local and remote-tracking branches, or an invalid QDateTime when
// none peels to a commit, as in a repository without commits.
QDateTime Git::latestBranchTime(git_repository *repository)
{
    git_branch_iterator *iterator = nullptr;
    int rc = git_branch_iterator_new(&iterator, repository, GIT_BRANCH_ALL);
    if (rc < 0) {
        logGitError("Git::latestBranchTime(): failed to read branches", rc);
        return QDateTime();
    }
    BranchIterator owned(iterator);
    // Stays -1 until some branch yields a commit time.
    qint64 latest = -1;
    git_reference *ref = nullptr;
    git_branch_t type;
    // The walk ends at the last branch or at the first error, which is not reported.
    while (git_branch_next(&ref, &type, iterator) == 0) {
        // Each branch reference is freed at the end of its turn.
        Reference ownedRef(ref);
        git_object *commit = nullptr;
        // Symbolic ones (origin/HEAD) repeat a branch that is listed anyway.
        if (git_reference_type(ref) == GIT_REFERENCE_DIRECT && git_reference_peel(&commit, ref, GIT_OBJECT_COMMIT) == 0) {
            latest = qMax(latest, qint64(git_commit_time(reinterpret_cast<git_commit *>(commit))));
            // The peeled commit is freed by hand, as no smart pointer holds it.
            git_object_free(commit);
        }
    }
    return latest < 0 ? QDateTime() : QDateTime::fromSecsSinceEpoch(latest);
}

// True when the commit newerRef names has olderRef's commit among its ancestors, i.e. moving
// olderRef to newerRef is a fast-forward.
bool Git::isFastForward(const QByteArray &newerRef, const QByteArray &olderRef)
{
    if (!libGitInitIfNeeded())
        return false;
    git_oid newer;
    git_oid older;
    int rc = commitIdOfName(d->repository, newerRef, &newer);
    if (rc < 0) {
        logGitError("Git::isFastForward(): failed to get newer", rc);
        return false;
    }
    rc = commitIdOfName(d->repository, olderRef, &older);
    if (rc < 0) {
        logGitError("Git::isFastForward(): failed to get older", rc);
        return false;
    }
    // libgit2 does not count a commit as its own descendant, so two names for one commit answer
    // false; an error (negative) is false too.
    return git_graph_descendant_of(d->repository, &newer, &older) == 1;
}

// As isFastForward but with full hex ids; the caller chooses the answer for equal ids, e.g. newer
// equal to older with equalIsFastForward true gives true without a graph walk.
bool Git::isFastForwardSHA1(const QByteArray &newerId, const QByteArray &olderId, bool equalIsFastForward)
{
    if (!libGitInitIfNeeded())
        return false;
    git_oid newer;
    git_oid older;
    if (!oidFromHex(newerId, &newer)) {
        logGitError("Git::isFastForwardSHA1(): failed to get newer", GIT_EINVALID);
        return false;
    }
    if (!oidFromHex(olderId, &older)) {
        logGitError("Git::isFastForwardSHA1(): failed to get older", GIT_EINVALID);
        return false;
    }
    if (git_oid_equal(&newer, &older))
        return equalIsFastForward;
    return git_graph_descendant_of(d->repository, &newer, &older) == 1;
}

// Both must be full reference names, with no short-name expansion; the ids they lead to are
// compared unpeeled, so an annotated tag and the commit it tags differ.
bool Git::pointsToSameCommit(const QByteArray &refA, const QByteArray &refB)
{
    if (!libGitInitIfNeeded())
        return false;
    git_oid a;
    git_oid b;
    int rc = git_reference_name_to_id(&a, d->repository, refA.constData());
    if (rc < 0) {
        logGitError("Git::isFastForward(): failed to get newer", rc);
        return false;
    }
    rc = git_reference_name_to_id(&b, d->repository, refB.constData());
    if (rc < 0) {
        logGitError("Git::isFastForward(): failed to get older", rc);
        return false;
    }
    return git_oid_equal(&a, &b);
}

// False for an unborn branch: before its first commit HEAD names a branch that does not exist yet,
// and resolving fails.
bool Git::headIsValid()
{
    if (!libGitInitIfNeeded())
        return false;
    git_reference *head = nullptr;
    if (git_reference_lookup(&head, d->repository, "HEAD") < 0)
        return false;
    Reference owned(head);
    git_reference *direct = nullptr;
    if (git_reference_resolve(&direct, head) < 0)
        return false;
    Reference ownedDirect(direct);
    return git_reference_type(direct) == GIT_REFERENCE_DIRECT;
}

bool Git::isLocalBranch(const QByteArray &name)
{
    return referenceIs(name, git_reference_is_branch);
}

bool Git::isRemoteBranch(const QByteArray &name)
{
    return referenceIs(name, git_reference_is_remote);
}

// Expands the name git's way, then applies the test to the reference found; a name that matches
// nothing is false.
bool Git::referenceIs(const QByteArray &name, int (*test)(const git_reference *))
{
    if (!libGitInitIfNeeded())
        return false;
    git_reference *ref = nullptr;
    if (git_reference_dwim(&ref, d->repository, name.constData()) < 0)
        return false;
    Reference owned(ref);
    return test(ref) == 1;
}

// The current branch's short name; empty when HEAD is detached or missing, and the full target
// when HEAD points outside refs/heads.
QByteArray Git::headBranch()
{
    if (!libGitInitIfNeeded())
        return QByteArray();
    git_reference *head = nullptr;
    if (git_reference_lookup(&head, d->repository, "HEAD") < 0)
        return QByteArray();
    Reference owned(head);
    if (git_reference_type(head) != GIT_REFERENCE_SYMBOLIC)
        return QByteArray();
    const QByteArray target = git_reference_symbolic_target(head);
    if (!target.startsWith("refs/heads/"))
        return target;
    // 11 is the length of "refs/heads/", so "refs/heads/feature/x" gives "feature/x".
    const QByteArray name = target.mid(11);
    // git's short form stays unambiguous: a tag or a top reference of the same name wins "x".
    for (const QByteArray &other : {QByteArray("refs/tags/") + name, QByteArray("refs/") + name}) {
        git_reference *clash = nullptr;
        if (git_reference_lookup(&clash, d->repository, other.constData()) == 0) {
            git_reference_free(clash);
            // With a tag "x" beside branch "x" the answer is "heads/x", which git's short-name
            // rules resolve back to the branch through "refs/heads/x".
            return QByteArray("heads/") + name;
        }
    }
    return name;
}

// Only tells whether HEAD is symbolic onto refs/heads; an unborn branch counts too, as HEAD is not
// resolved.
bool Git::isHeadOnBranch()
{
    if (!libGitInitIfNeeded())
        return false;
    git_reference *head = nullptr;
    if (git_reference_lookup(&head, d->repository, "HEAD") < 0)
        return false;
    Reference owned(head);
    if (git_reference_type(head) != GIT_REFERENCE_SYMBOLIC)
        return false;
    const char *target = git_reference_symbolic_target(head);
    return target && QByteArray(target).startsWith("refs/heads/");
}

bool Git::haveStash()
{
    if (!libGitInitIfNeeded())
        return false;
    bool found = false;
    // The callback sets the flag and stops the walk at the first entry; the walk's return code is
    // not needed.
    git_stash_foreach(
        d->repository,
        [](size_t, const char *, const git_oid *, void *payload) {
            *static_cast<bool *>(payload) = true;
            return 1; // the first entry is enough
        },
        &found);
    return found;
}

// 1 when the path is in HEAD's tree, 0 when it is not or HEAD has no tree yet (no commits), -1
// when the repository cannot be opened.
int Git::fileInHead(const QByteArray &relativePath)
{
    if (!libGitInitIfNeeded())
        return -1;
    git_object *object = nullptr;
    // "HEAD^{tree}" peels HEAD through its commit to the root tree.
    if (git_revparse_single(&object, d->repository, "HEAD^{tree}") < 0)
        return 0;
    Object owned(object);
    git_tree_entry *entry = nullptr;
    // The path is slash-separated and relative to the tree's root; a folder is found as well as a
    // file.
    if (git_tree_entry_bypath(&entry, reinterpret_cast<git_tree *>(object), relativePath.constData()) < 0)
        return 0;
    TreeEntry ownedEntry(entry);
    return 1;
}

// Names of remotes that have a url in the configuration; a remote without one is not listed, and a
// set keeps one name for several urls.
QSet<QByteArray> Git::remoteNames()
{
    QSet<QByteArray> names;
    if (!libGitInitIfNeeded())
        return names;
    forEachConfigEntry(d->config, [&names](const git_config_entry *entry) {
        const QByteArray name(entry->name);
        // e.g. "remote.origin.url" passes and splits into three parts, giving "origin".
        if (!name.startsWith("remote.") || !name.endsWith(".url"))
            return true;
        const QList<QByteArray> parts = name.split('.');
        // A remote name that itself contains a dot ("remote.my.host.url") splits into four parts
        // and is left out.
        if (parts.size() == 3)
            names.insert(parts.at(1));
        return true;
    });
    return names;
}

// Maps a remote's branch name to its local tracking reference through the first fetch refspec of
// that remote.
bool Git::localRemoteBranch(const QByteArray &remoteName, const QByteArray &remoteRefName, QByteArray *out)
{
    if (!libGitInitIfNeeded())
        return false;
    // The remote's refspecs are read from the configuration directly: a libgit2 remote
    // lookup also scans for url.*.insteadOf rules with a regular expression that leaks
    // memory on every configuration entry, and the stable-branch rule calls this a lot.
    const QByteArray prefix = "remote." + remoteName + '.';
    QByteArray firstFetch;
    bool haveFetch = false;
    git_config_iterator *iterator = nullptr;
    // Iterates every value of the multivar remote.<name>.fetch; only the first is used.
    int rc = git_config_multivar_iterator_new(&iterator, d->config, (prefix + "fetch").constData(), nullptr);
    if (rc == 0) {
        ConfigIterator owned(iterator);
        git_config_entry *entry = nullptr;
        if (git_config_next(&entry, iterator) == 0) {
            // A key written without "=" has no value and is read as an empty refspec.
            firstFetch = QByteArray(entry->value ? entry->value : "");
            haveFetch = true;
        }
    }
    // The url lookup tells an unknown remote, logged with libgit2's error, from a known one that
    // has no fetch refspec.
    if (!haveFetch) {
        Buffer url;
        rc = git_config_get_string_buf(&url.buf, d->config, (prefix + "url").constData());
        if (rc < 0) {
            logGitError("Git::localRemoteBranch(): remote lookup", rc);
            return false;
        }
        qCritical("Git::localRemoteBranch(): failed to find refspec for remote branch.");
        return false;
    }
    git_refspec *parsed = nullptr;
    rc = git_refspec_parse(&parsed, firstFetch.constData(), 1);
    if (rc < 0) {
        logGitError("Git::localRemoteBranch(): transform refspec", rc);
        return false;
    }
    const Refspec refspec(parsed);
    Buffer local;
    rc = git_refspec_transform(&local.buf, refspec.get(), remoteRefName.constData());
    if (rc < 0) {
        logGitError("Git::localRemoteBranch(): transform refspec", rc);
        return false;
    }
    if (out)
        *out = local.bytes();
    return true;
}

// Reads branch.<name>.remote and branch.<name>.merge; both must exist, else the failure is logged
// and false returned.
bool Git::trackingBranch(const QByteArray &branchName, QByteArray *remote, QByteArray *merge)
{
    if (!libGitInitIfNeeded())
        return false;
    QByteArray shortName = branchName;
    // Takes the branch as "main" or "refs/heads/main"; the keys use the short form.
    if (shortName.startsWith("refs/heads/"))
        shortName.remove(0, int(qstrlen("refs/heads/")));
    const QByteArray remoteKey = "branch." + shortName + ".remote";
    const QByteArray mergeKey = "branch." + shortName + ".merge";

    Buffer value;
    int rc = git_config_get_string_buf(&value.buf, d->config, remoteKey.constData());
    if (rc < 0) {
        logGitError("Git::trackingBranch(): get branch remote", rc);
        return false;
    }
    // remote is written before merge is read, so it may be set even when the call then answers
    // false.
    if (remote)
        *remote = value.bytes();
    Buffer mergeValue;
    rc = git_config_get_string_buf(&mergeValue.buf, d->config, mergeKey.constData());
    if (rc < 0) {
        logGitError("get branch merge", rc);
        return false;
    }
    if (merge)
        *merge = mergeValue.bytes();
    return true;
}

// Chains the two lookups, e.g. main gives origin and refs/heads/main, which become
// refs/remotes/origin/main; empty when either step fails.
QByteArray Git::remoteTrackingBranch(const QByteArray &branchName)
{
    QByteArray remote;
    QByteArray merge;
    if (!trackingBranch(branchName, &remote, &merge))
        return QByteArray();
    QByteArray local;
    if (!localRemoteBranch(remote, merge, &local))
        return QByteArray();
    return local;
}

// Reads a string value through the levels of the repository configuration; a missing key is false
// without a log line, and value is left as it was on any failure.
bool Git::getConfig(const QByteArray &key, QByteArray *value)
{
    if (!libGitInitIfNeeded())
        return false;
    Buffer buffer;
    const int rc = git_config_get_string_buf(&buffer.buf, d->config, key.constData());
    if (rc == GIT_ENOTFOUND)
        return false;
    if (rc < 0) {
        logGitError("Git::getConfig(): failed to read config", rc);
        return false;
    }
    if (value)
        *value = buffer.bytes();
    return true;
}

bool Git::getConfigBool(const QByteArray &key, bool *out)
{
    QByteArray value;
    if (!getConfig(key, &value))
        return false;
    int parsed = 0;
    // Accepts git's boolean spellings, such as "true", "yes", "on" and "1" with their opposites;
    // anything else is logged and false.
    const int rc = git_config_parse_bool(&parsed, value.constData());
    if (rc < 0) {
        logGitError(QStringLiteral("Git::getConfigBool(): failed to parse bool for '%1': %2")
                        .arg(QString::fromUtf8(key), QString::fromUtf8(value))
                        .toUtf8(),
                    rc);
        return false;
    }
    if (out)
        *out = parsed != 0;
    return true;
}

bool Git::userNameAndEmail(QByteArray *name, QByteArray *email)
{
    // Short-circuits: the email is not read when the name is missing, and name may be filled even
    // when the answer is false.
    return getConfig("user.name", name) && getConfig("user.email", email);
}

// With no repository path the user's default configuration is opened once into d->config; with
// one, the repository's configuration is used. Empty values count as missing.
bool Git::userConfigured()
{
    if (m_path.isEmpty()) {
        if (!d->config) {
            const int rc = git_config_open_default(&d->config);
            if (rc < 0) {
                d->config = nullptr;
                logGitError("Git::userConfigured(): open default", rc);
                return false;
            }
        }
    } else if (!libGitInitIfNeeded()) {
        return false;
    }
    return haveValue(d->config, "user.name") && haveValue(d->config, "user.email");
}

// The operation in progress, judged from what git leaves in the .git folder; the tests run in a
// fixed order and the first match wins, e.g. a rebase-merge folder answers rebase even if
// MERGE_HEAD exists too.
int Git::operationState()
{
    if (!libGitInitIfNeeded()) {
        qCritical("Git::operationActive(): failed to init libgit");
        return OperationNone;
    }
    const QByteArray gitDir = gitDirectory(d->repository);
    if (gitDir.isEmpty()) {
        qCritical("Git::rebaseActive(): failed to find gitdir");
        return OperationNone;
    }
    if (dirExists(gitDir, "rebase-merge"))
        return OperationRebase;
    // rebase-apply serves both rebasing and mailbox applying; marker files tell which, and with
    // neither the state stays ambiguous.
    if (dirExists(gitDir, "rebase-apply")) {
        if (fileExists(gitDir, "rebase-apply/rebasing"))
            return OperationRebase;
        if (fileExists(gitDir, "rebase-apply/applying"))
            return OperationApplyMailbox;
        return OperationApplyMailboxOrRebase;
    }
    if (fileExists(gitDir, "MERGE_HEAD"))
        return OperationMerge;
    if (fileExists(gitDir, "CHERRY_PICK_HEAD"))
        return OperationCherryPick;
    if (fileExists(gitDir, "REVERT_HEAD"))
        return OperationRevert;
    if (dirExists(gitDir, "sequencer")) {
        // A multi-commit pick or revert stays in progress after its conflicting commit
        // was committed, when CHERRY_PICK_HEAD is already gone.
        QFile todo(QString::fromUtf8(gitDir + "sequencer/todo"));
        if (todo.open(QIODevice::ReadOnly)) {
            const QByteArray first = todo.readLine();
            if (first.startsWith("p ") || first.startsWith("pick "))
                return OperationCherryPick;
            if (first.startsWith("revert "))
                return OperationRevert;
        }
    }
    if (fileExists(gitDir, "BISECT_LOG"))
        return OperationBisect;
    return OperationNone;
}

// Any value without a text of its own, OperationNone included, reads "doing nothing".
QString Git::operationStateText(int state)
{
    switch (state) {
    case OperationRebase: return QStringLiteral("rebasing");
    case OperationApplyMailbox: return QStringLiteral("applying a mailbox");
    case OperationApplyMailboxOrRebase: return QStringLiteral("applying a mailbox or rebasing");
    case OperationBisect: return QStringLiteral("bisecting");
    case OperationMerge: return QStringLiteral("merging");
    case OperationCherryPick: return QStringLiteral("cherry-picking");
    case OperationRevert: return QStringLiteral("reverting");
    default: return QStringLiteral("doing nothing");
    }
}

bool Git::isRebasing(int state)
{
    // The ambiguous apply-or-rebase state counts as rebasing; a plain mailbox apply does not.
    return state == OperationRebase || state == OperationApplyMailboxOrRebase;
}

bool Git::mergeInProgress()
{
    if (!libGitInitIfNeeded())
        return false;
    // Tests MERGE_HEAD alone, without the earlier tests operationState makes.
    return fileExists(gitDirectory(d->repository), "MERGE_HEAD");
}

QByteArray Git::readMergeMessage()
{
    if (!libGitInitIfNeeded())
        return QByteArray();
    // The prepared merge message as stored, or empty when there is none or it cannot be opened.
    QFile file(QString::fromUtf8(gitDirectory(d->repository) + "MERGE_MSG"));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

bool Git::haveConflict()
{
    if (!libGitInitIfNeeded())
        return false;
    git_index *index = nullptr;
    const int rc = git_repository_index(&index, d->repository);
    if (rc < 0) {
        logGitError("Git::haveConflict(): failed to get index", rc);
        return false;
    }
    Index owned(index);
    // With force 0 the index is reread only when its file on disk has changed.
    git_index_read(index, 0); // git may have changed it since we opened the repository
    return git_index_has_conflicts(index) == 1;
}

// Counts the conflicting paths and, when paths is given, collects them; 0 on failure as well as
// when nothing conflicts.
int Git::filenamesWithConflict(QSet<QByteArray> *paths)
{
    if (!libGitInitIfNeeded())
        return 0;
    git_index *index = nullptr;
    int rc = git_repository_index(&index, d->repository);
    if (rc < 0) {
        logGitError("Git::filenamesWithConflict(): failed to get index", rc);
        return 0;
    }
    Index owned(index);
    git_index_read(index, 0);
    git_index_conflict_iterator *iterator = nullptr;
    rc = git_index_conflict_iterator_new(&iterator, index);
    if (rc < 0) {
        logGitError("Git::filenamesWithConflict(): failed to get index", rc);
        return 0;
    }
    ConflictIterator ownedIterator(iterator);
    int count = 0;
    const git_index_entry *ancestor = nullptr;
    const git_index_entry *ours = nullptr;
    const git_index_entry *theirs = nullptr;
    // Each step gives one path with up to three stages; a missing stage is null.
    while (git_index_conflict_next(&ancestor, &ours, &theirs, iterator) == 0) {
        ++count;
        // A side that deleted the file has no entry, so the path comes from whichever stage is
        // present: ours, then theirs, then the common ancestor.
        const git_index_entry *entry = ours ? ours : theirs ? theirs : ancestor;
        if (paths && entry)
            paths->insert(QByteArray(entry->path));
    }
    return count;
}

// An exact match on the repository-relative path as the index stores it, slash-separated.
bool Git::pathHasConflict(const QByteArray &path)
{
    QSet<QByteArray> paths;
    filenamesWithConflict(&paths);
    return paths.contains(path);
}

// Judges a working-tree file from its first bytes with libgit2's binary test; a file that cannot
// be opened or read is logged and counts as text.
bool Git::isBinary(const QByteArray &relativePath)
{
    if (!libGitInitIfNeeded())
        return false;
    QFile file(QString::fromUtf8(m_path + '/' + relativePath));
    if (!file.open(QIODevice::ReadOnly)) {
        qCritical("Git::isBinary(%s) failed to open file.", relativePath.constData());
        return false;
    }
    // git decides from the start of a file as well; reading all of a huge file would stall.
    constexpr qint64 kProbeSize = 8000;
    QByteArray head(int(kProbeSize), Qt::Uninitialized);
    const qint64 got = file.read(head.data(), kProbeSize);
    if (got < 0) {
        qCritical("Git::isBinary(%s) failed to read file.", relativePath.constData());
        return false;
    }
    // Only the `got` bytes read are tested, so a file shorter than the probe is judged on what it
    // has.
    return git_blob_data_is_binary(head.constData(), size_t(got)) == 1;
}

// Binary files are never scanned; a text file is read line by line until the first line that
// starts with a marker.
bool Git::haveConflictMarker(const QByteArray &relativePath)
{
    if (!libGitInitIfNeeded())
        return false;
    if (isBinary(relativePath))
        return false;
    QFile file(QString::fromUtf8(m_path + '/' + relativePath));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qCritical("Git::haveConflictMarker(%s) failed to open file.", relativePath.constData());
        return false;
    }
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        // Seven characters at the start of a line suffice, so a line of seven or more '=' counts
        // as a marker too.
        if (line.startsWith("<<<<<<<") || line.startsWith("=======") || line.startsWith(">>>>>>>"))
            return true;
    }
    return false;
}

// Undoes git's quoting of a path; out is written only on success, and each failure is logged with
// the input.
bool Git::unquote(const QByteArray &in, QByteArray *out)
{
    // git's C-style quoting of unusual paths: "..." with \a \b \t \n \v \f \r \" \\ and \ooo.
    auto fail = [&in]() {
        qCritical("%s", qPrintable(QStringLiteral("Git::unquote(): failed to unquote: %1").arg(QString::fromUtf8(in))));
        return false;
    };
    // The value must at least hold both quotes; a bare pair of quotes gives an empty path.
    if (in.size() < 2 || in.front() != '"' || in.back() != '"')
        return fail();
    QByteArray result;
    result.reserve(in.size());
    // end is the index of the closing quote, so the loop sees only what lies between.
    const int end = in.size() - 1;
    for (int i = 1; i < end; ++i) {
        char c = in.at(i);
        if (c != '\\') {
            result += c;
            continue;
        }
        // A backslash right before the closing quote has nothing to escape.
        if (++i >= end)
            return fail();
        c = in.at(i);
        switch (c) {
        case 'a': result += '\a'; break;
        case 'b': result += '\b'; break;
        case 't': result += '\t'; break;
        case 'n': result += '\n'; break;
        case 'v': result += '\v'; break;
        case 'f': result += '\f'; break;
        case 'r': result += '\r'; break;
        case '"':
        case '\\': result += c; break;
        // Octal escapes start with 0 to 3, so three digits reach at most 0377, that is 255, and
        // fit one byte.
        case '0':
        case '1':
        case '2':
        case '3': {
            // All three digits must lie before the closing quote: i, i+1 and i+2 below end.
            if (i + 2 >= end)
                return fail();
            int value = 0;
            for (int k = 0; k < 3; ++k) {
                const char digit = in.at(i + k);
                if (digit < '0' || digit > '7')
                    return fail();
                // e.g. the digits 3, 0, 3 give (3*8 + 0)*8 + 3 = 195.
                value = value * 8 + (digit - '0');
            }
            result += char(value);
            // Leaves i on the last digit; the loop's ++i moves past it.
            i += 2;
            break;
        }
        // Any other escaped character, such as x, is refused.
        default: return fail();
        }
    }
    if (out)
        *out = result;
    return true;
}
