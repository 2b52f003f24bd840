/*
 * Fires activated when its key sequence is pressed anywhere in the application. The constructor
 * installs the object as an event filter on the application, so it sees key presses sent to every
 * object, and eventFilter matches them against the sequence.
 */
#include "app/Shortcut.h"

#include <QGuiApplication>
#include <QInputMethodQueryEvent>
#include <QKeyEvent>

namespace {
// Whether the focused object takes text input: it answers the input-method query with
// "enabled", as text fields, editors and the terminal do (read-only texts do not).
bool focusTakesTextInput()
{
    QObject *focus = QGuiApplication::focusObject();
    if (!focus)
        return false;
    QInputMethodQueryEvent query(Qt::ImEnabled);
    QCoreApplication::sendEvent(focus, &query);
    return query.value(Qt::ImEnabled).toBool();
}
}

Shortcut::Shortcut(QObject *parent)
    : QObject(parent)
{
    // Without an application object no filter is installed, and the shortcut never fires.
    if (QCoreApplication *app = QCoreApplication::instance())
        app->installEventFilter(this);
}

void Shortcut::setKey(const QVariant &key)
{
    QKeySequence sequence;
    if (key.canConvert<QKeySequence>())
        sequence = key.value<QKeySequence>();
    if (sequence == m_sequence)
        return;
    m_sequence = sequence;
    emit keyChanged();
}

void Shortcut::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    emit enabledChanged();
}

void Shortcut::setYieldToTextInput(bool yield)
{
    if (m_yieldToTextInput == yield)
        return;
    m_yieldToTextInput = yield;
    emit yieldToTextInputChanged();
}

bool Shortcut::eventFilter(QObject *, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *keyEvent = static_cast<QKeyEvent *>(event);
        const int key = keyEvent->key();
        // A modifier key alone never forms a match, so holding Ctrl before pressing S neither
        // fires nor blocks the shortcut.
        const bool isModifier = key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Meta
                                || key == Qt::Key_Alt;
        // m_pressed makes each press fire only once. Further deliveries are ignored until any key
        // release clears the flag.
        if (!m_sequence.isEmpty() && m_enabled && !isModifier && !m_pressed) {
            // Example: Ctrl held with S gives ControlModifier | Key_S, which equals a sequence set
            // from "Ctrl+S".
            const QKeySequence pressed(int(keyEvent->modifiers()) | key);
            if (pressed == m_sequence && !(m_yieldToTextInput && focusTakesTextInput())) {
                m_pressed = true;
                emit activated();
                // Returning true consumes the press, so the focused item does not also act on it.
                return true;
            }
        }
    } else if (event->type() == QEvent::KeyRelease) {
        m_pressed = false;
    }
    return false;
}
