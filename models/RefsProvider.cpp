/*
 * Maps each commit id to the branch and tag labels pointing at it. load() rebuilds the map from a
 * reference listing, peeling tags with a Git opened on the path set beforehand, and fillRefs()
 * appends one commit's labels to a RefList. Both load() and clear() emit refsChanged().
 */
#include "models/RefsProvider.h"

#include "git/Git.h"
#include "models/RefList.h"

RefsProvider::RefsProvider(GitEnvironment *environment, QObject *parent)
    : QObject(parent)
    , m_environment(environment)
{
}

void RefsProvider::load(const QList<ReadRefs::Ref> &refs)
{
    Git git(m_environment, m_path);
    m_refs.clear();
    for (const ReadRefs::Ref &ref : refs) {
        Ref::Type type;
        QByteArray commit = ref.id;
        switch (ref.type) {
        case ReadRefs::RefLocalBranch: type = Ref::LocalBranch; break;
        case ReadRefs::RefRemoteBranch: type = Ref::RemoteBranch; break;
        case ReadRefs::RefTag:
            type = Ref::Tag;
            commit = git.resolveTag(ref.id);
            break;
        default: continue;
        }
        // A ref whose commit id is empty, such as a tag for which resolveTag() gave nothing, is
        // dropped.
        if (commit.isEmpty())
            continue;
        m_refs[commit].append(Ref(QString::fromUtf8(ref.name), type));
    }
    emit refsChanged();
}

void RefsProvider::clear()
{
    m_refs.clear();
    emit refsChanged();
}

void RefsProvider::fillRefs(const QByteArray &commitId, RefList *list) const
{
    auto it = m_refs.constFind(commitId);
    if (it == m_refs.constEnd())
        return;
    for (const Ref &ref : it.value())
        list->append(ref);
}
