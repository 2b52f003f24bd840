/*
 * Adds a repository folder to the repository list and makes it the selected one that gets loaded.
 * The URL comes either from the constructor, used by start(), or from the QML open dialog, whose
 * accepted signal reaches onAccepted(). Both paths meet in addOpen(). It records the last folder,
 * adds the directory to the model, selects it and starts a load, and it may post a
 * workflow-chooser hint and register the node for an icon refresh. Success, failure and cancel all
 * emit finished() so AppState's queue moves on. Queued actions behind this one run only after a
 * ResultSuccess.
 */
#include "app/ActionAddOpenRepository.h"

#include "app/AppState.h"
#include "git/Git.h"
#include "models/ProjectIconChangeHandler.h"
#include "models/RepositoryModel.h"

#include <QFile>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

ActionAddOpenRepository::ActionAddOpenRepository(AppState *state, const QString &fileUrl, QObject *parent)
    : UserActionDeferrable(parent)
    , m_state(state)
    , m_fileUrl(fileUrl)
{
}

bool ActionAddOpenRepository::startOpenRepository()
{
    const QString url = QStringLiteral("qrc:/OpenRepositoryDialog.qml");
    QQmlApplicationEngine *engine = m_state->engine();
    QQuickItem *item = nullptr;
    // Without an engine nothing can be created: the error is logged, item stays null, and the
    // check below turns that into a false return.
    if (engine) {
        QQmlComponent component(engine, QUrl(url));
        QObject *object = component.create();
        if (!object) {
            qCritical("Error loading qml component: %s", qUtf8Printable(url));
            for (const QQmlError &error : component.errors())
                qCritical("%s", qUtf8Printable(error.toString()));
        } else {
            item = qobject_cast<QQuickItem *>(object);
            if (!item) {
                qCritical("Error qml component not an Item");
                // An object that is not an item cannot be placed in the window, so it is deleted
                // here and the call fails.
                delete object;
            }
        }
    } else {
        qCritical("Error loading qml component: %s", qUtf8Printable(url));
    }
    if (!item) {
        qCritical("ActionAddOpenRepository::startOpenRepository(): fatal error opening dialog!");
        return false;
    }
    // C++ ownership keeps the QML garbage collector away from the dialog. The QObject parent set
    // below owns it instead, so it is deleted with this action.
    QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
    m_dialog = item;
    // String-based connects: the accepted and rejected signals are declared in QML, so only their
    // signatures are known here.
    connect(item, SIGNAL(accepted(QString)), this, SLOT(onAccepted(QString)));
    connect(item, SIGNAL(rejected()), this, SLOT(onRejected()));
    m_state->setStatusLine(QStringLiteral("Please select a repository to open / add."));
    const QList<QObject *> roots = engine->rootObjects();
    // The dialog is placed under the content item of the engine's first root window. With no root
    // window it gets no visual parent.
    if (auto *window = qobject_cast<QQuickWindow *>(roots.isEmpty() ? nullptr : roots.first()))
        item->setParentItem(window->contentItem());
    item->setParent(this);
    // Setting exec to true opens the dialog; abort() sets it back to false to close it.
    item->setProperty("exec", true);
    return true;
}

void ActionAddOpenRepository::abort()
{
    // An action started with a URL has no dialog: abort() then returns without emitting
    // finished().
    if (!m_dialog)
        return;
    m_dialog->setProperty("exec", false);
    emit finished();
}

void ActionAddOpenRepository::start()
{
    // An empty URL means neither the constructor nor a dialog supplied one.
    if (m_fileUrl.isEmpty()) {
        qCritical("ActionAddOpenRepository::start(): Error file url not set");
        m_result = ResultFailed;
        // The queue waits for this action's end: report it, or nothing behind it runs.
        emit finished();
        return;
    }
    addOpen(m_fileUrl);
}

void ActionAddOpenRepository::onRejected()
{
    m_result = ResultCancelled;
    emit finished();
}

void ActionAddOpenRepository::onAccepted(QString fileUrl)
{
    // Kept so the action holds the chosen URL just as if it had been given at construction.
    m_fileUrl = fileUrl;
    addOpen(fileUrl);
}

void ActionAddOpenRepository::addOpen(const QString &fileUrl)
{
    m_state->setLastFolder(m_state->chopPathComponent(fileUrl));
    RepositoryModel *model = m_state->repositoryModel();
    // A missing model and a failed addDirectory both lead to the failure branch. The message then
    // names the model's error or the missing list.
    RepositoryModel::Node *node = model ? model->addDirectory(fileUrl.toUtf8()) : nullptr;
    if (node) {
        m_result = ResultSuccess;
        const QString status = QStringLiteral("Repository '") + fileUrl + QStringLiteral("' added / opened.");
        m_state->setStatusLine(status);
        // The new repository becomes the one the views show.
        model->setSelection(model->indexOf(node));
        // The load starts only after the selection has moved, so it reads the repository just
        // added.
        m_state->startLoadRepository();
        Git git(m_state, QFile::encodeName(node->repository.path()));
        // The hint is posted while this action is still active, so it waits in the queue and runs
        // only if this action ends with ResultSuccess.
        if (git.workFlow() == Git::WorkflowNone) {
            AppState *state = m_state;
            state->postActiveAction([state]() {
                emit state->hintWorkflowChooser();
                return int(ResultSuccess);
            });
        }
        if (ProjectIconChangeHandler *icons = model->iconChangeHandler()) {
            // A node the icon handler already tracks is not added twice. The handler is started
            // only when idle, so a running pass is not restarted.
            if (!icons->hasNode(node)) {
                icons->addIconChangeExec(node, model);
                if (icons->isIdle())
                    icons->start(0);
            }
        }
        qInfo("%s", qUtf8Printable(status));
    } else {
        m_result = ResultFailed;
        m_state->messageBox(QStringLiteral("Failed to open '%1': %2")
                                .arg(fileUrl, model ? model->errorString() : QStringLiteral("no repository list")));
    }
    // Runs on success and failure alike: the main and chooser states are set again from the
    // current selection.
    m_state->resetMainState();
    emit finished();
}
