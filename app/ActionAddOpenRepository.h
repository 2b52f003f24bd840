#pragma once

#include "workflows/UserAction.h"

#include <QPointer>
#include <QQuickItem>
#include <QString>

class AppState;

// Adds an existing repository to the list and loads it: through the folder dialog, or
// with a URL set before it was posted (after a create or a clone).
class ActionAddOpenRepository : public UserActionDeferrable
{
    Q_OBJECT
public:
    explicit ActionAddOpenRepository(AppState *state, const QString &fileUrl = QString(), QObject *parent = nullptr);

    // Creates the dialog from "qrc:/OpenRepositoryDialog.qml" and shows it; false when it
    // could not be created.
    bool startOpenRepository();
    QQuickItem *dialog() const { return m_dialog; }

public slots:
    void abort() override;
    bool isBusy() override { return false; }
    void start() override;
    void onAccepted(QString fileUrl);
    void onRejected();

private:
    void addOpen(const QString &fileUrl);

    AppState *m_state;
    QPointer<QQuickItem> m_dialog;
    QString m_fileUrl;
};
