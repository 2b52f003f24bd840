/*
 * Delays the host's waiting view: a single-shot timer opens it after delayMs, and destruction
 * closes it only if it was opened, so an operation that ends sooner never shows it.
 */
#include "app/WaitingScreen.h"

#include "workflows/WorkflowHost.h"

#include <QTimer>

WaitingScreen::WaitingScreen(WorkflowHost *host, QObject *parent, int delayMs, const QString &text)
    : QObject(parent)
    , m_host(host)
    , m_hostObject(dynamic_cast<QObject *>(host))
    , m_text(text)
{
    // A delay of zero or less starts no timer, so the screen never opens.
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
    if (m_host && m_hostObject)
        m_host->setWaitingView(false);
    if (m_timer)
        m_timer->stop();
    m_open = false;
    emit close();
}

void WaitingScreen::openScreen()
{
    m_open = true;
    if (m_host && m_hostObject)
        m_host->setWaitingView(true, m_text);
    emit open();
}
