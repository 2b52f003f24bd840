/*
 * Keeps a terminal's selection as two copies of one range. Setters change the working copy,
 * recompute from it whether the selection is enabled, and ask the screen for a dispatch.
 * dispatchChanges then copies working into published and emits one signal for each field that
 * differs, so property readers see changes once per dispatch. Text and clipboard calls read the
 * working range from the screen's current buffer. Content changes reported by the screen either
 * cancel the selection or move it.
 */
#include "terminal/Selection.h"

#include "terminal/Screen.h"
#include "terminal/ScreenData.h"

#include <QClipboard>
#include <QGuiApplication>

Selection::Selection(Screen *screen)
    : QObject(screen)
    , m_screen(screen)
{
}

void Selection::updateEnable()
{
    // Enabled only when the start comes before the end in reading order: start (5,2) with end
    // (3,2) gives false, as does an empty range.
    const bool before = m_working.startY < m_working.endY
        || (m_working.startY == m_working.endY && m_working.startX < m_working.endX);
    setEnable(before);
}

void Selection::changed()
{
    m_screen->scheduleDispatch();
}

void Selection::setCoordinate(int Range::*field, int value)
{
    // An unchanged value returns early, so it asks for no dispatch.
    if (m_working.*field == value)
        return;
    m_working.*field = value;
    updateEnable();
    changed();
}

void Selection::setStartX(int value) { setCoordinate(&Range::startX, value); }
void Selection::setStartY(int value) { setCoordinate(&Range::startY, value); }
void Selection::setEndX(int value) { setCoordinate(&Range::endX, value); }
void Selection::setEndY(int value) { setCoordinate(&Range::endY, value); }

void Selection::setRange(int startX, int startY, int endX, int endY)
{
    m_working.startX = startX;
    m_working.startY = startY;
    m_working.endX = endX;
    m_working.endY = endY;
    updateEnable();
    changed();
}

void Selection::setEnable(bool enable)
{
    if (enable != m_working.enable) {
        m_working.enable = enable;
        // The screen reports modifications only while a selection is enabled, so
        // screenContentModified is called only then.
        m_screen->reportModifications(enable);
    }
    changed();
}

QString Selection::text() const
{
    // A negative start line gives an empty string, which both clipboard senders skip.
    if (!m_working.enable || m_working.startY < 0)
        return QString();
    return m_screen->currentData()->text(m_working.startX, m_working.startY, m_working.endX, m_working.endY);
}

void Selection::sendToClipboard() const
{
    const QString selected = text();
    if (!selected.isEmpty())
        QGuiApplication::clipboard()->setText(selected, QClipboard::Clipboard);
}

void Selection::sendToSelection() const
{
    const QString selected = text();
    if (!selected.isEmpty() && QGuiApplication::clipboard()->supportsSelection())
        QGuiApplication::clipboard()->setText(selected, QClipboard::Selection);
}

void Selection::pasteFromSelection()
{
    if (QGuiApplication::clipboard()->supportsSelection())
        m_screen->paste(QGuiApplication::clipboard()->text(QClipboard::Selection));
}

void Selection::pasteFromClipboard()
{
    m_screen->paste(QGuiApplication::clipboard()->text(QClipboard::Clipboard));
}

void Selection::screenContentModified(size_t lineModified, int lineDiff, int contentDiff)
{
    if (!m_working.enable)
        return;
    const long line = long(lineModified);
    // Any change on a selected line, from its first to its last, cancels the selection.
    if (line >= m_working.startY && line <= m_working.endY) {
        setEnable(false);
        return;
    }
    if (line > m_working.endY && lineDiff != contentDiff) {
        // Lines left the top of the scrollback: the selected text moved up.
        m_working.startY += contentDiff - lineDiff;
        m_working.endY += contentDiff - lineDiff;
        if (m_working.endY < 0)
            setEnable(false);
        if (m_working.startY < 0) {
            m_working.startY = 0;
            m_working.startX = 0;
        }
        changed();
    }
}

void Selection::dispatchChanges()
{
    // While both copies are disabled nothing is published; edits wait until the next enabled
    // dispatch.
    if (!m_working.enable && !m_published.enable)
        return;
    const Range before = m_published;
    m_published = m_working;
    if (before.startY != m_published.startY)
        emit startYChanged();
    if (before.startX != m_published.startX)
        emit startXChanged();
    if (before.endY != m_published.endY)
        emit endYChanged();
    if (before.endX != m_published.endX)
        emit endXChanged();
    if (before.enable != m_published.enable)
        emit enableChanged();
}
