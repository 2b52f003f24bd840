#pragma once

#include <QString>

// The project's web addresses: the update server, the issue tracker, the community chat and the
// feedback address. Each is a build option, empty unless the build sets it, and an environment
// variable of the same name overrides it (set but empty switches it off). An empty address is
// never contacted nor shown.
class ProjectAddresses
{
public:
    // LORVANE_UPDATE_URL, without trailing slashes.
    static QString updateUrl();
    // LORVANE_ISSUE_TRACKER_URL
    static QString issueTrackerUrl();
    // LORVANE_CHAT_URL
    static QString chatUrl();
    // LORVANE_FEEDBACK_URL (for example a mailto: address)
    static QString feedbackUrl();
};
