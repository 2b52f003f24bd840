#include "app/Bootstrap.h"

#include "app/AppState.h"
#include "app/FatalError.h"
#include "app/Logger.h"
#include "app/QMLClipboard.h"
#include "app/QMLEventFilter.h"
#include "models/DiffModel.h"
#include "models/LogModel.h"
#include "models/OpenStateProvider.h"
#include "models/PushModel.h"
#include "models/ProjectIconChangeHandler.h"
#include "models/QMLSharedObject.h"
#include "models/Ref.h"
#include "git/Git.h"
#include "models/RepositoryModel.h"
#include "models/RowLimitModel.h"
#include "app/Shortcut.h"
#include "platform/Console.h"
#include "platform/QuitOnSignal.h"
#include "qml/Resources.h"
#include "terminal/TerminalRegistration.h"
#include "workflows/RemoteWorkflow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPixmap>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QSettings>
#include <QSplashScreen>
#include <QTimer>

#include <memory>

#include <git2.h>

namespace lorvane {

struct Bootstrap::Private
{
    std::unique_ptr<QSplashScreen> splash;
    QPointer<QQmlApplicationEngine> engine;
    QPointer<AppState> state;
    QPointer<QQuickWindow> window;
    QPointer<QQuickItem> rootItem;
    bool libgit2Initialised = false;
    bool started = false;
    // Process-wide models; no parents, released at shut-down.
    QPointer<ProjectIconChangeHandler> iconHandler;
    QPointer<DiffModel> diffModel;
    QPointer<LogModel> logModel;
    QPointer<RepositoryModel> repositoryModel;
    QPointer<QObject> repositoryView;
    // The window's content (a Loader), built once the first frame is on the screen.
    QPointer<QObject> content;
    bool contentShown = false;
    bool contentLoaded = false;
    bool listRestored = false;
    // The remembered repository is opened only after the window is shown.
    bool startUpPending = false;
    bool ready = false;
};

Bootstrap::Bootstrap()
    : d(new Private)
{
}

Bootstrap::~Bootstrap()
{
    if (d->started)
        shutDown();
}

void Bootstrap::setIdentity()
{
    QCoreApplication::setOrganizationName(QStringLiteral("tarnholt"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("tarnholt"));
    QCoreApplication::setApplicationName(QStringLiteral("Lorvane"));
    // Lets the desktop match the windows with the installed desktop entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral(LORVANE_APP_ID));
}

void registerQmlTypes()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    const char *uri = "tarnholt";
    // The views name roles and states by these types' enumerations, never by their numbers.
    qmlRegisterUncreatableType<RepositoryModel>(uri, 1, 0, "RepositoryModel",
                                                QStringLiteral("List of repositories"));
    qmlRegisterType<Repository>(uri, 1, 0, "Repository");
    qmlRegisterType<Shortcut>(uri, 1, 0, "Shortcut");
    qmlRegisterUncreatableType<LogModel>(uri, 1, 0, "LogModel", QStringLiteral("List of git commits"));
    qmlRegisterType<Git>(uri, 1, 0, "Git");
    qmlRegisterType<QMLEventFilter>(uri, 1, 0, "EventFilter");
    qmlRegisterType<QMLClipboard>(uri, 1, 0, "Clipboard");
    qmlRegisterType<QMLSharedObject>(uri, 1, 0, "SharedObject");
    qmlRegisterUncreatableMetaObject(Ref::staticMetaObject, uri, 1, 0, "Ref",
                                     QStringLiteral("A git reference, e.g. branch, tag, ... "));
    qmlRegisterType<DiffModel>(uri, 1, 0, "DiffModel");
    qmlRegisterType<RowLimitModel>(uri, 1, 0, "RowLimitModel");
    qmlRegisterUncreatableType<FileDiffInterface>(
        uri, 1, 0, "FileDiffInterface",
        QStringLiteral("FileDiff is just an interface and can not be created directly."));
    qmlRegisterType<AppState>(uri, 1, 0, "AppState");
}

// Where the main window was last: the centre of the screen holding the remembered
// top-left corner, or a null point.
static QPoint rememberedScreenCentre()
{
    QSettings settings;
    const QVariant x = settings.value(QStringLiteral("x"));
    const QVariant y = settings.value(QStringLiteral("y"));
    if (!x.isValid() || !y.isValid())
        return {};
    bool okX = false, okY = false;
    const QPoint corner(x.toInt(&okX), y.toInt(&okY));
    if (!okX || !okY)
        return {};
    if (QScreen *screen = QGuiApplication::screenAt(corner))
        return screen->geometry().center();
    return {};
}

bool Bootstrap::start()
{
    d->started = true;
    initResources();
    platform::attachParentConsole();
    setIdentity();

    d->splash.reset(new QSplashScreen(QPixmap(QStringLiteral(":/splash.png"))));
    const QPoint centre = rememberedScreenCentre();
    if (!centre.isNull())
        d->splash->move(centre.x() - 200, centre.y() - 100);
    d->splash->show();
    d->splash->showMessage(QStringLiteral("Starting Lorvane"), Qt::AlignLeft, Qt::black);

    if (!Logger::setUp())
        fatalError(QStringLiteral("Fatal Error: Failed to open logfile for writing!"));
    Logger::applyFilterRules();

    registerQmlTypes();

    const int awesome = QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/fonts/awesome/fontawesome-webfont.ttf"));
    const int roboto = QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/fonts/roboto/Roboto-Regular.ttf"));
    if (awesome < 0 || roboto < 0)
        qWarning("Bootstrap: failed to add the application fonts");
    const QStringList robotoFamilies = QFontDatabase::applicationFontFamilies(roboto);
    if (!robotoFamilies.isEmpty())
        QGuiApplication::setFont(QFont(robotoFamilies.first()));

    d->engine = new QQmlApplicationEngine();

    d->state = new AppState();
    d->state->setEngine(d->engine);
    d->state->setSplashScreen(d->splash.get());
    startRepositories();

    d->engine->rootContext()->setContextProperty(QStringLiteral("theState"), d->state);
    d->engine->rootContext()->setContextProperty(QStringLiteral("thePushModel"),
                                                 d->state->remoteWorkflow()->pushModel());
    registerTerminalQmlTypes();

    d->engine->load(QUrl(QStringLiteral("qrc:/main.qml")));
    const QList<QObject *> roots = d->engine->rootObjects();
    if (roots.isEmpty()) {
        fatalError(QStringLiteral("Error: No root QML Object found, closing Application"));
        return false;
    }
    d->window = qobject_cast<QQuickWindow *>(roots.first());
    if (!d->window) {
        fatalError(QStringLiteral("Error: No root Window found, closing Application"));
        return false;
    }
    d->rootItem = d->window->contentItem();
    d->content = roots.first()->findChild<QObject *>(QStringLiteral("windowContent"));
    if (!d->content)
        qCritical("Bootstrap::start(): the root window has no content to build");
    // Nothing but the window's bars stands between the user and the first frame: the views,
    // the repositories' submodules and order, the remembered repository's load and the
    // status scans all come after it. The frame may be reported from the render thread.
    QObject::connect(d->window, &QQuickWindow::frameSwapped, d->window, [this] { showContent(); },
                     Qt::QueuedConnection);
    // A window that is not drawn at once (started minimised, say) is built all the same.
    QTimer::singleShot(1000, d->window, [this] { showContent(); });
    return true;
}

void Bootstrap::showContent()
{
    if (d->contentShown || !d->started)
        return;
    d->contentShown = true;
    // Nothing before the first frame reads a repository.
    git_libgit2_init();
    d->libgit2Initialised = true;
    if (d->content) {
        d->content->setProperty("active", true);
        if (d->content->property("status").toInt() != 1) // Loader.Ready
            qCritical("Bootstrap::showContent(): the window's content could not be made");
    }
    contentLoaded();
    restoreNextRepository();
}

// The remembered repositories' work in slices of a few milliseconds, one slice per turn of
// the event loop, so the window keeps answering. (Turns can be as far apart as frames.)
void Bootstrap::restoreNextRepository()
{
    if (!d->started || !d->repositoryModel)
        return;
    QElapsedTimer slice;
    slice.start();
    while (d->repositoryModel->restoreNext()) {
        if (slice.elapsed() >= 8) {
            QTimer::singleShot(0, d->repositoryModel, [this] { restoreNextRepository(); });
            return;
        }
    }
    d->listRestored = true;
    finishStart();
}

void Bootstrap::contentLoaded()
{
    if (d->contentLoaded || !d->started)
        return;
    d->contentLoaded = true;
    d->repositoryView = d->window->findChild<QObject *>(QStringLiteral("repositoryView"));
    // The views that a load's messages and questions need exist now.
    if (d->startUpPending) {
        d->startUpPending = false;
        d->state->startStartUp();
    }
    finishStart();
}

void Bootstrap::finishStart()
{
    if (!d->contentLoaded || !d->listRestored || d->ready)
        return;
    d->ready = true;
    if (d->repositoryView)
        d->repositoryModel->restoreExpandedState(d->repositoryView);
    // The status scans start git for each repository in turn: from the next turn on, so the
    // window is drawn with its views first.
    if (d->iconHandler) {
        QPointer<ProjectIconChangeHandler> handler = d->iconHandler;
        QTimer::singleShot(0, handler, [this, handler] {
            if (handler && d->started && handler->isIdle())
                handler->start(0);
        });
    }
}

bool Bootstrap::isReady() const
{
    return d->ready;
}

void Bootstrap::shutDown()
{
    if (!d->started)
        return;
    d->started = false;
    if (d->repositoryView && d->repositoryModel)
        d->repositoryModel->saveExpandedState(d->repositoryView);
    writeRepositories();
    // No new status scan may start from here on: the objects they run with go next.
    if (d->iconHandler)
        d->iconHandler->stopAll();
    if (d->engine)
        d->engine->deleteLater();
    if (d->state)
        d->state->deleteLater();
    for (QObject *object : std::initializer_list<QObject *>{d->logModel, d->diffModel, d->repositoryModel,
                                                            d->iconHandler}) {
        if (object)
            object->deleteLater();
    }
    // Run the deferred deletions now, so nothing touches libgit2 after its shut-down.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (d->libgit2Initialised) {
        git_libgit2_shutdown();
        d->libgit2Initialised = false;
    }
    Logger::restore();
    d->splash.reset();
}

void Bootstrap::startRepositories()
{
    d->iconHandler = new ProjectIconChangeHandler();
    if (!d->diffModel) {
        d->diffModel = new DiffModel();
        d->diffModel->setOpenStateProvider(new OpenStateProvider(d->diffModel));
        d->engine->rootContext()->setContextProperty(QStringLiteral("theDiffModel"), d->diffModel);
    }

    d->repositoryModel = new RepositoryModel(d->state);
    d->repositoryModel->setSortOrder(RepositoryModel::SortDate);
    d->repositoryModel->setIconChangeHandler(d->iconHandler);
    {
        QSettings settings;
        d->repositoryModel->readRememberedList(settings);
        d->state->restoreAmendCommit(settings.value(QStringLiteral("amendLastCommit")).toBool());
    }
    d->repositoryModel->setWriteThrough(true);
    d->engine->rootContext()->setContextProperty(QStringLiteral("theRepositoryModel"), d->repositoryModel);

    if (!d->logModel) {
        d->logModel = new LogModel(d->state->refsProvider(), d->state);
        d->logModel->setTrackUpdateState(true);
        d->engine->rootContext()->setContextProperty(QStringLiteral("theLogModel"), d->logModel);
    }

    d->state->setModels(d->diffModel, d->logModel, d->repositoryModel);
    // Without a remembered repository the first state needs no repository opened.
    if (d->repositoryModel->hasSelection())
        d->startUpPending = true;
    else
        d->state->startStartUp();
}

void Bootstrap::writeRepositories()
{
    if (!d->repositoryModel)
        return;
    QSettings settings;
    settings.setValue(QStringLiteral("amendLastCommit"), d->state ? d->state->amendCommit() : false);
    d->repositoryModel->writeSettings(settings);
}

RepositoryModel *Bootstrap::repositoryModel() const { return d->repositoryModel; }
AppState *Bootstrap::state() const { return d->state; }
QQmlApplicationEngine *Bootstrap::engine() const { return d->engine; }
QQuickWindow *Bootstrap::window() const { return d->window; }
QSplashScreen *Bootstrap::splash() const { return d->splash.get(); }

static bool haveDisplay()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty())
        return true;
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

int runApplication(int argc, char **argv)
{
    if (!haveDisplay()) {
        fprintf(stderr,
                "Lorvane needs a display. None was found (DISPLAY and WAYLAND_DISPLAY are empty).\n"
                "Run it on a desktop, or under a virtual display:  xvfb-run -a %s\n"
                "or without any window:  QT_QPA_PLATFORM=offscreen %s\n",
                argv[0], argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    int code = 1;
    {
        Bootstrap bootstrap;
        // Before start-up: a termination request that arrives while the window is being
        // built is then handled by the event loop as a normal quit.
        platform::quitEventLoopOnTermination();
        if (bootstrap.start())
            code = platform::terminationRequested() ? 0 : app.exec();
        bootstrap.shutDown();
    }
    return code;
}

}
