#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QTimer;
class WorkflowHost;

// Shows the waiting view when an operation runs longer than its delay; closes it when
// the screen is destroyed together with its action.
class WaitingScreen : public QObject
{
    Q_OBJECT
public:
    WaitingScreen(WorkflowHost *host, QObject *parent, int delayMs, const QString &text);
    ~WaitingScreen() override;

    bool isOpen() const { return m_open; }

signals:
    void open();
    void close();

private slots:
    void openScreen();

private:
    WorkflowHost *m_host;
    // The host outlives its actions; the screen only checks that it is still there.
    QPointer<QObject> m_hostObject;
    QTimer *m_timer = nullptr;
    bool m_open = false;
    QString m_text;
};
