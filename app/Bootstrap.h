#pragma once

#include <QPointer>
#include <QString>

#include <memory>

class AppState;
class QApplication;
class QObject;
class QQmlApplicationEngine;
class QQuickItem;
class QQuickWindow;
class QSplashScreen;
class RepositoryModel;

namespace lorvane {

// The program's start-up and shut-down, shared by `main` and the end-to-end tests.
// The caller owns the QApplication; everything else lives here.
class Bootstrap
{
public:
    Bootstrap();
    ~Bootstrap();

    // Sets the identity of the application (organisation, name). Call before anything
    // reads settings or standard paths.
    static void setIdentity();

    // Start-up after the application object exists: splash, logging, types, models,
    // AppState, the root document. Returns false (after the fatal-error routine, which
    // normally ends the process) when the root window could not be made.
    bool start();

    // Shut-down after the event loop returned: remembered state written back, objects
    // released, libgit2 shut down, the message handler restored.
    void shutDown();

    // True once the window's views are built, the remembered list is complete (submodules,
    // order) and the remembered repository's load has been started: the window's first frame
    // comes before all that.
    bool isReady() const;

    AppState *state() const;
    RepositoryModel *repositoryModel() const;
    QQmlApplicationEngine *engine() const;
    QQuickWindow *window() const;
    QSplashScreen *splash() const;

private:
    // The repository list: restored from the settings store, handed to AppState, and the
    // first decision of what to show.
    void startRepositories();
    // The repository list and the amend flag back to the settings store.
    void writeRepositories();
    // What follows the first frame: the views, then the remembered list's repository work.
    void showContent();
    void restoreNextRepository();
    void contentLoaded();
    void finishStart();

    struct Private;
    std::unique_ptr<Private> d;
};

// Registers the QML types of the "tarnholt" and "Term" modules; safe to call twice.
void registerQmlTypes();

// The whole program: returns the event loop's exit code.
int runApplication(int argc, char **argv);

}
