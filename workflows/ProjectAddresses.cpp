/*
 * Reads each project address from its environment variable when that is set, even to an empty
 * value, and otherwise from the build-time macro, which is empty when the build leaves it
 * undefined. Every result is trimmed.
 */
#include "workflows/ProjectAddresses.h"

#include <QtGlobal>

#ifndef LORVANE_UPDATE_URL
#define LORVANE_UPDATE_URL ""
#endif
#ifndef LORVANE_ISSUE_TRACKER_URL
#define LORVANE_ISSUE_TRACKER_URL ""
#endif
#ifndef LORVANE_CHAT_URL
#define LORVANE_CHAT_URL ""
#endif
#ifndef LORVANE_FEEDBACK_URL
#define LORVANE_FEEDBACK_URL ""
#endif

namespace {
QString address(const char *variable, const char *built)
{
    const QString value = qEnvironmentVariableIsSet(variable) ? qEnvironmentVariable(variable)
                                                              : QString::fromUtf8(built);
    return value.trimmed();
}
}

QString ProjectAddresses::updateUrl()
{
    QString url = address("LORVANE_UPDATE_URL", LORVANE_UPDATE_URL);
    // Drops every trailing slash: "x//" becomes "x", and a value made only of slashes becomes
    // empty.
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

QString ProjectAddresses::issueTrackerUrl()
{
    return address("LORVANE_ISSUE_TRACKER_URL", LORVANE_ISSUE_TRACKER_URL);
}

QString ProjectAddresses::chatUrl()
{
    return address("LORVANE_CHAT_URL", LORVANE_CHAT_URL);
}

QString ProjectAddresses::feedbackUrl()
{
    return address("LORVANE_FEEDBACK_URL", LORVANE_FEEDBACK_URL);
}
