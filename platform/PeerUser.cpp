/*
 * Compares the user ID the kernel recorded for the socket's peer with this process's effective
 * user ID.
 */
#include "platform/PeerUser.h"

#include <sys/socket.h>
#include <unistd.h>

namespace lorvane::platform {

bool peerIsSameUser(qintptr descriptor)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    // A negative descriptor or a short answer counts as another user.
    if (descriptor < 0 || getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0
        || size != sizeof credentials)
        return false;
    return credentials.uid == geteuid();
}

}
