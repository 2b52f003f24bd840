#include "app/WaitingScreen.h"

#include "app/AppState.h"

#include <QPointer>
#include <QTimer>

namespace {
QPointer<AppState> g_state;
}

void WaitingScreen::setAppState(AppState *state)
{
    g_state = state;
}

WaitingScreen::WaitingScreen(QObject *parent, int delayMs, const QString &text)
    : QObject(parent)
    , m_text(text)
{
    if (delayMs > 0) {
        m_timer = new QTimer(this);
        m_timer->setSingleShot(true);
        connect(m_timer, &QTimer::timeout, this, &WaitingScreen::openScreen);
        m_timer->start(delayMs);
    }
}

WaitingScreen::~WaitingScreen()
{
    if (!m_open)
        return;
    if (g_state) {
        g_state->setMainStateOverride(AppState::MainStateStateNone);
        g_state->setStatusLine(QStringLiteral("Ready."));
    }
    if (m_timer)
        m_timer->stop();
    m_open = false;
    emit close();
}

void WaitingScreen::openScreen()
{
    m_open = true;
    if (g_state) {
        g_state->setProgress(0);
        g_state->setProgressName(m_text);
        g_state->setMainStateOverride(AppState::MainStateScanning);
        g_state->setStatusLine(m_text);
    }
    emit open();
}
