// TermRelay: runs a program on a new pseudo-terminal and relays its bytes and window-size
// commands over three local stream sockets that the GUI listens on:
//   <name>_to_pty    GUI -> terminal input
//   <name>_from_pty  terminal output -> GUI, chunks of at most 1024 bytes
//   <name>_cmd_pipe  "SWS"/"GWS" commands, answered with "WOK" records
// Plain procedural code without Qt; every unrecoverable error is logged and ends the process.

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <pty.h>
#include <signal.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

const size_t kPathMax = 4096;
const size_t kOutputChunk = 1024;
// What one read takes from the pty. Reading a kilobyte at a time makes the program writing
// to the terminal wait for a round trip through the scheduler per kilobyte; on a busy machine
// that, not the work, limited `cat` of a large file to a few MB/s.
const size_t kPtyRead = 64 * 1024;
const int kConnectWaitMs = 20000;
const int kChildWaitMs = 3000;

struct named_pipe
{
    int fd;
};

struct data_buffer
{
    char *data;
    uint64_t len;
    uint64_t capacity;
};

struct pty
{
    int masterFd;
    int pid;
    named_pipe toPty;
    named_pipe fromPty;
    named_pipe cmdPipe;
    volatile int closing;
    int wakeRead;  // a relay thread that saw its socket close writes one byte here
    int wakeWrite;
};

char g_logPath[kPathMax];
pthread_once_t g_logOnce = PTHREAD_ONCE_INIT;
pthread_mutex_t g_logMutex = PTHREAD_MUTEX_INITIALIZER;
int g_logFd = -1;
// The log is cut at this size: the current file becomes "<name>.1" (replacing an older one)
// and a new file starts, so a long session (or many) never fills the disk.
const off_t kLogCap = 1024 * 1024;

void printlog(const char *format, ...) __attribute__((format(printf, 1, 2)));

int openLog()
{
    int fd = open(g_logPath, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    struct stat st;
    if (fd >= 0 && fstat(fd, &st) == 0 && (st.st_mode & 077))
        fchmod(fd, 0600);
    return fd;
}

// The log lives in the user's own data folder and is readable by the user only. It never
// receives terminal content (typed passwords, printed tokens): only sizes and events.
void getLogFilePath()
{
    g_logPath[0] = 0;
    char dir[kPathMax];
    const char *dataHome = getenv("XDG_DATA_HOME");
    const char *home = getenv("HOME");
    int n;
    if (dataHome && dataHome[0] == '/')
        n = snprintf(dir, sizeof dir, "%s/tarnholt", dataHome);
    else if (home && home[0])
        n = snprintf(dir, sizeof dir, "%s/.local/share/tarnholt", home);
    else
        return;
    if (n < 0 || size_t(n) >= sizeof dir - 32) {
        fprintf(stderr, "Could open logfile name path name to long\n");
        return;
    }
    // Create the missing folders; the last one private to the user.
    for (char *p = dir + 1; *p; ++p) {
        if (*p == '/') {
            *p = 0;
            mkdir(dir, 0700);
            *p = '/';
        }
    }
    mkdir(dir, 0700);
    snprintf(g_logPath, sizeof g_logPath, "%s/tarnholt-pty-host.log", dir);
    // Opened once and kept open: the relay logs from three threads for as long as it runs.
    g_logFd = openLog();
}

// Called with the mutex held. Several relays (one per terminal) share the file: the one that
// finds it over the cap moves it aside; the others notice that the name now points to a new
// file and follow it.
void rotateLog()
{
    struct stat open_, named;
    if (fstat(g_logFd, &open_) != 0 || open_.st_size < kLogCap)
        return;
    if (stat(g_logPath, &named) == 0 && named.st_ino == open_.st_ino && named.st_dev == open_.st_dev) {
        char old[kPathMax + 8];
        snprintf(old, sizeof old, "%s.1", g_logPath);
        rename(g_logPath, old);
    }
    close(g_logFd);
    g_logFd = openLog();
}

void printlog(const char *format, ...)
{
    pthread_once(&g_logOnce, getLogFilePath);
    if (!g_logPath[0])
        return;
    char message[2048];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(message, sizeof message, format, args);
    va_end(args);
    if (n < 0)
        return;
    if (size_t(n) >= sizeof message - 1)
        n = sizeof message - 2;
    // One message, one line.
    if (n == 0 || message[n - 1] != '\n')
        message[n++] = '\n';
    pthread_mutex_lock(&g_logMutex);
    if (g_logFd >= 0)
        rotateLog();
    if (g_logFd >= 0) {
        // One write per message with O_APPEND keeps messages of all relays whole and in order.
        ssize_t ignored = write(g_logFd, message, size_t(n));
        (void)ignored;
    }
    pthread_mutex_unlock(&g_logMutex);
}

void *die_malloc(size_t size)
{
    void *p = malloc(size);
    if (!p) {
        printlog("Failed to allocate %u bytes. Exiting", unsigned(size));
        exit(1);
    }
    return p;
}

data_buffer *data_buffer_create()
{
    data_buffer *buffer = static_cast<data_buffer *>(die_malloc(sizeof(data_buffer)));
    memset(buffer, 0, sizeof *buffer);
    return buffer;
}

void data_buffer_free(data_buffer *buffer)
{
    free(buffer->data);
    free(buffer);
}

void data_buffer_append(data_buffer *buffer, const char *bytes, uint64_t length)
{
    if (buffer->capacity < buffer->len + length) {
        uint64_t grown = buffer->capacity * 2;
        uint64_t needed = (buffer->len + length) * 2;
        uint64_t capacity = grown > needed ? grown : needed;
        char *data = static_cast<char *>(realloc(buffer->data, capacity));
        if (!data) {
            printlog("Error no more memory!");
            exit(-1);
        }
        buffer->data = data;
        buffer->capacity = capacity;
    }
    memcpy(buffer->data + buffer->len, bytes, length);
    buffer->len += length;
}

// Socket path of one channel: the same rule the GUI's local server uses for a relative name
// ($TMPDIR, else /tmp).
void createPipeName(char *out, const char *servername, const char *suffix)
{
    const char *tmp = getenv("TMPDIR");
    if (!tmp || !tmp[0])
        tmp = "/tmp";
    size_t tmpLen = strlen(tmp);
    while (tmpLen > 1 && tmp[tmpLen - 1] == '/')
        --tmpLen;
    int n = snprintf(out, sizeof(sockaddr_un::sun_path), "%.*s/%s%s", int(tmpLen), tmp, servername,
                     suffix);
    if (n < 0 || size_t(n) >= sizeof(sockaddr_un::sun_path)) {
        printlog("Error: Pipename '%s%s' too long!\n", servername, suffix);
        fprintf(stderr, "TermRelay: connection name too long\n");
        exit(1);
    }
}

long elapsedMs(const timespec &since)
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - since.tv_sec) * 1000 + (now.tv_nsec - since.tv_nsec) / 1000000;
}

named_pipe createPipe(const char *path)
{
    sockaddr_un address;
    memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    strncpy(address.sun_path, path, sizeof address.sun_path - 1);
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            printlog("Could not open pipe: '%s'. Code=%lu\n", path, (unsigned long)errno);
            exit(-1);
        }
        if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0)
            return named_pipe{fd};
        int error = errno;
        close(fd);
        // A full listen backlog is the "busy" case: wait and retry.
        if (error != EAGAIN && error != ECONNREFUSED && error != EINTR) {
            printlog("Could not open pipe: '%s'. Code=%lu\n", path, (unsigned long)error);
            exit(-1);
        }
        if (elapsedMs(start) > kConnectWaitMs) {
            printlog("Could not open pipe: '%s' 20 second wait timed out.\n", path);
            exit(-1);
        }
        usleep(10000);
    }
}

void closePipe(named_pipe *pipe)
{
    if (pipe->fd >= 0) {
        close(pipe->fd);
        pipe->fd = -1;
    }
}

// Reads what is available (at least one byte) into the buffer. Returns the bytes read, 0 when
// the peer disconnected.
uint64_t readData(named_pipe *pipe, data_buffer *buffer)
{
    char chunk[4096];
    for (;;) {
        ssize_t n = recv(pipe->fd, chunk, sizeof chunk, 0);
        if (n > 0) {
            data_buffer_append(buffer, chunk, uint64_t(n));
            return buffer->len;
        }
        if (n == 0 || errno == ECONNRESET || errno == ENOTCONN || errno == EPIPE)
            return 0;
        if (errno == EINTR)
            continue;
        printlog("ReadFile from pipe failed. Code=%lu\n", (unsigned long)errno);
        exit(-1);
    }
}

// Reads exactly `length` bytes unless the peer disconnects first; returns the bytes read.
size_t readRecord(named_pipe *pipe, unsigned char *out, size_t length)
{
    size_t got = 0;
    while (got < length) {
        ssize_t n = recv(pipe->fd, out + got, length - got, 0);
        if (n > 0) {
            got += size_t(n);
            continue;
        }
        if (n == 0 || errno == ECONNRESET || errno == ENOTCONN || errno == EPIPE)
            return got;
        if (errno == EINTR)
            continue;
        printlog("ReadFile from pipe failed. Code=%lu\n", (unsigned long)errno);
        exit(-1);
    }
    return got;
}

// Sends the bytes as consecutive chunks of at most kOutputChunk bytes, gathered into as few
// calls as the socket takes. Returns false when the GUI has closed the connection.
bool sendChunks(named_pipe *pipe, const char *bytes, size_t length)
{
    const size_t kMaxChunks = kPtyRead / kOutputChunk;
    iovec chunks[kMaxChunks];
    while (length > 0) {
        size_t count = 0;
        for (size_t at = 0; at < length && count < kMaxChunks; at += kOutputChunk, ++count) {
            chunks[count].iov_base = const_cast<char *>(bytes + at);
            chunks[count].iov_len = length - at < kOutputChunk ? length - at : kOutputChunk;
        }
        msghdr message;
        memset(&message, 0, sizeof message);
        message.msg_iov = chunks;
        message.msg_iovlen = count;
        ssize_t n = sendmsg(pipe->fd, &message, MSG_NOSIGNAL);
        if (n > 0) {
            bytes += n;
            length -= size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EPIPE || errno == ECONNRESET || errno == ENOTCONN)) {
            printlog("Server closed connection\n");
            return false;
        }
        printlog("WriteFile to pipe with len '%u' failed. Code=%lu\n", unsigned(length), (unsigned long)errno);
        exit(-1);
    }
    return true;
}

// Sends a command reply. Only command replies are logged: terminal output would flood the log
// with one line per kilobyte.
bool sendData(named_pipe *pipe, const void *bytes, size_t length)
{
    printlog("Sending %u bytes\n", unsigned(length));
    return sendChunks(pipe, static_cast<const char *>(bytes), length);
}

void requestClose(pty *state)
{
    state->closing = 1;
    char byte = 1;
    ssize_t ignored = write(state->wakeWrite, &byte, 1);
    (void)ignored;
}

int spawnProcess(pty *state, const char *executable, char **argv)
{
    int pid = forkpty(&state->masterFd, nullptr, nullptr, nullptr);
    if (pid < 0) {
        printlog("PTYHost: failed to forkpty: %s (errno: %i)", strerror(errno), errno);
        exit(1);
    }
    if (pid == 0) {
        setenv("TERM", "xterm-color", 1);
        setenv("COLORTERM", "xterm", 1);
        setenv("COLORFGBG", "15;0", 1);
        setenv("LINES", "", 1);
        setenv("COLUMNS", "", 1);
        setenv("TERMCAP", "", 1);
        signal(SIGPIPE, SIG_DFL);
        execv(executable, argv);
        int error = errno;
        data_buffer *joined = data_buffer_create();
        for (char **arg = argv; *arg; ++arg)
            data_buffer_append(joined, *arg, strlen(*arg));
        data_buffer_append(joined, "", 1);
        printlog("TermRelay: failed to execv(%s, %s) errno: %i", executable, joined->data, error);
        // Shown in the terminal, so the user learns why the shell is missing.
        fprintf(stderr, "TermRelay: cannot start '%s': %s\r\n", executable, strerror(error));
        _exit(127);
    }
    return pid;
}

void *writePipeToPtyThread(void *argument)
{
    pty *state = static_cast<pty *>(argument);
    for (;;) {
        data_buffer *buffer = data_buffer_create();
        uint64_t length = readData(&state->toPty, buffer);
        if (length == 0) {
            data_buffer_free(buffer);
            requestClose(state);
            return nullptr;
        }
        const char *p = buffer->data;
        while (length > 0) {
            ssize_t n = write(state->masterFd, p, length);
            if (n > 0) {
                p += n;
                length -= uint64_t(n);
            } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                // The shell is not reading its input; keep waiting, but notice a shutdown.
                if (state->closing)
                    break;
                pollfd fd = {state->masterFd, POLLOUT, 0};
                poll(&fd, 1, 100);
            } else {
                printlog("Failed to write to pty (errno %u)", unsigned(errno));
                exit(1);
            }
        }
        data_buffer_free(buffer);
    }
}

void putInt(unsigned char *out, int value)
{
    uint32_t v = uint32_t(value);
    out[0] = uint8_t(v);
    out[1] = uint8_t(v >> 8);
    out[2] = uint8_t(v >> 16);
    out[3] = uint8_t(v >> 24);
}

int getInt(const unsigned char *in)
{
    return int(uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24);
}

void *cmdPipeThread(void *argument)
{
    pty *state = static_cast<pty *>(argument);
    for (;;) {
        // A stream has no message boundaries: read whole records, 3 bytes of command first.
        unsigned char record[19];
        size_t got = readRecord(&state->cmdPipe, record, 3);
        if (got == 0) {
            requestClose(state);
            return nullptr;
        }
        if (got < 3) {
            printlog("TermRelay: Error reading command: %i bytes\n", int(got));
            exit(1);
        }
        // Bytes of a command we do not know (of a length we cannot know) are skipped one at a
        // time until a known command starts, so the commands behind it are still understood.
        bool unknown = false;
        while (memcmp(record, "SWS", 3) != 0 && memcmp(record, "GWS", 3) != 0) {
            if (!unknown)
                printlog("TermRelay: Error received unknown command.\n");
            unknown = true;
            record[0] = record[1];
            record[1] = record[2];
            if (readRecord(&state->cmdPipe, record + 2, 1) == 0) {
                requestClose(state);
                return nullptr;
            }
        }
        if (memcmp(record, "SWS", 3) == 0) {
            size_t payload = readRecord(&state->cmdPipe, record + 3, 16);
            if (payload != 16) {
                printlog("TermRelay: Error reading size of SWS command: %i bytes\n", int(3 + payload));
                exit(1);
            }
            winsize size;
            memset(&size, 0, sizeof size);
            size.ws_col = uint16_t(getInt(record + 3));
            size.ws_xpixel = uint16_t(getInt(record + 7));
            size.ws_row = uint16_t(getInt(record + 11));
            size.ws_ypixel = uint16_t(getInt(record + 15));
            if (ioctl(state->masterFd, TIOCSWINSZ, &size) < 0)
                printlog("TermRelay: TIOCSWINSZ failed (errno %i)\n", errno);
            if (!sendData(&state->cmdPipe, "WOK", 3)) {
                requestClose(state);
                return nullptr;
            }
        } else if (memcmp(record, "GWS", 3) == 0) {
            winsize size;
            memset(&size, 0, sizeof size);
            if (ioctl(state->masterFd, TIOCGWINSZ, &size) < 0)
                printlog("TermRelay: TIOCGWINSZ failed (errno %i)\n", errno);
            unsigned char reply[19];
            memcpy(reply, "WOK", 3);
            putInt(reply + 3, size.ws_col);
            putInt(reply + 7, size.ws_xpixel);
            putInt(reply + 11, size.ws_row);
            putInt(reply + 15, size.ws_ypixel);
            if (!sendData(&state->cmdPipe, reply, sizeof reply)) {
                requestClose(state);
                return nullptr;
            }
        }
    }
}

// Main thread: terminal output to the GUI. Returns when a relay loop asked to close.
int writePtyToPipeThread(pty *state)
{
    static char buffer[kPtyRead];
    // The pty hands out a few kilobytes per read. What is already there when one read returns
    // is read on into the same buffer and sent with it: fewer, larger messages wake the GUI
    // less often. Waiting happens only when nothing is left.
    size_t filled = 0;
    bool waitFirst = true;
    for (;;) {
        if (state->closing)
            return 0;
        if (waitFirst) {
            pollfd fds[2] = {{state->masterFd, POLLIN, 0}, {state->wakeRead, POLLIN, 0}};
            if (poll(fds, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                printlog("Error reading from pty. (errno %u)", unsigned(errno));
                exit(1);
            }
            if (fds[1].revents)
                return 0;
            if (!fds[0].revents)
                continue;
        }
        ssize_t n = read(state->masterFd, buffer + filled, sizeof buffer - filled);
        const int readError = n < 0 ? errno : 0;
        if (readError == EINTR)
            continue;
        if (n > 0) {
            filled += size_t(n);
            waitFirst = false;
            if (filled < sizeof buffer)
                continue;
        }
        // Sent on as chunks of at most 1024 bytes, as the protocol has it, all in one call: a
        // call per kilobyte woke the GUI once per kilobyte. Also before an end is reported,
        // so the last output reaches the GUI.
        if (filled > 0 && !sendChunks(&state->fromPty, buffer, filled)) {
            state->closing = 1;
            return 0;
        }
        filled = 0;
        if (n > 0)
            continue;
        if (readError == EAGAIN) {
            waitFirst = true;
            continue;
        }
        // Linux reports a closed slave side as EIO rather than end of file.
        if (n == 0 || readError == EIO) {
            printlog("TermRelay: Got EOF reading from pty.");
            exit(0);
        }
        printlog("Error reading from pty. (errno %u)", unsigned(readError));
        exit(1);
    }
}

// Collects the child's status. Closing the master has hung the terminal up; a child that
// ignores that is asked again and finally killed, so the relay never lingers.
int collectStatus(pid_t pid, int *status)
{
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    int signalsSent = 0;
    for (;;) {
        pid_t result = waitpid(pid, status, WNOHANG);
        if (result == pid)
            return 1;
        if (result < 0 && errno != EINTR)
            return 0;
        long waited = elapsedMs(start);
        if (signalsSent == 0 && waited > kChildWaitMs) {
            kill(pid, SIGHUP);
            signalsSent = 1;
        } else if (signalsSent == 1 && waited > kChildWaitMs + 1000) {
            kill(pid, SIGKILL);
            signalsSent = 2;
        }
        usleep(5000);
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        printlog("Usage: %s <servername> <executeable> [<args>] ...\n", argv[0]);
        fprintf(stderr, "Usage: %s <servername> <executeable> [<args>] ...\n", argv[0]);
        return 1;
    }
    signal(SIGPIPE, SIG_IGN);
    const char *servername = argv[1];
    const char *executable = argv[2];
    printlog("Starting with Servername: '%s'\n", servername);
    char toPtyName[sizeof(sockaddr_un::sun_path)];
    char fromPtyName[sizeof(sockaddr_un::sun_path)];
    char cmdName[sizeof(sockaddr_un::sun_path)];
    createPipeName(toPtyName, servername, "_to_pty");
    createPipeName(fromPtyName, servername, "_from_pty");
    createPipeName(cmdName, servername, "_cmd_pipe");
    printlog("Shell: '%s'\n", executable);
    for (int i = 3; i < argc; ++i)
        printlog("arg %i: %s\n", i - 2, argv[i]);

    static pty state;
    memset(&state, 0, sizeof state);
    state.toPty.fd = state.fromPty.fd = state.cmdPipe.fd = -1;
    int wake[2];
    if (pipe2(wake, O_CLOEXEC) < 0) {
        printlog("TermRelay: pipe failed (errno %i)\n", errno);
        return 1;
    }
    state.wakeRead = wake[0];
    state.wakeWrite = wake[1];
    state.pid = spawnProcess(&state, executable, argv + 2);
    fcntl(state.masterFd, F_SETFD, FD_CLOEXEC);
    // Non-blocking, so the input thread can notice a shutdown while the shell is not reading.
    fcntl(state.masterFd, F_SETFL, fcntl(state.masterFd, F_GETFL) | O_NONBLOCK);

    state.toPty = createPipe(toPtyName);
    state.fromPty = createPipe(fromPtyName);
    state.cmdPipe = createPipe(cmdName);

    pthread_t toPtyThread;
    pthread_t cmdThread;
    bool toPtyStarted = pthread_create(&toPtyThread, nullptr, writePipeToPtyThread, &state) == 0;
    bool cmdStarted = pthread_create(&cmdThread, nullptr, cmdPipeThread, &state) == 0;
    if (!toPtyStarted || !cmdStarted)
        printlog("TermRelay: failed to start relay threads\n");

    writePtyToPipeThread(&state);

    // Orderly end: wake the input threads (shutdown ends their blocking reads), join them,
    // then close the master so the shell sees the hang-up.
    state.closing = 1;
    shutdown(state.toPty.fd, SHUT_RDWR);
    shutdown(state.cmdPipe.fd, SHUT_RDWR);
    if (toPtyStarted)
        pthread_join(toPtyThread, nullptr);
    if (cmdStarted)
        pthread_join(cmdThread, nullptr);
    closePipe(&state.toPty);
    closePipe(&state.fromPty);
    closePipe(&state.cmdPipe);
    close(state.masterFd);

    int status = 0;
    if (!collectStatus(state.pid, &status)) {
        printlog("Unknown Error exit '%s'\n", executable);
        return -1;
    }
    if (WIFEXITED(status)) {
        int code = WEXITSTATUS(status);
        if (code != 0)
            printlog("Normal exit '%s' with code: %i\n", executable, code);
        return code;
    }
    if (WIFSIGNALED(status)) {
        int sig = WTERMSIG(status);
        bool core = WCOREDUMP(status);
        if (sig == SIGHUP && !core)
            return 0;
        printlog("Error exit '%s' with signal: %i%s\n", executable, sig, core ? " (core dumped)" : "");
        return -1;
    }
    if (WIFSTOPPED(status)) {
        printlog("Stopped exit '%s' with signal: %i\n", executable, WSTOPSIG(status));
        return -1;
    }
    printlog("Unknown Error exit '%s'\n", executable);
    return -1;
}
