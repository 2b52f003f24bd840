#pragma once

#include <QQuickItem>
#include <QString>

class Screen;

// The Qt Quick item of one terminal: owns its Screen and routes keys and input-method text
// to it. The program also writes its own command log into it (`log`).
class TerminalScreen : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(Screen *screen READ screen CONSTANT)
    Q_PROPERTY(bool inputEnabled READ inputEnabled WRITE setInputEnabled NOTIFY inputEnabledChanged)
public:
    explicit TerminalScreen(QQuickItem *parent = nullptr);
    ~TerminalScreen() override;

    Screen *screen() const { return m_screen; }
    bool inputEnabled() const { return m_inputEnabled; }
    void setInputEnabled(bool enabled);
    // The user has typed on the shell's current line without sending it.
    bool pendingInput() const { return m_pendingInput; }

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

public slots:
    void start(const QString &workingDirectory);
    // Shows text in the terminal as if the shell had printed it (it is not executed).
    void log(const QString &text, bool newline = false);
    // Asks the shell for a fresh prompt below the log.
    void logFinish();

signals:
    void inputEnabledChanged(bool inputEnabled);
    void aboutToBeDestroyed(TerminalScreen *screen);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;

private:
    void discardTypedLine();

    Screen *m_screen;
    bool m_inputEnabled = true;
    bool m_pendingInput = false;
};
