/*
 * Exposes the system clipboard's text as a property the views can bind to. setText writes the
 * clipboard, and also the selection buffer where the platform has one. The system's dataChanged
 * signal re-notifies the views.
 */
#include "app/QMLClipboard.h"

#include <QClipboard>
#include <QGuiApplication>

QMLClipboard::QMLClipboard(QObject *parent)
    : QObject(parent)
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        connect(clipboard, &QClipboard::dataChanged, this, &QMLClipboard::onClipboardChanged);
}

QString QMLClipboard::text() const
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    return clipboard ? clipboard->text(QClipboard::Clipboard) : QString();
}

void QMLClipboard::setText(const QString &text)
{
    if (QClipboard *clipboard = QGuiApplication::clipboard()) {
        clipboard->setText(text, QClipboard::Clipboard);
        if (clipboard->supportsSelection())
            clipboard->setText(text, QClipboard::Selection);
    }
    emit textChanged();
}

void QMLClipboard::onClipboardChanged()
{
    // A change that leaves the clipboard without text sends no notification.
    if (!text().isEmpty())
        emit textChanged();
}
