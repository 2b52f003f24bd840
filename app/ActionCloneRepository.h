/*
 * Declares the clone action. Its busy flag is what AppState reports as refreshing while the clone
 * runs.
 */
#pragma once

#include "workflows/UserAction.h"

#include <QPointer>
#include <QString>

class AppState;
class Git;
class WaitingScreen;

// The clone view is up: clones a remote repository into a folder.
class ActionCloneRepository : public UserAction
{
    Q_OBJECT
public:
    explicit ActionCloneRepository(AppState *state, QObject *parent = nullptr);

public slots:
    void abort() override;
    bool isBusy() override { return m_busy; }
    void onCloneRepository(QString pathUrl, QString remoteAddress);
    void onCancel();

private:
    void cloneFinished(bool ok);

    AppState *m_state;
    QPointer<Git> m_git;
    QPointer<WaitingScreen> m_waiting;
    bool m_busy = false;
    // The folder URL and remote address of the running clone, read again in cloneFinished().
    QString m_pathUrl;
    QString m_remoteAddress;
};
