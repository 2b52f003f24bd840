/*
 * Starts the application through Bootstrap the way main starts it, with the help overlay off and a
 * WarningGuard that allows one known log line. If the window never shows or never becomes ready,
 * qFatal ends the test process. Tests open a repository by adding its directory to the
 * RepositoryModel and selecting it through AppState, then call waitIdle, which polls until the
 * three diff models and the action queue have settled. The message box is found through AppState's
 * QML object lookup, and its texts and buttons are found and clicked by object name with the
 * QuickDriver helpers.
 */
#include "tests/workflows/CommitWindow.h"

#include "app/AppState.h"
#include "app/Bootstrap.h"
#include "models/DiffModel.h"
#include "models/RepositoryModel.h"
#include "workflows/StagingWorkflow.h"
#include "tests/support/QuickDriver.h"
#include "tests/support/WarningGuard.h"

#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QTest>
#include <QUrl>

namespace testsupport {

CommitWindow::CommitWindow()
{
    lorvane::Bootstrap::setIdentity();
    QSettings().setValue("showHelpOverlay", false);
    m_guard = new WarningGuard;
    // Logged for every branch without an upstream, as the reference reader specifies.
    m_guard->allow(QStringLiteral("Git::trackingBranch(): get branch remote"));
    m_bootstrap = new lorvane::Bootstrap;
    if (!m_bootstrap->start())
        qFatal("CommitWindow: the root window did not start");
    // Both waits must succeed, since a shown window does not mean the views are ready. Readiness
    // is polled for up to 30 s.
    if (!QTest::qWaitForWindowExposed(window()) || !QTest::qWaitFor([this] { return m_bootstrap->isReady(); }, 30000))
        qFatal("CommitWindow: the root window did not show its views");
}

CommitWindow::~CommitWindow()
{
    // Waits so no load is still running when Bootstrap shuts down. The guard is deleted last, so
    // it outlives the shutdown.
    waitIdle();
    m_bootstrap->shutDown();
    delete m_bootstrap;
    delete m_guard;
}

AppState *CommitWindow::state() const { return m_bootstrap->state(); }
QQuickWindow *CommitWindow::window() const { return m_bootstrap->window(); }

DiffModel *CommitWindow::diffModel() const
{
    return m_bootstrap->engine()->rootContext()->contextProperty("theDiffModel").value<DiffModel *>();
}

bool CommitWindow::open(const QString &path, int timeout)
{
    RepositoryModel *model = m_bootstrap->repositoryModel();
    // addDirectory takes the path as a UTF-8 file URL. A null node means it was not added, and
    // open returns false without selecting anything.
    RepositoryModel::Node *node = model->addDirectory(QUrl::fromLocalFile(path).toString().toUtf8());
    if (!node)
        return false;
    state()->onRepositoryItemSelected(QVariant::fromValue(model->indexOf(node)));
    return waitIdle(timeout);
}

void CommitWindow::forget()
{
    // An error box is closed with its Ok button. If that click does not happen, the box is treated
    // as a question and answered No.
    if (boxOpen())
        closeBox() || answer(false);
    waitIdle();
    // Removes only when a repository is selected; with no selection nothing is removed.
    if (m_bootstrap->repositoryModel()->hasSelection())
        state()->startRemoveLocalRepository();
}

bool CommitWindow::reload()
{
    state()->startLoadRepository();
    return waitIdle();
}

bool CommitWindow::waitIdle(int timeout)
{
    return QTest::qWaitFor(
        [this] {
            AppState *s = state();
            // These are the context-property model and the work-dir and staging models from
            // AppState. Any one still busy keeps the wait going.
            DiffModel *models[] = {diffModel(), s->workDirDiffModel(), s->stagingDiffModel()};
            for (DiffModel *m : models) {
                m->hasDiff(); // asks for the read the views would ask for
                if (m->busy())
                    return false;
            }
            // Idle also needs no running action, an empty queue and a staging workflow that is not
            // updating. The wait returns false on timeout.
            return !s->hasActiveAction() && s->queuedActionCount() == 0 && !s->stagingWorkflow()->updating();
        },
        timeout);
}

bool CommitWindow::boxOpen() const
{
    QObject *box = state()->getQMLObject(QStringLiteral("messageBox"));
    return box && box->property("open").toBool();
}

QString CommitWindow::boxMessage() const
{
    // Returns empty when no box is open or no item has that object name; boxTitle works the same
    // way.
    QQuickItem *message = findItem(window(), QStringLiteral("messageBoxMessage"));
    return boxOpen() && message ? message->property("text").toString() : QString();
}

QString CommitWindow::boxTitle() const
{
    QQuickItem *title = findItem(window(), QStringLiteral("messageBoxTitle"));
    return boxOpen() && title ? title->property("text").toString() : QString();
}

bool CommitWindow::answer(bool yes)
{
    // Returns false at once when no box is open or the button is not found. Otherwise it returns
    // true once the box has closed within qWaitFor's default timeout.
    if (!boxOpen() || !clickItem(window(), yes ? QStringLiteral("messageBoxYes") : QStringLiteral("messageBoxNo")))
        return false;
    return QTest::qWaitFor([this] { return !boxOpen(); });
}

bool CommitWindow::closeBox()
{
    if (!boxOpen() || !clickItem(window(), QStringLiteral("messageBoxOk")))
        return false;
    return QTest::qWaitFor([this] { return !boxOpen(); });
}

}
