/*
 * Uses an flock on a file to decide which process is first and a Unix stream socket beside it to
 * carry raise requests. ClaimInFolder takes the lock and then binds the socket; StartServing makes
 * a wake pipe and a thread that runs Serve; StopServing writes to the pipe and joins the thread.
 * The claim must come before StartServing, which does nothing without a listening socket. A second
 * process calls the static AskRunningInstanceToRaise, which needs only the folder.
 */
#include "platform/window/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/log.h"

namespace bm {
namespace {

constexpr char kLockName[] = "/BrindleMarch.lock";
constexpr char kSocketName[] = "/BrindleMarch.sock";
// The whole protocol: six bytes. Both sides use sizeof - 1 to leave out the terminating zero.
constexpr char kRaiseRequest[] = "raise\n";
constexpr int kRequestTimeoutMs = 1000;

// Fills a socket address; false when the path does not fit.
bool MakeAddress(const std::string& path, sockaddr_un* address) {
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    // The terminating zero must fit too: on Linux, where sun_path has 108 bytes, 107 characters
    // pass and 108 do not.
    if (path.size() >= sizeof address->sun_path) return false;
    std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Resets the caller's variable to -1, so that StopServing can run again from the destructor
// without closing a descriptor twice.
void CloseFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

SingleInstance::~SingleInstance() {
    // The thread polls listenFd_, so it is joined before that closes. The lock goes last: released
    // earlier, it would let a new instance bind its socket just before the unlink here removed it.
    StopServing();
    if (listenFd_ >= 0) {
        CloseFd(listenFd_);
        ::unlink(socketPath_.c_str());
    }
    CloseFd(lockFd_);  // releases the lock
}

SingleInstance::Claim SingleInstance::ClaimInFolder(const std::string& folder) {
    const std::string lockPath = folder + kLockName;
    lockFd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd_ < 0) {
        LogLine("SingleInstance: cannot open %s\n", lockPath.c_str());
        return Claim::Unavailable;
    }
    if (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
        // Read errno before CloseFd, which may overwrite it.
        const bool held = errno == EWOULDBLOCK;
        CloseFd(lockFd_);
        return held ? Claim::AnotherRuns : Claim::Unavailable;
    }

    // The lock is ours, so a socket file left behind by a crashed instance
    // can be replaced.
    socketPath_ = folder + kSocketName;
    sockaddr_un address;
    if (!MakeAddress(socketPath_, &address)) {
        LogLine("SingleInstance: socket path too long, raise requests are not served\n");
        return Claim::First;
    }
    ::unlink(socketPath_.c_str());
    listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    // bind creates the socket file under the process-wide umask, so the mask is narrowed to the
    // owner for this call and then restored.
    const mode_t previousMask = ::umask(0077);
    const bool bound =
        listenFd_ >= 0 && ::bind(listenFd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::umask(previousMask);
    // A failure here costs only the raise requests; the lock is held, so the claim is still First.
    // With listenFd_ at -1, StartServing returns at once.
    if (!bound || ::listen(listenFd_, 4) != 0) {
        LogLine("SingleInstance: cannot listen on %s\n", socketPath_.c_str());
        if (bound) ::unlink(socketPath_.c_str());
        CloseFd(listenFd_);
    }
    return Claim::First;
}

void SingleInstance::StartServing(std::function<void()> onRaise) {
    if (listenFd_ < 0 || thread_.joinable()) return;
    if (::pipe2(wakeFds_, O_CLOEXEC) != 0) return;
    // Set before the thread starts, so Serve can read it without a lock.
    onRaise_ = std::move(onRaise);
    thread_ = std::thread([this] { Serve(); });
}

void SingleInstance::StopServing() {
    if (thread_.joinable()) {
        const char wake = 1;
        // Wakes the poll in Serve, which has no time limit. A request being handled is finished
        // first, so the join may wait for the client and for onRaise. Never call this from
        // onRaise: a thread cannot join itself.
        [[maybe_unused]] const ssize_t written = ::write(wakeFds_[1], &wake, 1);
        thread_.join();
    }
    CloseFd(wakeFds_[0]);
    CloseFd(wakeFds_[1]);
}

void SingleInstance::Serve() {
    for (;;) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeFds_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Tested before the socket, so a stop wins over waiting clients.
        if (fds[1].revents != 0) return;
        if ((fds[0].revents & POLLIN) == 0) continue;
        const int client = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        // Read the request; a connection that says nothing in time is dropped.
        char request[sizeof kRaiseRequest] = {};
        size_t received = 0;
        pollfd clientFd = {client, POLLIN, 0};
        // A stream may deliver the six bytes in pieces, so reading goes on until all are there;
        // the timeout starts anew for each piece.
        while (received < sizeof kRaiseRequest - 1 && ::poll(&clientFd, 1, kRequestTimeoutMs) > 0) {
            const ssize_t n = ::read(client, request + received, sizeof kRaiseRequest - 1 - received);
            if (n <= 0) break;
            received += static_cast<size_t>(n);
        }
        ::close(client);
        if (received == sizeof kRaiseRequest - 1 && std::memcmp(request, kRaiseRequest, received) == 0) {
            LogLine("SingleInstance: raise request\n");
            if (onRaise_) onRaise_();
        }
    }
}

bool SingleInstance::AskRunningInstanceToRaise(const std::string& folder) {
    sockaddr_un address;
    if (!MakeAddress(folder + kSocketName, &address)) return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    bool asked = false;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        const size_t length = sizeof kRaiseRequest - 1;
        // MSG_NOSIGNAL turns a closed peer into a failed send instead of a SIGPIPE. No reply is
        // read, so true means that the bytes were queued, not that the window was raised.
        asked = ::send(fd, kRaiseRequest, length, MSG_NOSIGNAL) == static_cast<ssize_t>(length);
    }
    ::close(fd);
    return asked;
}

}  // namespace bm
