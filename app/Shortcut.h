#pragma once

#include <QKeySequence>
#include <QObject>
#include <QVariant>

// An application-wide key combination (QML `Shortcut`). Fires once per press:
// auto-repeat while the key is held does not fire again until it is released.
class Shortcut : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariant key READ key WRITE setKey NOTIFY keyChanged)
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
public:
    explicit Shortcut(QObject *parent = nullptr);

    QVariant key() const { return QVariant::fromValue(m_sequence); }
    void setKey(const QVariant &key);
    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);

signals:
    void keyChanged();
    void enabledChanged();
    void activated();
    void pressedAndHold();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QKeySequence m_sequence;
    bool m_enabled = true;
    bool m_pressed = false;
};
