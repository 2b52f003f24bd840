#pragma once

#include <QObject>
#include <QString>

class QTimer;
class AppState;

// Shows the waiting view when an operation runs longer than its delay; closes it when
// the screen is destroyed together with its action.
class WaitingScreen : public QObject
{
    Q_OBJECT
public:
    WaitingScreen(QObject *parent, int delayMs, const QString &text);
    ~WaitingScreen() override;

    bool isOpen() const { return m_open; }

    // The application state the screen drives; set once by AppState's construction.
    static void setAppState(AppState *state);

signals:
    void open();
    void close();

private slots:
    void openScreen();

private:
    QTimer *m_timer = nullptr;
    bool m_open = false;
    QString m_text;
};
