#pragma once

#include "git/GitEnvironment.h"

#include <QJSValue>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSplashScreen>
#include <QString>

#include <functional>

class QQmlApplicationEngine;
class QSplashScreen;
class UserAction;
class UserActionDeferrable;

// The one object through which the views see and drive the program (`theState`).
// The core lives in app/AppState.cpp; each workflow implements its members in its own
// source file under workflows/.
class AppState : public QObject, public GitEnvironment
{
    Q_OBJECT

    Q_PROPERTY(QString mainState READ mainState NOTIFY mainStateChanged)
    Q_PROPERTY(QString mainStateBase READ mainStateBase NOTIFY mainStateBaseChanged)
    Q_PROPERTY(QString chooserState READ chooserState NOTIFY chooserStateChanged)
    Q_PROPERTY(QString versionString READ versionString CONSTANT)
    Q_PROPERTY(QString statusLine READ statusLine WRITE setStatusLine NOTIFY statusLineChanged)
    Q_PROPERTY(int progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(QString progressName READ progressName WRITE setProgressName NOTIFY progressNameChanged)
    Q_PROPERTY(bool repositoryEnabled READ repositoryEnabled NOTIFY repositoryEnabledChanged)
    Q_PROPERTY(bool headLineEnabled READ headLineEnabled NOTIFY headLineEnabledChanged)
    Q_PROPERTY(bool updateEnabled READ updateEnabled NOTIFY updateEnabledChanged)
    Q_PROPERTY(bool commitEnabled READ commitEnabled NOTIFY commitEnabledChanged)
    Q_PROPERTY(bool pushEnabled READ pushEnabled NOTIFY pushEnabledChanged)
    Q_PROPERTY(bool mergeEnabled READ mergeEnabled NOTIFY mergeEnabledChanged)
    Q_PROPERTY(bool branchEnabled READ branchEnabled NOTIFY branchEnabledChanged)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY refreshingChanged)
    Q_PROPERTY(bool hasConsole READ hasConsole CONSTANT)
    Q_PROPERTY(QString logFilePath READ logFilePath CONSTANT)
    Q_PROPERTY(bool hasSearchFeature READ hasSearchFeature CONSTANT)
    Q_PROPERTY(bool hasActiveAction READ hasActiveAction NOTIFY hasActiveActionChanged)

public:
    enum MainStates {
        MainStateStateNone = 0,
        MainStateOverview = 1,
        MainStateGuideView = 2,
        MainStateUpdateView = 3,
        MainStateCommitView = 4,
        MainStatePushView = 5,
        MainStateMergeView = 6,
        MainStateBranchView = 7,
        MainStateNewRepositoryView = 8,
        MainStateCloneRepositoryView = 9,
        MainStateScanning = 10,
        MainStateUnavailableRepository = 11,
    };
    Q_ENUM(MainStates)

    enum ChooserStates { ChooserStateNone = 0, ChooserStateOpen = 1 };
    Q_ENUM(ChooserStates)

    // One record of the main-state stack. A caller that pushed a record may keep it and
    // change it later; the change becomes visible when the records above it are popped.
    struct StateInfo
    {
        MainStates state;
    };

    explicit AppState(QObject *parent = nullptr);
    ~AppState() override;

    // GitEnvironment
    const QMap<QString, QString> &environment() override { return m_environment; }

    static QString mainStateName(MainStates state);
    static QString chooserStateName(ChooserStates state);

    // Main states
    QString mainState() const;
    QString mainStateBase() const;
    MainStates mainStateValue() const;
    MainStates mainStateBaseValue() const { return m_stateStack.last()->state; }
    int mainStateDepth() const { return m_stateStack.size(); }
    StateInfo *pushMainState();
    void popMainState();
    void resetMainState();
    void setMainStateOverride(MainStates state);
    MainStates mainStateOverride() const { return m_override; }
    QString chooserState() const { return chooserStateName(m_chooserState); }
    ChooserStates chooserStateValue() const { return m_chooserState; }
    void setChooserState(ChooserStates state);

    // Status line and progress
    QString statusLine() const { return m_statusLine; }
    void setStatusLine(const QString &text);
    bool statusLineErrorLatched() const { return m_errorLatch; }
    void clearStatusLineError() { m_errorLatch = false; }
    int progress() const { return m_progress; }
    void setProgress(int value);
    QString progressName() const { return m_progressName; }
    void setProgressName(const QString &name);

    // Enabling flags
    bool repositoryEnabled() const { return m_repositoryEnabled; }
    bool headLineEnabled() const { return m_headLineEnabled; }
    bool updateEnabled() const { return m_updateEnabled; }
    bool commitEnabled() const { return m_commitEnabled; }
    bool pushEnabled() const { return m_pushEnabled; }
    bool mergeEnabled() const { return m_mergeEnabled; }
    bool branchEnabled() const { return m_branchEnabled; }
    void setActionFlags(bool value);
    int blockingCount() const { return m_blockingCount; }

    QString versionString() const;
    bool hasConsole() const { return false; }
    QString logFilePath() const;
    bool hasSearchFeature() const;
    QString clientId() const { return m_clientId; }

    // The action framework
    bool refreshing() const;
    bool hasActiveAction() const { return m_activeAction != nullptr; }
    UserAction *activeAction() const { return m_activeAction; }
    int queuedActionCount() const { return m_queue.size(); }
    void startActiveAction(UserAction *action);
    void postActiveAction(UserActionDeferrable *action);
    void postActiveAction(std::function<int()> function);
    void deleteActiveAction();
    bool isLoadPending() const;

    // QML objects
    void setEngine(QQmlApplicationEngine *engine) { m_engine = engine; }
    QQmlApplicationEngine *engine() const { return m_engine; }
    QObject *getQMLObject(const QString &name);
    void setSplashScreen(QSplashScreen *splash) { m_splash = splash; }

    // Questions answered by C++ functions
    void questionBox(const QString &question, std::function<void(bool)> answer);
    void questionBox(const QString &title, const QString &question, std::function<void(bool)> answer);
    void questionBoxGuide(const QString &title, const QString &question, bool guideYes, bool guideNo,
                          std::function<void(bool)> answer);
    void questionBox(const QString &title, const QString &question, std::function<void(QString)> answer,
                     bool password);

    // Replaces the environment map git children get (the ask-pass hook fills it).
    QMap<QString, QString> &environmentMap() { return m_environment; }

public slots:
    void setMainState(MainStates state, StateInfo *ref);
    void setMainState(MainStates state) { setMainState(state, nullptr); }
    void mainWindowIsShown();
    void setStatusLineTimeout(QString string, bool error = false, int timeout = 3000);
    void messageBox(QString message);
    void messageBox(QString title, QString message);
    void questionBox(QString question, QJSValue value);
    void questionBox(QString title, QString question, QJSValue answerFunction);
    void onClickedHeadLine();
    void onCancelActiveAction();
    void onFinishedUserAction();
    void determinedActionStarted();
    void determinedActionFinished();
    void progressIncrement();
    void terminalOut(QString string);
    void terminalOutFinish();
    void copyVersionString2Clipboard();
    QString fixedFont();
    QString localPathFromUrl(QString url);
    QString chopPathComponent(QString pathUrl);
    QString getAllNeatMessage();
    QString getAllNeatIcon();
    void onOpenExternalTerminal();
    void onOpenExternalFileManager();

signals:
    void mainStateChanged();
    void mainStateBaseChanged();
    void chooserStateChanged();
    void statusLineChanged();
    void progressChanged();
    void progressNameChanged();
    void repositoryEnabledChanged();
    void headLineEnabledChanged();
    void updateEnabledChanged();
    void commitEnabledChanged();
    void pushEnabledChanged();
    void mergeEnabledChanged();
    void branchEnabledChanged();
    void refreshingChanged();
    void hasActiveActionChanged();

private slots:
    void messageBoxOpenChanged();

private:
    // Which base state the repository model calls for (see resetMainState).
    enum class Selection { Available, Unavailable, NothingLoaded, EmptyModel };
    Selection repositorySelection() const;
    bool loadedRepositoryAvailable() const;
    void refreshEnabling();
    void setRepositoryEnabled(bool value);
    void setHeadLineEnabled(bool value);
    QObject *openQuestion(const QString &question, const std::function<QVariant(QObject *box)> &open);

    QMap<QString, QString> m_environment;
    QList<StateInfo *> m_stateStack;
    MainStates m_override = MainStateStateNone;
    ChooserStates m_chooserState = ChooserStateNone;

    QString m_statusLine = QStringLiteral("Ready.");
    bool m_errorLatch = false;
    int m_progress = 0;
    QString m_progressName = QStringLiteral("Scanning...");

    bool m_repositoryEnabled = true;
    bool m_headLineEnabled = true;
    bool m_updateEnabled = false;
    bool m_commitEnabled = false;
    bool m_pushEnabled = false;
    bool m_mergeEnabled = false;
    bool m_branchEnabled = false;
    int m_blockingCount = 0;

    UserAction *m_activeAction = nullptr;
    QList<UserAction *> m_queue;

    QQmlApplicationEngine *m_engine = nullptr;
    QPointer<QObject> m_messageBox;
    bool m_messageBoxConnected = false;
    QPointer<QSplashScreen> m_splash;
    QString m_clientId;
};
