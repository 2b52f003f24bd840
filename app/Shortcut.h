#pragma once

#include <QKeySequence>
#include <QObject>
#include <QVariant>

// An application-wide key combination (QML `Shortcut`). Fires once per press:
// auto-repeat while the key is held does not fire again until it is released.
// With `yieldToTextInput` the key stays with a focused item that takes text input
// (text fields, the built-in terminal), so e.g. Ctrl+W still deletes a word in a shell.
class Shortcut : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariant key READ key WRITE setKey NOTIFY keyChanged)
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(bool yieldToTextInput READ yieldToTextInput WRITE setYieldToTextInput NOTIFY yieldToTextInputChanged)
public:
    explicit Shortcut(QObject *parent = nullptr);

    QVariant key() const { return QVariant::fromValue(m_sequence); }
    void setKey(const QVariant &key);
    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    bool yieldToTextInput() const { return m_yieldToTextInput; }
    void setYieldToTextInput(bool yield);

signals:
    void keyChanged();
    void enabledChanged();
    void yieldToTextInputChanged();
    void activated();
    void pressedAndHold();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QKeySequence m_sequence;
    bool m_enabled = true;
    bool m_pressed = false;
    bool m_yieldToTextInput = false;
};
