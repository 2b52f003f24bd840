#pragma once

#include "app/AppState.h"
#include "models/DiffModel.h"
#include "models/LogModel.h"
#include "models/ProjectIconChangeHandler.h"
#include "models/RepositoryModel.h"

#include <QQmlAbstractUrlInterceptor>
#include <QQmlApplicationEngine>
#include <QStringList>
#include <QUrl>

#include <memory>

namespace testsupport {

class ScratchRepo;
// A repository named `name` with one commit of "a.txt".
ScratchRepo committedRepo(const QString &name);

// AppState with the real models and a tiny root window of stand-ins for the views the
// repository actions drive: "messageBox", "newRepositoryView", "cloneRepositoryView" and
// the open dialog of "qrc:/OpenRepositoryDialog.qml".
class RepositoryHarness
{
public:
    RepositoryHarness();
    ~RepositoryHarness();

    AppState *state() const { return m_state; }
    RepositoryModel *model() const { return m_model; }
    DiffModel *diffModel() const { return m_diffModel; }
    LogModel *logModel() const { return m_logModel; }
    ProjectIconChangeHandler *icons() const { return m_icons.get(); }
    QObject *view(const QString &objectName) const;

    // Adds the repository at `path` to the list and selects it.
    RepositoryModel::Node *addAndSelect(const QString &path);
    // Messages shown since the last call; closes the box.
    QStringList takeMessages();
    // Runs the event loop until no action is active or queued.
    bool waitIdle(int timeout = 10000);

    static QByteArray urlOf(const QString &path);

private:
    class Interceptor : public QQmlAbstractUrlInterceptor
    {
    public:
        QUrl dialog;
        QUrl intercept(const QUrl &url, DataType) override
        {
            return url == QUrl(QStringLiteral("qrc:/OpenRepositoryDialog.qml")) ? dialog : url;
        }
    };

    std::unique_ptr<ProjectIconChangeHandler> m_icons;
    Interceptor m_interceptor;
    QQmlApplicationEngine *m_engine = nullptr;
    AppState *m_state = nullptr;
    DiffModel *m_diffModel = nullptr;
    RepositoryModel *m_model = nullptr;
    LogModel *m_logModel = nullptr;
};

}
