#include "askpass/HookClient.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace askhook {

namespace {

bool contains(const std::string &text, const char *part)
{
    return text.find(part) != std::string::npos;
}

bool startsWith(const std::string &text, const char *prefix)
{
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

}

char kindOfPrompt(const std::string &prompt)
{
    // ssh: "Are you sure you want to continue connecting (yes/no/[fingerprint])? ";
    // older versions and other questions: "(yes/no)?".
    if (contains(prompt, "(yes/no"))
        return KindYesNo;
    // git: "Username for 'https://host': ".
    if (startsWith(prompt, "Username") || startsWith(prompt, "User name"))
        return KindText;
    return KindSecret;
}

std::string socketPath(const std::string &connectionName, const char *tmpDir)
{
    if (!connectionName.empty() && connectionName.front() == '/')
        return connectionName;
    std::string folder = tmpDir && *tmpDir ? tmpDir : "/tmp";
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (folder != "/")
        folder += '/';
    return folder + connectionName;
}

bool writeAll(int fd, const std::string &data)
{
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

Outcome ask(char kind, const std::string &prompt, std::string *answer)
{
    answer->clear();
    // A server that goes away while the request is written is an error, not a signal.
    std::signal(SIGPIPE, SIG_IGN);
    const char *name = std::getenv("LORVANE_HOOK_CONNECTION");
    if (!name || !*name)
        return Outcome::NoServer;
    const std::string path = socketPath(name, std::getenv("TMPDIR"));
    sockaddr_un address;
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return Outcome::NoServer;
    std::memcpy(address.sun_path, path.c_str(), path.size());

    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return Outcome::NoServer;
    if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        close(fd);
        return Outcome::NoServer;
    }
    // The prompt ends at a NUL byte; the server reads up to it.
    std::string request(1, kind);
    request += prompt;
    request += '\0';
    if (!writeAll(fd, request)) {
        close(fd);
        return Outcome::NoServer;
    }
    // The reply has no terminator: it ends when the server closes the connection.
    char buffer[512];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        answer->append(buffer, size_t(n));
    }
    explicit_bzero(buffer, sizeof buffer);
    close(fd);
    // A box closed without an answer sends nothing, and so does a box answered with
    // nothing: neither gives git or ssh anything it could use.
    return answer->empty() ? Outcome::NoAnswer : Outcome::Answered;
}

void endWithParent()
{
    const pid_t parent = getppid();
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The parent may have ended before the line above.
    if (getppid() != parent)
        _exit(1);
}

void wipe(std::string *secret)
{
    if (!secret->empty())
        explicit_bzero(&(*secret)[0], secret->size());
    secret->clear();
}

}
