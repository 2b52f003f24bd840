/*
 * Lets a QML item watch, and optionally swallow, the key events of its parent. componentCompleted
 * installs the filter on the parent and componentDestruction removes it. In between, each key
 * press or release emits its key code.
 */
#include "app/QMLEventFilter.h"

#include <QEvent>
#include <QKeyEvent>

QMLEventFilter::QMLEventFilter(QObject *parent)
    : QObject(parent)
{
}

void QMLEventFilter::setAccepted(bool accepted)
{
    if (m_accepted == accepted)
        return;
    m_accepted = accepted;
    emit acceptedChanged();
}

void QMLEventFilter::componentCompleted()
{
    if (QObject *p = parent()) {
        p->installEventFilter(this);
        m_filtered = p;
    }
}

void QMLEventFilter::componentDestruction()
{
    if (m_filtered)
        m_filtered->removeEventFilter(this);
    m_filtered = nullptr;
}

bool QMLEventFilter::eventFilter(QObject *, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        emit keyPressed(static_cast<QKeyEvent *>(event)->key());
        // Returning m_accepted stops the event when accepted is true. Every other event type
        // always passes through.
        return m_accepted;
    case QEvent::KeyRelease:
        emit keyReleased(static_cast<QKeyEvent *>(event)->key());
        return m_accepted;
    default:
        return false;
    }
}
