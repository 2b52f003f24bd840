#pragma once

#include "app/AppState.h"
#include "app/Bootstrap.h"
#include "tests/support/WarningGuard.h"

#include <QString>
#include <QStringList>

class QQuickItem;
class QQuickWindow;

namespace testsupport {

// The program's own window, started once per test executable, with helpers to open a
// repository and answer the boxes as a user would.
class RemoteWindow
{
public:
    RemoteWindow();
    ~RemoteWindow();

    bool start();
    void stop();

    QQuickWindow *window() const { return m_bootstrap->window(); }
    AppState *state() const { return m_bootstrap->state(); }
    WarningGuard *guard() const { return m_guard; }

    // Adds the repository at `path` to the chooser, selects it and waits for the overview.
    bool open(const QString &path);
    // Waits until nothing runs, is queued, or is being read.
    bool waitIdle(int timeout = 30000);
    // The open message box's title and text; empty when none is open.
    bool boxOpen() const;
    QString boxTitle() const;
    QString boxMessage() const;
    bool waitForBox(int timeout = 30000);
    // Clicks "messageBoxYes", "messageBoxNo" or "messageBoxOk".
    bool answer(const QString &button);
    // The text of a visible item, or a null string when it is not visible.
    QString text(const QString &objectName) const;
    bool visible(const QString &objectName) const;

private:
    WarningGuard *m_guard = nullptr;
    lorvane::Bootstrap *m_bootstrap = nullptr;
};

}
