#pragma once

#include "git/ReadRefs.h"
#include "models/Ref.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QVector>

class GitEnvironment;
class RefList;

// The branches and tags that point at each commit, shared by every log as commit labels.
class RefsProvider : public QObject
{
    Q_OBJECT
public:
    RefsProvider(GitEnvironment *environment, QObject *parent = nullptr);

    // The repository whose tags load() peels.
    void setRepositoryPath(const QByteArray &path) { m_path = path; }
    // Rebuilds the map from a reference listing.
    void load(const QList<ReadRefs::Ref> &refs);
    // Adds the labels of `commitId` to `list`.
    void fillRefs(const QByteArray &commitId, RefList *list) const;
    bool hasRefs(const QByteArray &commitId) const { return m_refs.contains(commitId); }
    void clear();

signals:
    void refsChanged();

private:
    GitEnvironment *m_environment;
    QByteArray m_path;
    QHash<QByteArray, QVector<Ref>> m_refs;
};
