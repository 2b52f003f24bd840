/*
 * Holds the application's shared UI state and runs user actions one at a time. Main states form a
 * stack of StateInfo, and an override, used for the scanning view, hides the top entry while it is
 * set. The status line, progress and enabled flags are properties with change signals. Actions
 * enter through startActiveAction() or postActiveAction(): one is active and the rest wait in
 * m_queue. onFinishedUserAction() starts the next one only after a success and drops the whole
 * queue otherwise. Message and question boxes are QML functions called by name on one shared box
 * object, and answers come back through LambdaWrapper slots.
 */
#include "app/AppState.h"

#include "workflows/LambdaWrapper.h"
#include "models/JsCallback.h"
#include "app/Logger.h"
#include "workflows/AskPassServer.h"
#include "workflows/UserAction.h"
#include "models/RepositoryModel.h"
#include "terminal/TerminalOutput.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QMetaObject>
#include <QQmlApplicationEngine>
#include <QQmlProperty>
#include <QRandomGenerator>
#include <QSplashScreen>
#include <QTimer>
#include <QUrl>
#include <QDir>

#ifndef LORVANE_VERSION_STRING
// Fallback text when the build defines no version.
#define LORVANE_VERSION_STRING "v0.0.0"
#endif

// The view numbers of WorkflowHost and AppState's main states must match one to one, so a value of
// one can be used as the other; the build stops if they differ.
static_assert(int(WorkflowHost::ViewOverview) == AppState::MainStateOverview
                  && int(WorkflowHost::ViewUpdate) == AppState::MainStateUpdateView
                  && int(WorkflowHost::ViewCommit) == AppState::MainStateCommitView
                  && int(WorkflowHost::ViewPush) == AppState::MainStatePushView
                  && int(WorkflowHost::ViewMerge) == AppState::MainStateMergeView
                  && int(WorkflowHost::ViewBranch) == AppState::MainStateBranchView,
              "WorkflowHost's views are AppState's main states");

AppState::AppState(QObject *parent)
    : QObject(parent)
{
    // The stack is never empty: it starts with the guide view, and popMainState() never removes
    // the last entry, so m_stateStack.last() is always valid.
    m_stateStack.append(new StateInfo{MainStateGuideView});
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    // A 20-character client id, each character drawn from the 52 letters by the global random
    // generator.
    for (int i = 0; i < 20; ++i)
        m_clientId.append(QLatin1Char(letters[QRandomGenerator::global()->bounded(52)]));
    connect(this, &AppState::mainStateChanged, this, &AppState::mainStateBaseChanged);
    initRepositories();
    initializeAskHookServer();
    initToolsAndVersionCheck();
    initRemotes();
}

AppState::~AppState()
{
    saveRememberedChoices();
    // Queued actions that never ran are deleted along with the active one.
    qDeleteAll(m_queue);
    m_queue.clear();
    delete m_activeAction;
    m_activeAction = nullptr;
    qDeleteAll(m_stateStack);
}

QString AppState::mainStateName(MainStates state)
{
    switch (state) {
    case MainStateStateNone: return QString();
    case MainStateOverview: return QStringLiteral("Overview");
    case MainStateGuideView: return QStringLiteral("GuideView");
    case MainStateUpdateView: return QStringLiteral("UpdateView");
    case MainStateCommitView: return QStringLiteral("CommitView");
    case MainStatePushView: return QStringLiteral("PushView");
    case MainStateMergeView: return QStringLiteral("MergeView");
    case MainStateBranchView: return QStringLiteral("BranchView");
    case MainStateNewRepositoryView: return QStringLiteral("NewRepositoryView");
    case MainStateCloneRepositoryView: return QStringLiteral("CloneRepositoryView");
    case MainStateScanning: return QStringLiteral("Scanning");
    case MainStateUnavailableRepository: return QStringLiteral("UnavailableRepository");
    }
    return QString();
}

QString AppState::chooserStateName(ChooserStates state)
{
    return state == ChooserStateOpen ? QStringLiteral("open") : QString();
}

// ---- main states -------------------------------------------------------------------

AppState::MainStates AppState::mainStateValue() const
{
    // The override wins whenever it is set: while the waiting view is open, mainState() reads
    // 'Scanning' even if the stack top holds 'Overview'.
    return m_override != MainStateStateNone ? m_override : m_stateStack.last()->state;
}

QString AppState::mainState() const
{
    return mainStateName(mainStateValue());
}

QString AppState::mainStateBase() const
{
    // The base name ignores the override and shows the stack top.
    return mainStateName(m_stateStack.last()->state);
}

void AppState::setMainState(MainStates state, StateInfo *ref)
{
    // With ref an entry lower in the stack can be changed. The signal fires only when the changed
    // entry is the visible top and no override hides it.
    StateInfo *target = ref ? ref : m_stateStack.last();
    const bool changed = target->state != state;
    target->state = state;
    if (changed && target == m_stateStack.last() && m_override == MainStateStateNone)
        emit mainStateChanged();
}

void AppState::setWaitingView(bool open, const QString &text)
{
    if (open) {
        setProgress(0);
        setProgressName(text);
        // The scanning override hides the main state until setWaitingView(false) clears it.
        setMainStateOverride(MainStateScanning);
        setStatusLine(text);
    } else {
        setMainStateOverride(MainStateStateNone);
        setStatusLine(QStringLiteral("Ready."));
    }
}

AppState::StateInfo *AppState::pushMainState()
{
    // The new top copies the current state, so a push alone changes nothing visible and emits no
    // signal.
    m_stateStack.append(new StateInfo{m_stateStack.last()->state});
    return m_stateStack.last();
}

void AppState::popMainState()
{
    // The bottom entry is never popped.
    if (m_stateStack.size() <= 1)
        return;
    StateInfo *top = m_stateStack.takeLast();
    // The change is announced only when the state beneath the popped entry differs from it.
    const bool changed = top->state != m_stateStack.last()->state;
    delete top;
    if (changed && m_override == MainStateStateNone)
        emit mainStateChanged();
}

void AppState::resetMainState()
{
    // Each selection case picks the main state and whether the chooser is open. For example,
    // Unavailable shows the unavailable view with the chooser open, and EmptyModel shows the guide
    // with it closed.
    switch (repositorySelection()) {
    case Selection::Available:
        setChooserState(ChooserStateNone);
        setMainState(MainStateOverview);
        break;
    case Selection::Unavailable:
        setMainState(MainStateUnavailableRepository);
        setChooserState(ChooserStateOpen);
        break;
    case Selection::NothingLoaded:
        setMainState(MainStateGuideView);
        setChooserState(ChooserStateOpen);
        break;
    case Selection::EmptyModel:
        setChooserState(ChooserStateNone);
        setMainState(MainStateGuideView);
        break;
    }
}

void AppState::setMainStateOverride(MainStates state)
{
    if (m_override == state)
        return;
    m_override = state;
    emit mainStateChanged();
}

void AppState::setChooserState(ChooserStates state)
{
    if (m_chooserState == state)
        return;
    m_chooserState = state;
    emit chooserStateChanged();
}

void AppState::onClickedHeadLine()
{
    // The headline toggles the chooser. Opening it pushes a state, so closing it pops back to
    // whatever view was showing before.
    if (m_chooserState == ChooserStateOpen) {
        setChooserState(ChooserStateNone);
        popMainState();
    } else {
        pushMainState();
        setMainState(MainStateGuideView);
        setChooserState(ChooserStateOpen);
    }
}

void AppState::onCancelActiveAction()
{
    // Cancelling is what clears the error latch, so the status line can change again.
    m_errorLatch = false;
    resetMainState();
}

// ---- status line and progress ------------------------------------------------------

void AppState::setStatusLine(const QString &text)
{
    // While an error is latched its text stays and plain updates are dropped.
    if (m_errorLatch)
        return;
    m_statusLine = text;
    emit statusLineChanged();
}

void AppState::setStatusLineTimeout(const QString &text, bool error, int timeout)
{
    // An error latches its text: a latched text is neither replaced here nor reset by any timer.
    if (!m_errorLatch) {
        m_errorLatch = error;
        m_statusLine = text;
        emit statusLineChanged();
    }
    // Each call has its own timer and none is cancelled: the first to expire resets
    // whatever is shown then.
    QTimer::singleShot(timeout, timeout >= 2000 ? Qt::CoarseTimer : Qt::PreciseTimer, this, [this] {
        if (m_errorLatch)
            return;
        m_statusLine = QStringLiteral("Ready.");
        emit statusLineChanged();
    });
}

void AppState::setProgress(int value)
{
    // Clamped to 0..100: 130 becomes 100 and -5 becomes 0.
    m_progress = qBound(0, value, 100);
    emit progressChanged();
}

void AppState::setProgressName(const QString &name)
{
    if (m_progressName == name)
        return;
    m_progressName = name;
    emit progressNameChanged();
}

void AppState::progressIncrement()
{
    // Adds 0, 1 or 2 and wraps past 100 to 0, so the bar keeps moving while output flows. For
    // example, 99 + 2 = 101 wraps to 0.
    int value = m_progress + int(QRandomGenerator::global()->generate() % 3);
    if (value > 100)
        value = 0;
    setProgress(value);
}

// ---- enabling ----------------------------------------------------------------------

void AppState::setActionFlags(bool value)
{
    // Each entry pairs a member with its change signal, so one loop sets all five flags and
    // signals only those that changed.
    struct Flag { bool *member; void (AppState::*signal)(); };
    const Flag flags[] = {
        {&m_updateEnabled, &AppState::updateEnabledChanged},
        {&m_commitEnabled, &AppState::commitEnabledChanged},
        {&m_pushEnabled, &AppState::pushEnabledChanged},
        {&m_mergeEnabled, &AppState::mergeEnabledChanged},
        {&m_branchEnabled, &AppState::branchEnabledChanged},
    };
    for (const Flag &flag : flags) {
        if (*flag.member == value)
            continue;
        *flag.member = value;
        emit(this->*flag.signal)();
    }
}

void AppState::setRepositoryEnabled(bool value)
{
    if (m_repositoryEnabled == value)
        return;
    m_repositoryEnabled = value;
    emit repositoryEnabledChanged();
}

void AppState::setHeadLineEnabled(bool value)
{
    if (m_headLineEnabled == value)
        return;
    m_headLineEnabled = value;
    emit headLineEnabledChanged();
}

void AppState::determinedActionStarted()
{
    setActionFlags(false);
    setRepositoryEnabled(false);
    setHeadLineEnabled(false);
    // Blocking actions nest: each start adds one to the count.
    ++m_blockingCount;
}

void AppState::determinedActionFinished()
{
    // Each call must pair with determinedActionStarted(). The flags come back only when the count
    // is exactly zero again.
    --m_blockingCount;
    if (m_blockingCount == 0) {
        setActionFlags(true);
        setRepositoryEnabled(true);
        setHeadLineEnabled(true);
    }
}

void AppState::refreshEnabling()
{
    // The repository stays enabled in every case; the action flags and the headline follow whether
    // the selection is available.
    const bool available = loadedRepositoryAvailable();
    setActionFlags(available);
    setHeadLineEnabled(available);
    setRepositoryEnabled(true);
}

void AppState::messageBoxOpenChanged()
{
    if (!m_messageBox)
        return;
    // The box's open property drives blocking: an open box counts as a blocking action and closing
    // it releases that count.
    if (m_messageBox->property("open").toBool())
        determinedActionStarted();
    else
        determinedActionFinished();
}

// ---- plain values ------------------------------------------------------------------

QString AppState::versionString() const
{
    return QStringLiteral(LORVANE_VERSION_STRING);
}

QString AppState::logFilePath() const
{
    return Logger::logFilePath();
}

bool AppState::hasSearchFeature() const
{
    // Read once on the first call: any non-empty value of LORVANE_EXPERIMENTAL_SEARCH turns the
    // feature on.
    static const bool enabled = !qEnvironmentVariable("LORVANE_EXPERIMENTAL_SEARCH").isEmpty();
    return enabled;
}

void AppState::mainWindowIsShown()
{
    qDebug("Main window shown");
    if (m_splash)
        m_splash->hide();
}

void AppState::copyVersionString2Clipboard()
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(versionString());
}

QString AppState::fixedFont()
{
    return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
}

QString AppState::localPathFromUrl(QString url)
{
    return QDir::toNativeSeparators(QUrl(url).toLocalFile());
}

QString AppState::chopPathComponent(QString pathUrl)
{
    const int slash = pathUrl.lastIndexOf(QLatin1Char('/'));
    if (slash <= 0)
        return pathUrl;
    return pathUrl.left(slash);
}

QString AppState::getAllNeatMessage()
{
    return QStringLiteral("All clean! Nice");
}

QString AppState::getAllNeatIcon()
{
    // fa-check-circle of the icon font.
    return QString(QChar(0xf058));
}

void AppState::terminalOut(const QString &text)
{
    // Each newline in the output advances the progress bar by one random step.
    const int newlines = text.count(QLatin1Char('\n'));
    for (int i = 0; i < newlines; ++i)
        progressIncrement();
    QObject *terminal = m_repositoryModel ? m_repositoryModel->terminal() : nullptr;
    // With no terminal object the text only moves the progress.
    if (!terminal)
        return;
    // The sink is made on the first output and lives until terminalOutFinish() takes it.
    if (!m_terminalOutput)
        m_terminalOutput = std::make_unique<TerminalOutput>(terminal);
    m_terminalOutput->log(text);
}

void AppState::terminalOutFinish()
{
    // finish() turns the event loop while it waits: output or another finish arriving
    // meanwhile gets a sink of its own instead of this one, which is going away.
    std::unique_ptr<TerminalOutput> output = std::move(m_terminalOutput);
    if (output)
        output->finish();
}

// ---- the repository model's view of the selection -----------------------------------

bool AppState::loadedRepositoryAvailable() const
{
    return repositorySelection() == Selection::Available;
}

// ---- actions -----------------------------------------------------------------------

bool AppState::refreshing() const
{
    // Refreshing means an active action reports itself busy; with no action nothing is refreshing.
    return m_activeAction && m_activeAction->isBusy();
}

void AppState::startActiveAction(UserAction *action)
{
    // Only one action may be active at a time; a second one is refused here.
    if (m_activeAction) {
        qCritical("Error: startActiveAction(), there is already an action active.");
        return;
    }
    m_activeAction = action;
    if (action->isBusy())
        emit refreshingChanged();
    emit hasActiveActionChanged();
    // finished() drives the queue, and busyChanged() is passed on as refreshingChanged().
    connect(action, &UserAction::finished, this, &AppState::onFinishedUserAction);
    connect(action, &UserAction::busyChanged, this, &AppState::refreshingChanged);
}

void AppState::postActiveAction(UserActionDeferrable *action)
{
    // With nothing active the action starts at once; otherwise it waits in the queue until every
    // action before it has succeeded.
    if (!m_activeAction) {
        startActiveAction(action);
        action->start();
        return;
    }
    qDebug("AppState::postActiveAction(%s)", action->metaObject()->className());
    m_queue.append(action);
}

void AppState::postActiveAction(std::function<int()> function)
{
    // The function runs when its turn comes, wrapped as a deferrable action like any other.
    postActiveAction(new UserActionDeferrableLambda(std::move(function), this));
}

void AppState::onFinishedUserAction()
{
    if (!m_activeAction)
        return;
    qDebug("AppState::onFinishedUserAction(%s)", m_activeAction->metaObject()->className());
    // The result is read before the action is scheduled for deletion.
    const int result = m_activeAction->result();
    if (result == UserAction::ResultCancelled)
        setStatusLine(QStringLiteral("Ready."));
    deleteActiveAction();
    // Enabling is refreshed only when no blocking action, such as an open message box, holds it
    // off.
    if (m_blockingCount <= 0)
        refreshEnabling();
    // Any result other than success drops the whole queue, so follow-ups posted by an action run
    // only after it succeeded. An empty queue also ends here.
    if (m_queue.isEmpty() || result != UserAction::ResultSuccess) {
        const QList<UserAction *> dropped = m_queue;
        m_queue.clear();
        for (UserAction *action : dropped)
            action->deleteLater();
        emit hasActiveActionChanged();
        return;
    }
    // Only postActiveAction() appends to the queue and it takes deferrable actions, so this cast
    // holds.
    auto *next = static_cast<UserActionDeferrable *>(m_queue.takeFirst());
    startActiveAction(next);
    next->start();
}

void AppState::deleteActiveAction()
{
    if (!m_activeAction) {
        qCritical("AppState::deleteActiveAction(): fatal error no active action");
        emit refreshingChanged();
        return;
    }
    const bool busy = m_activeAction->isBusy();
    // The disconnect comes first so that a late signal from this action cannot reach the queue
    // logic. deleteLater() is used because this runs inside the action's own finished() signal.
    m_activeAction->disconnect(this);
    m_activeAction->deleteLater();
    m_activeAction = nullptr;
    // busy was read before deletion: if the action was busy, refreshing has just turned false.
    if (busy)
        emit refreshingChanged();
}

bool AppState::isLoadPending() const
{
    auto isLoad = [](UserAction *action) {
        // Matched through the meta-object by class name, so subclasses of the load count as well.
        return action && action->inherits("ActionLoadRepository");
    };
    if (isLoad(m_activeAction))
        return true;
    for (UserAction *action : m_queue) {
        if (isLoad(action))
            return true;
    }
    return false;
}

// ---- QML objects and boxes ---------------------------------------------------------

QObject *AppState::getQMLObject(const QString &name)
{
    const QList<QObject *> roots = m_engine ? m_engine->rootObjects() : QList<QObject *>();
    if (roots.isEmpty()) {
        qCritical("AppState::getQMLObject(): failed to get root object");
        return nullptr;
    }
    QObject *root = roots.first();
    if (root->objectName() == name)
        return root;
    if (QObject *found = root->findChild<QObject *>(name, Qt::FindChildrenRecursively))
        return found;
    // Views and popups that the window makes on first use are made now.
    QObject *content = root->findChild<QObject *>(QStringLiteral("windowContent"));
    QObject *item = content ? content->property("item").value<QObject *>() : nullptr;
    QVariant made;
    // Only an item that has a build(QVariant) method is asked; its return value is the new object,
    // or null.
    if (!item || item->metaObject()->indexOfMethod("build(QVariant)") < 0
        || !QMetaObject::invokeMethod(item, "build", Q_RETURN_ARG(QVariant, made), Q_ARG(QVariant, name)))
        return nullptr;
    return made.value<QObject *>();
}

QObject *AppState::openQuestion(const QString &question, const std::function<QVariant(QObject *)> &open,
                                QObject *owner)
{
    // The box object is looked up once and then cached.
    if (!m_messageBox) {
        m_messageBox = getQMLObject(QStringLiteral("messageBox"));
        if (!m_messageBox) {
            qCritical("AppState::messageBox(): failed to get message box");
            return nullptr;
        }
    }
    const QVariant returned = open(m_messageBox);
    // The open-notify connection is made once, not once per question.
    if (!m_messageBoxConnected) {
        m_messageBoxConnected = true;
        QQmlProperty openProperty(m_messageBox, QStringLiteral("open"));
        openProperty.connectNotifySignal(this, SLOT(messageBoxOpenChanged()));
    }
    // A box already on screen keeps its place; the new one waits for its turn.
    if (m_messageBox->property("open").toBool())
        qDebug("AppState::messageBox() already open, queued: '%s'", qUtf8Printable(question));
    else
        m_messageBox->setProperty("open", true);
    // The opening function returns the single question object; it carries the answer signals and
    // can be withdrawn.
    QObject *box = returned.value<QObject *>();
    if (box && owner) {
        // The asker is gone: take its question back, wherever it stands in the queue.
        connect(owner, &QObject::destroyed, box, [box] { QMetaObject::invokeMethod(box, "withdraw"); });
    }
    return box;
}

namespace {
// Calls a QML function with one to four QVariant arguments. Any other count calls nothing and
// returns an empty QVariant.
QVariant callBox(QObject *box, const char *function, const QVariantList &args)
{
    QVariant returned;
    switch (args.size()) {
    case 1:
        QMetaObject::invokeMethod(box, function, Q_RETURN_ARG(QVariant, returned), Q_ARG(QVariant, args[0]));
        break;
    case 2:
        QMetaObject::invokeMethod(box, function, Q_RETURN_ARG(QVariant, returned), Q_ARG(QVariant, args[0]),
                                  Q_ARG(QVariant, args[1]));
        break;
    case 3:
        QMetaObject::invokeMethod(box, function, Q_RETURN_ARG(QVariant, returned), Q_ARG(QVariant, args[0]),
                                  Q_ARG(QVariant, args[1]), Q_ARG(QVariant, args[2]));
        break;
    case 4:
        QMetaObject::invokeMethod(box, function, Q_RETURN_ARG(QVariant, returned), Q_ARG(QVariant, args[0]),
                                  Q_ARG(QVariant, args[1]), Q_ARG(QVariant, args[2]), Q_ARG(QVariant, args[3]));
        break;
    default:
        break;
    }
    return returned;
}
}

void AppState::messageBox(QString message)
{
    // Capturing by reference works because openQuestion() calls the lambda before it returns.
    openQuestion(message, [&](QObject *box) { return callBox(box, "openErrorMessageBox", {message}); });
}

void AppState::messageBox(const QString &title, const QString &message)
{
    openQuestion(message, [&](QObject *box) {
        return callBox(box, "openErrorMessageBoxTitle", {title, message});
    });
}

void AppState::questionBox(const QString &question, std::function<void(bool)> answer)
{
    questionBox(QStringLiteral("Sure?"), question, std::move(answer));
}

static void connectAnswer(QObject *boxObject, LambdaWrapper *wrapper, const char *signal, const char *slot)
{
    QObject::connect(boxObject, signal, wrapper, slot);
}

void AppState::questionBox(const QString &title, const QString &question, std::function<void(bool)> answer)
{
    questionBoxFor(nullptr, title, question, std::move(answer));
}

void AppState::questionBoxFor(QObject *owner, const QString &title, const QString &question,
                              std::function<void(bool)> answer)
{
    QObject *box = openQuestion(
        question, [&](QObject *b) { return callBox(b, "openQuestionMessageBox", {title, question}); }, owner);
    if (box)
        connectAnswer(box, new LambdaWrapper(std::move(answer), box), SIGNAL(answer(bool)), SLOT(exec(bool)));
}

void AppState::questionBoxGuide(const QString &title, const QString &question, bool guideYes, bool guideNo,
                                std::function<void(bool)> answer)
{
    QObject *box = openQuestion(question, [&](QObject *b) {
        return callBox(b, "openQuestionMessageBoxGuide", {title, question, guideYes, guideNo});
    });
    if (box)
        connectAnswer(box, new LambdaWrapper(std::move(answer), box), SIGNAL(answer(bool)), SLOT(exec(bool)));
}

void AppState::questionBox(const QString &title, const QString &question, std::function<void(QString)> answer,
                           bool password)
{
    questionBoxFor(nullptr, title, question, std::move(answer), password);
}

void AppState::questionBoxFor(QObject *owner, const QString &title, const QString &question,
                              std::function<void(QString)> answer, bool password)
{
    QObject *box = openQuestion(
        question, [&](QObject *b) { return callBox(b, "openTextQuestionBox", {title, question, password}); },
        owner);
    if (box)
        connectAnswer(box, new LambdaWrapper(std::move(answer), box), SIGNAL(answerText(QString)),
                      SLOT(exec(QString)));
}

void AppState::questionBox(QString question, QJSValue value)
{
    // A value that is not callable is refused and no box is shown.
    if (!value.isCallable()) {
        qCritical("AppState::questionBox(string, js): answer not callable");
        return;
    }
    questionBox(question, std::function<void(bool)>([value](bool answer) {
                    callJsFunction(value, {answer}, "AppState::questionBox()");
                }));
}

void AppState::questionBox(QString title, QString question, QJSValue answerFunction)
{
    if (!answerFunction.isCallable()) {
        qCritical("AppState::questionBox(title, question, js): answer not callable");
        return;
    }
    questionBox(title, question, std::function<void(bool)>([answerFunction](bool answer) {
                    callJsFunction(answerFunction, {answer}, "AppState::questionBox()");
                }));
}

// ---- prompts of git and ssh ------------------------------------------------------

void AppState::initializeAskHookServer()
{
    // The ask-pass server's environment variables are copied into m_environment once it has
    // started.
    m_askPassServer = new AskPassServer(this, this);
    m_askPassServer->start();
    const QMap<QString, QString> variables = m_askPassServer->environment();
    for (auto it = variables.begin(); it != variables.end(); ++it)
        m_environment.insert(it.key(), it.value());
}
