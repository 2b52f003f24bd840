#pragma once

#include <QtGlobal>

namespace lorvane::platform {
// True when the process at the other end of the connected local socket `descriptor` runs
// as the same user as this process. On Linux the kernel tells (SO_PEERCRED); a socket it
// cannot tell about counts as someone else's.
bool peerIsSameUser(qintptr descriptor);
}
