#pragma once

#include <QStringList>

namespace testsupport {

// While alive, collects every warning, critical message and QML error logged in the
// process. A test calls `verifyNone()` (or checks `warnings()`) to fail on any of them.
class WarningGuard
{
public:
    WarningGuard();
    ~WarningGuard();
    QStringList warnings() const;
    void clear();
    // Lets messages containing `fragment` pass (expected criticals of a test case).
    void allow(const QString &fragment);

private:
    void *m_previous;
};

}
