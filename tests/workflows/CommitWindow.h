#pragma once

#include <QString>
#include <QStringList>

class AppState;
class DiffModel;
class QQuickItem;
class QQuickWindow;

namespace lorvane {
class Bootstrap;
}

namespace testsupport {

class WarningGuard;

// The program's own window, started as `main` starts it, for the commit and staging tests:
// opens repositories, reads and answers the real message box, waits for the loads.
class CommitWindow
{
public:
    CommitWindow();
    ~CommitWindow();

    AppState *state() const;
    QQuickWindow *window() const;
    DiffModel *diffModel() const;
    WarningGuard *guard() const { return m_guard; }

    // Adds the repository at `path` to the list, selects it and waits for its load.
    bool open(const QString &path, int timeout = 30000);
    // Takes the selected repository off the list again.
    void forget();
    // Reloads the selected repository and waits until the models are read.
    bool reload();
    // Waits until no action runs or waits and the three diff models are read.
    bool waitIdle(int timeout = 30000);

    bool boxOpen() const;
    // The message (and title) shown in the box, empty when none is open.
    QString boxMessage() const;
    QString boxTitle() const;
    // Clicks "Yes" or "No" of an open question, or "Close" of an error.
    bool answer(bool yes);
    bool closeBox();

private:
    WarningGuard *m_guard = nullptr;
    lorvane::Bootstrap *m_bootstrap = nullptr;
};

}
