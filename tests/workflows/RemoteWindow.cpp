/*
 * Starts the application through Bootstrap for the remote tests, with start and stop as explicit
 * calls, so a failed start returns false instead of ending the process. open reuses a repository
 * node already in the list or adds a new one, selects it, and waits until the model's current path
 * matches and the main state is Overview. waitIdle polls AppState, the remote workflow's push
 * model and fetch flag, the log model and the blocking count. Message box texts are read, and its
 * buttons clicked, by object name through the QuickDriver helpers.
 */
#include "tests/workflows/RemoteWindow.h"

#include "models/LogModel.h"
#include "models/PushModel.h"
#include "models/RepositoryModel.h"
#include "tests/support/QuickDriver.h"
#include "workflows/RemoteWorkflow.h"

#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QTest>
#include <QUrl>

namespace testsupport {

RemoteWindow::RemoteWindow() = default;

RemoteWindow::~RemoteWindow()
{
    // stop returns at once when start never ran or stop already ran, so an explicit stop before
    // destruction does no harm.
    stop();
}

bool RemoteWindow::start()
{
    lorvane::Bootstrap::setIdentity();
    QSettings().setValue("showHelpOverlay", false);
    m_guard = new WarningGuard;
    // Every load of a branch without upstream looks the upstream up and logs its absence.
    m_guard->allow(QStringLiteral("Git::trackingBranch(): get branch remote"));
    m_bootstrap = new lorvane::Bootstrap;
    if (!m_bootstrap->start())
        return false;
    return QTest::qWaitForWindowExposed(window()) && QTest::qWaitFor([this] { return m_bootstrap->isReady(); }, 30000);
}

void RemoteWindow::stop()
{
    if (!m_bootstrap)
        return;
    waitIdle();
    m_bootstrap->shutDown();
    delete m_bootstrap;
    // Nulled so a second stop, including the one from the destructor, returns at once.
    m_bootstrap = nullptr;
    delete m_guard;
    m_guard = nullptr;
}

bool RemoteWindow::open(const QString &path)
{
    RepositoryModel *model = m_bootstrap->repositoryModel();
    // Waits for earlier work before touching the list, and returns false if it does not settle.
    if (!waitIdle())
        return false;
    // Looks up the normalized URL first, so opening the same path twice reuses its node instead of
    // adding it again.
    RepositoryModel::Node *node = model->findNode(RepositoryModel::normalizedUrl(QUrl::fromLocalFile(path).toString().toUtf8()));
    if (!node)
        node = model->addDirectory(QUrl::fromLocalFile(path).toString().toUtf8());
    if (!node)
        return false;
    state()->onRepositoryItemSelected(QVariant::fromValue(QModelIndex(model->indexOf(node))));
    // Selecting is not enough on its own. The wait ends when the model reports this exact path and
    // the state reaches Overview, and then waitIdle lets the loads finish.
    return QTest::qWaitFor([this, model, path] {
        return model->currentPath() == path && state()->mainState() == QLatin1String("Overview");
    }, 30000) && waitIdle();
}

bool RemoteWindow::waitIdle(int timeout)
{
    return QTest::qWaitFor([this] {
        AppState *s = state();
        RemoteWorkflow *remote = s->remoteWorkflow();
        LogModel *log = s->logModel();
        // A null log model counts as not reading, and blockingCount must be zero or below.
        return !s->hasActiveAction() && s->queuedActionCount() == 0 && !remote->pushModel()->reading()
            && !remote->fetching() && (!log || !log->reading()) && s->blockingCount() <= 0;
    }, timeout);
}

bool RemoteWindow::boxOpen() const
{
    QObject *box = state()->getQMLObject("messageBox");
    return box && box->property("open").toBool();
}

QString RemoteWindow::boxTitle() const
{
    return boxOpen() ? text("messageBoxTitle") : QString();
}

QString RemoteWindow::boxMessage() const
{
    return boxOpen() ? text("messageBoxMessage") : QString();
}

bool RemoteWindow::waitForBox(int timeout)
{
    return QTest::qWaitFor([this] { return boxOpen(); }, timeout);
}

bool RemoteWindow::answer(const QString &button)
{
    // Returns false if no box appears within the default wait. The button is named by its object
    // name.
    if (!waitForBox())
        return false;
    QTest::qWait(50);
    // The answer may open the next box at once: a box that closed or shows something else
    // has taken the answer.
    const QString before = boxTitle() + QLatin1Char('\n') + boxMessage();
    return clickItem(window(), button) && QTest::qWaitFor([this, before] {
        return !boxOpen() || boxTitle() + QLatin1Char('\n') + boxMessage() != before;
    }, 10000);
}

QString RemoteWindow::text(const QString &objectName) const
{
    QQuickItem *item = findItem(window(), objectName);
    return item ? item->property("text").toString() : QString();
}

bool RemoteWindow::visible(const QString &objectName) const
{
    // True when an item with that object name exists, whatever its visible property says.
    return findItem(window(), objectName) != nullptr;
}

}
