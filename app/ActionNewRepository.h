#pragma once

#include "workflows/UserAction.h"

#include <QString>

class AppState;

// The new-repository view is up: creates a repository where the user says.
class ActionNewRepository : public UserAction
{
    Q_OBJECT
public:
    explicit ActionNewRepository(AppState *state, QObject *parent = nullptr);

public slots:
    void abort() override;
    bool isBusy() override { return false; }
    void onNewRepository(QString pathUrl);
    void onCancel();

private:
    AppState *m_state;
};
