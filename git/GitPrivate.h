#pragma once

// Internals shared by the sources of the Git class; not for use outside git/.

#include "git/Git.h"

#include <git2.h>

#include <functional>
#include <memory>

struct Git::Private
{
    explicit Private(Git *owner)
        : q(owner)
    {
    }
    ~Private();

    Git *q;
    git_repository *repository = nullptr;
    git_config *config = nullptr;
    git_config *workflowConfig = nullptr;
};

namespace gitinternal {

// Logs a failing libgit2 call with libgit2's own error class and text.
void logGitError(const char *message, int code);
inline void logGitError(const QByteArray &message, int code)
{
    logGitError(message.constData(), code);
}

template <typename T, void (*Free)(T *)> struct Deleter
{
    void operator()(T *p) const { Free(p); }
};

using Reference = std::unique_ptr<git_reference, Deleter<git_reference, git_reference_free>>;
using Object = std::unique_ptr<git_object, Deleter<git_object, git_object_free>>;
using Commit = std::unique_ptr<git_commit, Deleter<git_commit, git_commit_free>>;
using Tag = std::unique_ptr<git_tag, Deleter<git_tag, git_tag_free>>;
using Tree = std::unique_ptr<git_tree, Deleter<git_tree, git_tree_free>>;
using TreeEntry = std::unique_ptr<git_tree_entry, Deleter<git_tree_entry, git_tree_entry_free>>;
using Refspec = std::unique_ptr<git_refspec, Deleter<git_refspec, git_refspec_free>>;
using Index = std::unique_ptr<git_index, Deleter<git_index, git_index_free>>;
using Config = std::unique_ptr<git_config, Deleter<git_config, git_config_free>>;
using ConfigIterator = std::unique_ptr<git_config_iterator, Deleter<git_config_iterator, git_config_iterator_free>>;
using BranchIterator = std::unique_ptr<git_branch_iterator, Deleter<git_branch_iterator, git_branch_iterator_free>>;
using ConflictIterator = std::unique_ptr<git_index_conflict_iterator,
                                         Deleter<git_index_conflict_iterator, git_index_conflict_iterator_free>>;

// A git_buf that is disposed of when it goes out of scope.
struct Buffer
{
    git_buf buf = GIT_BUF_INIT;
    ~Buffer() { git_buf_dispose(&buf); }
    QByteArray bytes() const { return QByteArray(buf.ptr, int(buf.size)); }
};

// Visits every configuration entry until `visit` answers false. Name filters are done by
// the caller: libgit2's regular-expression iterators leak memory on every entry that does
// not match.
int forEachConfigEntry(git_config *config, const std::function<bool(const git_config_entry *)> &visit);

QByteArray oidToHex(const git_oid *oid);
// Exactly 40 hexadecimal characters.
bool oidFromHex(const QByteArray &hex, git_oid *oid);

} // namespace gitinternal
