#pragma once

#include "terminal/TerminalLog.h"

#include <QElapsedTimer>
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

    enum MouseAction { MousePress, MouseRelease, MouseMove };
    Q_ENUM(MouseAction)
    // The bytes that report a mouse event to the program: button 0-2 (left, middle, right),
    // 64/65 for the wheel; column and row from 0 on the visible screen.
    static QByteArray encodeMouse(int button, int column, int row, MouseAction action,
                                  Qt::KeyboardModifiers modifiers, bool sgr);
    // Reports a mouse event to the program when it asked for them; false when it did not (the
    // view then selects). `line` counts from the first scrollback line, as the view does.
    Q_INVOKABLE bool mouseEvent(int action, int button, int column, int line, int modifiers);
    // Wheel steps (positive: away from the user) to the program: as mouse reports when it asked
    // for them, as cursor keys on the alternate screen. False when the view should scroll.
    Q_INVOKABLE bool wheel(int steps, int column, int line, int modifiers);
    // Selects the logical line around a content line (triple click).
    Q_INVOKABLE void selectLine(int line);

public slots:
    void start(const QString &workingDirectory);
    // Shows the program's command log in the terminal, above the line the shell or the running
    // program is on. Nothing of it reaches the program's input.
    void log(const QString &text, bool newline = false);
    // Shows what is left of the log (a last line without its line feed).
    void logFinish();

signals:
    void inputEnabledChanged(bool inputEnabled);
    void aboutToBeDestroyed(TerminalScreen *screen);
    // Lines left the top of a full scrollback: a view that shows older lines moves with them.
    void linesDropped(int count);
    // A key went to the program: the view returns to the end of the output.
    void keySent();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;

private:
    static constexpr int kEchoBytes = 256;
    static constexpr int kEchoWindowMs = 100;
    void showEchoesAtOnce();

    Screen *m_screen;
    TerminalLog m_log;
    quint64 m_droppedRows = 0;
    int m_pressedButton = -1;
    QElapsedTimer m_lastKey;
    bool m_inputEnabled = true;
    bool m_pendingInput = false;
};
