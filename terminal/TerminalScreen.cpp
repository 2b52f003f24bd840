#include "terminal/TerminalScreen.h"

#include "terminal/Screen.h"
#include "terminal/Selection.h"

#include <QInputMethodEvent>
#include <QKeyEvent>

TerminalScreen::TerminalScreen(QQuickItem *parent)
    : QQuickItem(parent)
    , m_screen(new Screen(this))
{
    setFlag(ItemAcceptsInputMethod, false);
    setFlag(ItemIsFocusScope, true);
    setAcceptedMouseButtons(Qt::NoButton);
}

TerminalScreen::~TerminalScreen()
{
    emit aboutToBeDestroyed(this);
    delete m_screen;
    m_screen = nullptr;
}

void TerminalScreen::setInputEnabled(bool enabled)
{
    if (enabled == m_inputEnabled)
        return;
    m_inputEnabled = enabled;
    emit inputEnabledChanged(enabled);
}

void TerminalScreen::start(const QString &workingDirectory)
{
    connect(m_screen, &Screen::userInputReceived, this, [this] { m_pendingInput = true; });
    connect(m_screen, &Screen::userInputClear, this, [this] { m_pendingInput = false; });
    m_screen->start(workingDirectory);
    setFlag(ItemAcceptsInputMethod, true);
}

void TerminalScreen::discardTypedLine()
{
    if (m_pendingInput)
        m_screen->sendKey(QStringLiteral("^C"), Qt::Key_C, Qt::ControlModifier);
}

void TerminalScreen::log(const QString &text, bool newline)
{
    discardTypedLine();
    if (newline)
        m_screen->readData(QByteArrayLiteral("\r\n"));
    QByteArray bytes = text.toUtf8();
    bytes.replace("\n", "\r\n");
    m_screen->readData(bytes);
}

void TerminalScreen::logFinish()
{
    discardTypedLine();
    m_screen->sendKey(QStringLiteral("\r\n"), Qt::Key_Return, Qt::NoModifier);
}

QVariant TerminalScreen::inputMethodQuery(Qt::InputMethodQuery query) const
{
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImHints:
        return int(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    default:
        return QQuickItem::inputMethodQuery(query);
    }
}

void TerminalScreen::keyPressEvent(QKeyEvent *event)
{
    if (!m_inputEnabled) {
        event->ignore();
        return;
    }
    event->accept();
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const bool controlShift = modifiers == (Qt::ControlModifier | Qt::ShiftModifier);
    if (controlShift && event->key() == Qt::Key_C) {
        m_screen->selection()->sendToClipboard();
        return;
    }
    if (controlShift && event->key() == Qt::Key_V) {
        m_screen->selection()->pasteFromClipboard();
        return;
    }
    if (modifiers == Qt::ShiftModifier && event->key() == Qt::Key_Insert) {
        m_screen->selection()->pasteFromSelection();
        return;
    }
    m_screen->sendKey(event->text(), Qt::Key(event->key()), modifiers);
}

void TerminalScreen::inputMethodEvent(QInputMethodEvent *event)
{
    const QString text = event->commitString();
    if (m_inputEnabled && !text.isEmpty())
        m_screen->sendKey(text, text == QLatin1String(" ") ? Qt::Key_Space : Qt::Key_unknown, Qt::NoModifier);
    event->accept();
}
