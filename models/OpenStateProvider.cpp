/*
 * Keeps an open flag for each file name, closed by default; setOpen signals only a real change, so
 * repeating a state emits nothing, and reset clears everything with one signal.
 */
#include "models/OpenStateProvider.h"

OpenStateProvider::OpenStateProvider(QObject *parent)
    : QObject(parent)
{
}

bool OpenStateProvider::isOpen(const QByteArray &filename) const
{
    return m_open.value(filename, false);
}

void OpenStateProvider::setOpen(QByteArray filename, bool open)
{
    auto it = m_open.find(filename);
    if (it != m_open.end() && it.value() == open)
        return;
    m_open.insert(filename, open);
    emit openChanged(filename);
}

void OpenStateProvider::reset()
{
    m_open.clear();
    emit openReset();
}
