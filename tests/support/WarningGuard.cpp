/*
 * Collects warning and critical messages for tests through Qt's message handler. The constructor
 * installs collect and remembers the previous handler. collect records each message under g_mutex
 * unless an allowed fragment matches it, then forwards the message to the chained handler. The
 * destructor puts the previous handler back. All of this state is global to the process.
 */
#include "tests/support/WarningGuard.h"

#include <QMutex>
#include <QtGlobal>

namespace testsupport {

namespace {
QMutex g_mutex;
QStringList g_warnings;
QStringList g_allowed;
QtMessageHandler g_chained = nullptr;

void collect(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // A guard left installed by a test that failed before removing it can be chained behind a
    // handler that chains back to it: a message passes here once.
    static thread_local bool collecting = false;
    if (collecting)
        return;
    collecting = true;
    if (type == QtWarningMsg || type == QtCriticalMsg) {
        QMutexLocker lock(&g_mutex);
        bool allowed = false;
        for (const QString &fragment : g_allowed)
            allowed = allowed || message.contains(fragment);
        if (!allowed)
            g_warnings.append(message);
    }
    if (g_chained)
        g_chained(type, context, message);
    collecting = false;
}
}

WarningGuard::WarningGuard()
{
    QMutexLocker lock(&g_mutex);
    // The lists are cleared, so each guard starts with no warnings and nothing allowed.
    g_warnings.clear();
    g_allowed.clear();
    QtMessageHandler previous = qInstallMessageHandler(collect);
    m_previous = reinterpret_cast<void *>(previous);
    // When collect is already installed, chaining to it would loop, so nothing is chained.
    if (previous != collect)
        g_chained = previous;
}

WarningGuard::~WarningGuard()
{
    // Reinstalls the handler that was active when this guard was made.
    qInstallMessageHandler(reinterpret_cast<QtMessageHandler>(m_previous));
    QMutexLocker lock(&g_mutex);
    g_chained = nullptr;
}

QStringList WarningGuard::warnings() const
{
    QMutexLocker lock(&g_mutex);
    return g_warnings;
}

void WarningGuard::clear()
{
    QMutexLocker lock(&g_mutex);
    g_warnings.clear();
}

void WarningGuard::allow(const QString &fragment)
{
    QMutexLocker lock(&g_mutex);
    g_allowed.append(fragment);
}

}
