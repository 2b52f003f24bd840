#pragma once

#include "models/PushModel.h"
#include "workflows/UserAction.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>

class GitExecutor;
class PlainGitReader;
class WorkflowHost;

// Pushes the current branch to each selected remote in turn, or one refspec to one remote.
// A failure stops the remaining pushes.
class ActionPush : public UserActionDeferrable
{
    Q_OBJECT
public:
    // An ordinary push of `branch` to the remotes selected in `model`.
    ActionPush(WorkflowHost *host, PushModel *model, const QByteArray &branch, QObject *parent = nullptr);
    // A push of `refspec` to `remote` only (":name" deletes the branch there).
    ActionPush(WorkflowHost *host, const QString &remote, const QByteArray &refspec, QObject *parent = nullptr);
    ~ActionPush() override;

    void setForce(bool force) { m_force = force; }
    // A forced push to `remote` goes through only while the branch there still points at
    // `expectedId`, the commit the decision to overwrite was taken on.
    void setLease(const QByteArray &remote, const QByteArray &expectedId) { m_leases.insert(remote, expectedId); }
    void setSetUpstream(bool setUpstream) { m_setUpstream = setUpstream; }
    void setFollowTags(bool followTags) { m_followTags = followTags; }

    // The arguments of the push to the first remaining target.
    QStringList arguments() const;

signals:
    void output(QString string);

public slots:
    void abort() override;
    void start() override;
    void openWaitingScreen();
    void finishedOne(int exitCode);

private:
    void pushNext();
    void fail(const QString &title);
    QString describe(const char *pattern) const;

    WorkflowHost *m_host;
    QPointer<PushModel> m_model;
    QPointer<QObject> m_waitingScreen;
    QList<PushModel::Remote> m_targets;
    QByteArray m_remote;
    QByteArray m_localBranch;
    QByteArray m_remoteBranch;
    QPointer<GitExecutor> m_executor;
    QPointer<PlainGitReader> m_reader;
    QString m_explicitRemote;
    QByteArray m_explicitRefspec;
    QMap<QByteArray, QByteArray> m_leases;
    bool m_screenShown = false;
    bool m_force = false;
    bool m_setUpstream = true;
    bool m_followTags = true;
};
