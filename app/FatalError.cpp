/*
 * Reports an unrecoverable error and ends the process. An installed hook gets the message first. A
 * modal box is shown only in a widget application on a real display. qFatal then ends the process,
 * with std::abort as a backstop.
 */
#include "app/FatalError.h"

#include <QApplication>
#include <QMessageBox>
#include <QLayout>

#include <cstdlib>

namespace {
FatalErrorHook g_hook = nullptr;
}

void setFatalErrorHook(FatalErrorHook hook)
{
    g_hook = hook;
}

void fatalError(const QString &message)
{
    if (g_hook)
        g_hook(message);
    // Without a display (or an application object) there is nobody to click OK.
    if (qobject_cast<QApplication *>(QCoreApplication::instance())
        && QGuiApplication::platformName() != QLatin1String("offscreen")
        && QGuiApplication::platformName() != QLatin1String("minimal")) {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Fatal Error"), message, QMessageBox::Ok);
        // A fixed size constraint makes the box fit its message text.
        box.layout()->setSizeConstraint(QLayout::SetFixedSize);
        box.exec();
    }
    qFatal("%s", qUtf8Printable(message));
    // Keeps the function from returning even if qFatal came back.
    std::abort();
}
