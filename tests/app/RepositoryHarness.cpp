/*
 * Builds a test fixture around AppState with real diff, log and repository models and a hidden QML
 * root window. The window's placeholder items carry the object names that repository actions look
 * up. The constructor writes a small dialog component to a temporary directory. The interceptor
 * then sends the engine's request for the dialog's qrc URL to that file, so the interceptor is
 * installed before the root is loaded. takeMessages drains what the placeholder message box
 * collected. waitIdle and the destructor run the event loop until queued actions and background
 * reads stop.
 */
#include "tests/app/RepositoryHarness.h"

#include "models/OpenStateProvider.h"
#include "tests/support/ScratchRepo.h"
#include "tests/support/TestEnvironment.h"

#include <QCoreApplication>
#include <QFile>
#include <QTest>

namespace testsupport {

namespace {
// Each item offers only the members the actions touch: both message box functions append the
// message to `messages` and return null instead of showing anything.
const char kRoot[] = R"(
import QtQuick 2.15
import QtQuick.Window 2.15
Window {
    visible: false
    Item {
        objectName: "messageBox"
        property bool open: false
        property var messages: []
        function openErrorMessageBox(message) { messages.push(message); return null }
        function openErrorMessageBoxTitle(title, message) { messages.push(message); return null }
    }
    Item {
        objectName: "newRepositoryView"
        signal newRepository(string pathUrl)
        signal cancel()
    }
    Item {
        objectName: "cloneRepositoryView"
        signal cloneRepository(string pathUrl, string cloneAddress)
        signal cancel()
    }
}
)";

// The whole surface of the open dialog is an exec flag plus accepted and rejected signals.
const char kDialog[] = R"(
import QtQuick 2.15
Item {
    property bool exec: false
    signal accepted(string filename)
    signal rejected()
}
)";
}

ScratchRepo committedRepo(const QString &name)
{
    ScratchRepo repo(name);
    repo.commitFile(QStringLiteral("a.txt"), "a");
    return repo;
}

RepositoryHarness::RepositoryHarness()
    : m_icons(new ProjectIconChangeHandler)
{
    const QString dialogFile = makeTempDir() + QStringLiteral("/OpenRepositoryDialog.qml");
    QFile file(dialogFile);
    if (file.open(QIODevice::WriteOnly))
        file.write(kDialog);
    file.close();
    // Only the exact URL "qrc:/OpenRepositoryDialog.qml" is redirected to this file; every other
    // URL passes through unchanged.
    m_interceptor.dialog = QUrl::fromLocalFile(dialogFile);

    m_engine = new QQmlApplicationEngine;
    // The interceptor is a member, so it outlives the engine, which the destructor deletes.
    m_engine->setUrlInterceptor(&m_interceptor);
    m_state = new AppState;
    m_state->setEngine(m_engine);
    m_diffModel = new DiffModel;
    m_diffModel->setOpenStateProvider(new OpenStateProvider(m_diffModel));
    m_model = new RepositoryModel(m_state);
    // The harness keeps ownership of the icon handler through m_icons; the model only gets a raw
    // pointer.
    m_model->setIconChangeHandler(m_icons.get());
    m_logModel = new LogModel(m_state->refsProvider(), m_state);
    m_logModel->setTrackUpdateState(true);
    m_state->setModels(m_diffModel, m_logModel, m_model);
    // The root is loaded last, after the engine is given to the state, so view() can find its
    // named items.
    m_engine->loadData(kRoot);
}

RepositoryHarness::~RepositoryHarness()
{
    // Reads still running would lose their git children with the models.
    waitIdle();
    // Once actions are idle, this waits up to 10 s more for the diff models, the log reader and
    // the icon handler. On timeout it only warns and tears down anyway.
    const bool quiet = QTest::qWaitFor([this] {
        return !m_diffModel->busy() && !m_state->stagingDiffModel()->busy() && !m_state->workDirDiffModel()->busy()
            && !m_logModel->reading() && m_icons->isIdle();
    }, 10000);
    if (!quiet)
        qWarning("RepositoryHarness: reads still running at the end of the test");
    delete m_state;
    delete m_engine;
    delete m_logModel;
    delete m_model;
    delete m_diffModel;
    // Objects scheduled with deleteLater by the deletions above are flushed before the icon
    // handler goes. The flush is repeated after it for anything it scheduled.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_icons.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QObject *RepositoryHarness::view(const QString &objectName) const
{
    return m_state->getQMLObject(objectName);
}

RepositoryModel::Node *RepositoryHarness::addAndSelect(const QString &path)
{
    // The path is passed as a file URL in UTF-8 bytes. A null node skips the selection and is
    // returned as is.
    RepositoryModel::Node *node = m_model->addDirectory(urlOf(path));
    if (node)
        m_model->setSelection(m_model->indexOf(node));
    return node;
}

QStringList RepositoryHarness::takeMessages()
{
    QObject *box = view(QStringLiteral("messageBox"));
    // Without the box the result is an empty list.
    if (!box)
        return {};
    const QStringList messages = box->property("messages").toStringList();
    // Clearing the list and closing the box means the next call sees only newer messages.
    box->setProperty("messages", QVariantList());
    box->setProperty("open", false);
    return messages;
}

bool RepositoryHarness::waitIdle(int timeout)
{
    // Idle means no action running and none queued; the result is false if the timeout passes
    // first.
    return QTest::qWaitFor([this] { return !m_state->hasActiveAction() && m_state->queuedActionCount() == 0; },
                           timeout);
}

QByteArray RepositoryHarness::urlOf(const QString &path)
{
    return QUrl::fromLocalFile(path).toString().toUtf8();
}

}
