// Branch analysis of Git: branch maps, open and merged branches, containment in stable
// remote branches and the fork points of a branch. Revision walks over sets of ids.

#include "git/GitPrivate.h"

#include <QHash>

using namespace gitinternal;

namespace {

using RevWalk = std::unique_ptr<git_revwalk, Deleter<git_revwalk, git_revwalk_free>>;

// The libgit2 result goes to `rc` and a null walk comes back when it is negative, so callers test
// the pointer and log `rc`.
RevWalk newWalk(git_repository *repo, int *rc)
{
    git_revwalk *walk = nullptr;
    *rc = git_revwalk_new(&walk, repo);
    return RevWalk(*rc < 0 ? nullptr : walk);
}

// The GIT_OID_RAWSZ raw bytes of an id, used as a hash key so walked commits are compared without
// hex conversion.
QByteArray rawId(const git_oid *oid)
{
    return QByteArray(reinterpret_cast<const char *>(oid->id), GIT_OID_RAWSZ);
}

// Pushes the commit a short name designates, resolved as git resolves short names.
int pushDwim(git_repository *repo, git_revwalk *walk, const QByteArray &name)
{
    git_reference *ref = nullptr;
    // A name that does not resolve is logged and its libgit2 code returned; the walk is left
    // unchanged.
    int rc = git_reference_dwim(&ref, repo, name.constData());
    if (rc < 0) {
        logGitError("revwalk_push_dwim(): failed to find ref", rc);
        return rc;
    }
    Reference owned(ref);
    git_reference *direct = nullptr;
    // Symbolic references are followed to the direct one so that a target id exists; the owning
    // wrappers free both references on every return path.
    rc = git_reference_resolve(&direct, ref);
    if (rc < 0) {
        logGitError("revwalk_push_dwim(): failed to resolve ref", rc);
        return rc;
    }
    Reference ownedDirect(direct);
    const git_oid *target = git_reference_target(direct);
    if (!target) {
        logGitError("revwalk_push_dwim(): failed to find ref oid", GIT_ERROR);
        return GIT_ERROR;
    }
    rc = git_revwalk_push(walk, target);
    if (rc < 0)
        logGitError("revwalk_push_dwim(): failed to push_ref", rc);
    return rc;
}

// Pushes the commit any revision text names (a branch, HEAD, an id).
int pushRevision(git_repository *repo, git_revwalk *walk, const QByteArray &revision)
{
    git_object *object = nullptr;
    // Unlike pushDwim, any revision expression is accepted and peeled to its commit (an annotated
    // tag included); failures return the code without logging, leaving that to the caller.
    int rc = git_revparse_single(&object, repo, revision.constData());
    if (rc < 0)
        return rc;
    Object owned(object);
    git_object *commit = nullptr;
    rc = git_object_peel(&commit, object, GIT_OBJECT_COMMIT);
    if (rc < 0)
        return rc;
    Object ownedCommit(commit);
    return git_revwalk_push(walk, git_object_id(commit));
}

} // namespace

// Only these two prefixes are stripped: refs/tags/v1 comes back unchanged, and
// refs/remotes/origin/x keeps its remote as origin/x.
QByteArray Git::shortBranchName(const QByteArray &fullName)
{
    for (const char *prefix : {"refs/heads/", "refs/remotes/"}) {
        if (fullName.startsWith(prefix))
            return fullName.mid(int(qstrlen(prefix)));
    }
    return fullName;
}

void Git::cancelOpenBranch()
{
    m_cancelOpenBranch = true;
}

void Git::cancelMergedBranch()
{
    m_cancelMergedBranch = true;
}

// The cancel flags are set too, so loops that check only their own cancel flag stop as well;
// openBranches() and mergedBranches() copy m_abortAnalysis into their cancel flag on entry, so an
// abort sent before they start still holds.
void Git::abortAnalysis()
{
    m_abortAnalysis = true;
    m_cancelOpenBranch = true;
    m_cancelMergedBranch = true;
}

// Appends branches to the lists of their hex tip id, so the caller passes an empty map. Branches
// on `excludeId` are left out and every kept branch gets it as base. False on an init or iteration
// failure; true also when cancelled part-way, with what was gathered so far.
bool Git::buildBranchMap(BranchMap *map, const QByteArray &excludeId, BranchType type)
{
    if (!libGitInitIfNeeded())
        return false;
    // BranchRemote and any other value map to GIT_BRANCH_REMOTE.
    const git_branch_t listed = type == BranchLocal ? GIT_BRANCH_LOCAL
                              : type == BranchAll   ? GIT_BRANCH_ALL
                                                    : GIT_BRANCH_REMOTE;
    git_branch_iterator *iterator = nullptr;
    int rc = git_branch_iterator_new(&iterator, d->repository, listed);
    if (rc < 0) {
        logGitError("Git::buildBranchMap(): failed to read branches", rc);
        return false;
    }
    BranchIterator owned(iterator);
    git_reference *ref = nullptr;
    git_branch_t kind;
    while ((rc = git_branch_next(&ref, &kind, iterator)) == 0) {
        Reference ownedRef(ref);
        // The open-branch cancel flag cuts this loop short for every caller, branches() included.
        if (m_cancelOpenBranch)
            return true;
        // A symbolic branch reference has no id of its own and is skipped.
        if (git_reference_type(ref) != GIT_REFERENCE_DIRECT)
            continue; // origin/HEAD
        git_oid oid;
        const int resolved = git_reference_name_to_id(&oid, d->repository, git_reference_name(ref));
        if (resolved < 0) {
            logGitError("Git::buildBranchMap(): failed to resolve branch", resolved);
            // A branch that does not resolve is logged and skipped; the rest of the map is still
            // built.
            continue;
        }
        OpenBranch branch;
        branch.name = QByteArray(git_reference_shorthand(ref));
        branch.fullName = QByteArray(git_reference_name(ref));
        branch.base = excludeId;
        branch.id = oidToHex(&oid);
        branch.isRemote = kind == GIT_BRANCH_REMOTE;
        // A branch on the excluded commit (HEAD, for openBranches()) is never listed.
        if (branch.id == excludeId)
            continue;
        (*map)[branch.id].append(branch);
    }
    if (rc != GIT_ITEROVER) {
        logGitError("Git::buildBranchMap(): branch iteration failed", rc);
        return false;
    }
    return true;
}

void Git::branches(QStringList *out, std::function<bool(const QString &)> filter, BranchType type)
{
    BranchMap map;
    if (!buildBranchMap(&map, QByteArray(), type))
        return;
    // One name per commit, the first the filter accepts: a branch that shares its commit
    // with an accepted one (bugfix/x on main) must not hide it.
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        // QMap keeps keys sorted, so the output follows hex tip-id order; within one commit the
        // iterator order decides which accepted name is taken.
        for (const OpenBranch &branch : it.value()) {
            const QString fullName = QString::fromUtf8(branch.fullName);
            if (!filter || filter(fullName)) {
                out->append(fullName);
                break;
            }
        }
    }
}

void Git::openBranches(QList<OpenBranch> *result)
{
    // Starting from the abort flag clears a cancel left over from an earlier run, while a pending
    // abort still stops this one.
    m_cancelOpenBranch = m_abortAnalysis.load();
    if (!libGitInitIfNeeded())
        return;
    git_oid head;
    int rc = git_reference_name_to_id(&head, d->repository, "HEAD");
    if (rc < 0) {
        logGitError("Git::openBranches(): failed to get head", rc);
        return;
    }
    BranchMap map;
    // Branches whose tip is HEAD's commit are excluded: they can never be open.
    if (!buildBranchMap(&map, oidToHex(&head), BranchAll))
        return;

    RevWalk walk = newWalk(d->repository, &rc);
    if (!walk) {
        logGitError("Git::substractedWalk(): failed to init walk", rc);
        return;
    }
    // Hiding HEAD drops every commit HEAD contains, so any branch tip the walk meets is one HEAD
    // does not contain.
    rc = git_revwalk_hide_ref(walk.get(), "HEAD");
    if (rc < 0) {
        logGitError(QStringLiteral("Git::substractedWalk(): failed to hide ref for branch: '%1'")
                        .arg(QStringLiteral("HEAD"))
                        .toUtf8(),
                    rc);
        return;
    }
    // Tips by their binary id, so that a walked commit is found without text conversion.
    QHash<QByteArray, const QList<OpenBranch> *> tips;
    tips.reserve(map.size());
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        for (const OpenBranch &branch : it.value()) {
            // Every branch is pushed; one that fails to push ends the analysis with nothing added
            // to `result`.
            rc = git_revwalk_push_ref(walk.get(), branch.fullName.constData());
            if (rc < 0) {
                logGitError(QStringLiteral("Git::substractedWalk(): failed to add ref for branch: '%1'")
                                .arg(QString::fromUtf8(branch.name))
                                .toUtf8(),
                            rc);
                return;
            }
        }
        // One entry per distinct tip commit, pointing into the map, which outlives the walk below.
        tips.insert(QByteArray::fromHex(it.key()), &it.value());
    }

    git_oid oid;
    int found = 0;
    // The walk stops once every tip was met, since no later commit can add a branch; an abort ends
    // it sooner.
    while (found < tips.size() && !m_abortAnalysis && git_revwalk_next(&oid, walk.get()) == 0) {
        const auto tip = tips.constFind(rawId(&oid));
        if (tip == tips.constEnd())
            continue;
        // Tips are counted, not branches: two branches on one commit count once and are both
        // reported.
        ++found;
        for (const OpenBranch &branch : *tip.value()) {
            result->append(branch);
            emit newOpenBranch(branch.name);
        }
    }
}

// Computes the merge bases of the tip and `base` once; mergeBasesKnown makes later calls return at
// once. On a libgit2 failure other than not-found the flag stays false, so a later call tries
// again.
void Git::ensureMergeBasesForOpenBranch(OpenBranch &branch)
{
    if (branch.mergeBasesKnown)
        return;
    if (!libGitInitIfNeeded())
        return;
    git_oid tip;
    git_oid base;
    if (!oidFromHex(branch.id, &tip) || !oidFromHex(branch.base, &base)) {
        // Nothing to compare with (a row filled by name): no fork point.
        branch.mergeBasesKnown = true;
        return;
    }
    git_oidarray bases = {nullptr, 0};
    const int rc = git_merge_bases(&bases, d->repository, &tip, &base);
    // Unrelated histories have no merge base: the list is left empty yet marked known.
    if (rc == GIT_ENOTFOUND) {
        branch.mergeBases.clear();
        branch.mergeBasesKnown = true;
        return;
    }
    if (rc < 0) {
        logGitError("Git::ensureMergeBasesForOpenBranch(): failed to find merge base", rc);
        return;
    }
    branch.mergeBases.clear();
    for (size_t i = 0; i < bases.count; ++i)
        branch.mergeBases.append(oidToHex(&bases.ids[i]));
    git_oidarray_free(&bases);
    branch.mergeBasesKnown = true;
}

// Hides every stable remote-tracking branch and walks `ref`: any commit left over means part of
// `ref` is on none of them. A revision that does not resolve also answers true.
bool Git::commitIsOnStableRemote(const QByteArray &ref)
{
    if (!libGitInitIfNeeded())
        return false;
    QStringList stable;
    // The stable-branch rule is asked with the short name (origin/release/1.0): its patterns
    // ("^release/*") are matched through the remotes' refspecs, which a full name defeats.
    branches(
        &stable, [this](const QString &name) { return isStableBranch(shortBranchName(name.toUtf8())); },
        BranchRemote);
    int rc = 0;
    RevWalk walk = newWalk(d->repository, &rc);
    if (!walk) {
        logGitError("Git::commitIsOnStableRemote(): failed to init walk", rc);
        return false;
    }
    // A hide that fails is not checked; that branch then hides nothing.
    for (const QString &name : qAsConst(stable))
        git_revwalk_hide_ref(walk.get(), name.toUtf8().constData());
    rc = pushRevision(d->repository, walk.get(), ref);
    if (rc < 0) {
        logGitError(QStringLiteral("Git::commitIsOnStableRemote(): failed to push ref: '%1' aborting")
                        .arg(QString::fromUtf8(ref))
                        .toUtf8(),
                    rc);
        return true;
    }
    // The first commit outside every stable branch settles it: no need to walk the rest.
    git_oid oid;
    // git_revwalk_next is nonzero at the end of the walk (or on an error), which here means every
    // commit of `ref` was hidden.
    return git_revwalk_next(&oid, walk.get()) != 0;
}

void Git::mergedBranches(const QByteArray &from, const QByteArray &ref, QList<QByteArray> *result,
                         QSet<QByteArray> remotes)
{
    // As in openBranches(): a stale cancel is cleared, a pending abort kept.
    m_cancelMergedBranch = m_abortAnalysis.load();
    if (!libGitInitIfNeeded())
        return;
    // An empty `remotes` selects local branches; otherwise only remote-tracking ones, filtered
    // below by their remote.
    const git_branch_t type = remotes.isEmpty() ? GIT_BRANCH_LOCAL : GIT_BRANCH_REMOTE;

    // Raw ids of every commit `ref` (or from..ref) contains; a branch counts as merged when its
    // tip is among them.
    QSet<QByteArray> contained;
    {
        int rc = 0;
        RevWalk walk = newWalk(d->repository, &rc);
        if (!walk) {
            logGitError("collectOidsFor(): failed to initialize revwalk", rc);
            return;
        }
        if (!from.isEmpty()) {
            // from..ref holds the commits of `ref` not in `from`, so a branch whose tip is already
            // in `from` is not reported.
            rc = git_revwalk_push_range(walk.get(), (from + ".." + ref).constData());
            if (rc < 0) {
                logGitError("collectOidsFor(): failed to push_range", rc);
                return;
            }
        } else if ((rc = pushDwim(d->repository, walk.get(), ref)) < 0) {
            logGitError("collectOidsFor(): failed to push_dwim", rc);
            return;
        }
        git_oid oid;
        while (git_revwalk_next(&oid, walk.get()) == 0) {
            // An abort ends with an empty result; cancel is checked only in the branch loop below.
            if (m_abortAnalysis)
                return;
            contained.insert(rawId(&oid));
        }
    }

    QByteArray upstream;
    QSet<QByteArray> configured;
    if (!remotes.isEmpty()) {
        // The tracking branch of `ref` is read so that it is never offered for deletion, even when
        // contained.
        upstream = remoteTrackingBranch(ref);
        configured = remoteNames();
    }

    git_branch_iterator *iterator = nullptr;
    int rc = git_branch_iterator_new(&iterator, d->repository, type);
    if (rc < 0) {
        logGitError("Git::mergedBranches(): failed to read branches", rc);
        return;
    }
    BranchIterator owned(iterator);
    git_reference *branchRef = nullptr;
    git_branch_t kind;
    while (!m_cancelMergedBranch && git_branch_next(&branchRef, &kind, iterator) == 0) {
        Reference ownedRef(branchRef);
        if (git_reference_type(branchRef) != GIT_REFERENCE_DIRECT)
            continue;
        const QByteArray fullName(git_reference_name(branchRef));
        const QByteArray shortName(git_reference_shorthand(branchRef));
        if (!remotes.isEmpty()) {
            // The remote is found from the configured names: libgit2's own lookup reads
            // url.*.insteadOf with a regular expression that leaks on every call.
            QByteArray remote;
            for (const QByteArray &name : qAsConst(configured)) {
                // The longest matching remote name wins, so a remote called origin/x beats origin
                // for refs/remotes/origin/x/y.
                if (fullName.startsWith("refs/remotes/" + name + '/') && name.size() > remote.size())
                    remote = name;
            }
            if (remote.isEmpty()) {
                logGitError("Git:mergedBranches(): failed to get remote name", GIT_ENOTFOUND);
                continue;
            }
            // Branches of remotes outside `remotes` are skipped.
            if (!remotes.contains(remote))
                continue;
        }
        git_oid oid;
        rc = git_reference_name_to_id(&oid, d->repository, fullName.constData());
        if (rc < 0) {
            logGitError("Git::mergedBranches(): failed to resolve branch", rc);
            continue;
        }
        // `ref` itself is never offered for deletion, whether it was given short or full.
        if (shortName == ref || fullName == ref)
            continue;
        if (!upstream.isEmpty() && (fullName == upstream || shortName == upstream))
            continue;
        // Stable branches are kept even when merged.
        if (isStableBranch(shortName))
            continue;
        if (contained.contains(rawId(&oid)))
            result->append(shortName);
    }
}

// Hides each upstream and walks `ref`, inserting hex ids into `set` on top of what it holds. An
// upstream that does not resolve or cannot be hidden clears `set`; a `ref` that does not resolve
// or push leaves it as it was.
void Git::buildCommitSet(const QList<QByteArray> &upstreams, const QByteArray &ref, QSet<QByteArray> *set)
{
    if (!libGitInitIfNeeded())
        return;
    int rc = 0;
    RevWalk walk = newWalk(d->repository, &rc);
    if (!walk) {
        logGitError("Git::buildCommitSet(): failed to init walk", rc);
        return;
    }
    for (const QByteArray &upstream : upstreams) {
        const QByteArray fullName = dwimFullName(upstream);
        if (fullName.isEmpty()) {
            set->clear();
            return;
        }
        rc = git_revwalk_hide_ref(walk.get(), fullName.constData());
        if (rc < 0) {
            logGitError(QStringLiteral("Git::buildCommitSet(): failed to hide ref: '%1' aborting")
                            .arg(QString::fromUtf8(fullName))
                            .toUtf8(),
                        rc);
            set->clear();
            return;
        }
    }
    const QByteArray fullRef = dwimFullName(ref);
    if (fullRef.isEmpty())
        return;
    rc = git_revwalk_push_ref(walk.get(), fullRef.constData());
    if (rc < 0) {
        logGitError(QStringLiteral("Git::buildCommitSet(): failed to push ref: '%1' aborting")
                        .arg(QString::fromUtf8(fullRef))
                        .toUtf8(),
                    rc);
        return;
    }
    git_oid oid;
    while (git_revwalk_next(&oid, walk.get()) == 0)
        set->insert(oidToHex(&oid));
}

// Example: `ref` adds A then B on top of upstream commit M (B's parent A, A's parent M); the set
// is {A, B} and only M is appended. A merge commit can add several bases, and a base shared by two
// commits appears twice. A failed lookup stops with the bases found so far.
void Git::basesForUpstreams(const QList<QByteArray> &upstreams, const QByteArray &ref, QStringList *bases)
{
    QSet<QByteArray> set;
    buildCommitSet(upstreams, ref, &set);
    // QSet order is unspecified, so `bases` comes in no particular order.
    for (const QByteArray &id : qAsConst(set)) {
        git_oid oid;
        git_commit *commit = nullptr;
        const int rc = oidFromHex(id, &oid) ? git_commit_lookup(&commit, d->repository, &oid) : GIT_EINVALID;
        if (rc < 0) {
            qCritical("Git::basesForUpstreams(): failed to lookup commit for oid: %s", id.constData());
            return;
        }
        Commit owned(commit);
        const unsigned int parents = git_commit_parentcount(commit);
        for (unsigned int i = 0; i < parents; ++i) {
            const QByteArray parent = oidToHex(git_commit_parent_id(commit, i));
            if (!set.contains(parent))
                bases->append(QString::fromUtf8(parent));
        }
    }
}
