#pragma once
// One running copy of the game per data folder. The first instance holds a
// lock file in the data folder for its whole life and listens on a local
// socket beside it; a second start finds the lock taken, asks the first
// instance through the socket to restore and raise its window, and ends.

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace bm {

class SingleInstance {
public:
    enum class Claim {
        First,        // this process is the one instance
        AnotherRuns,  // the lock is held by a running instance
        Unavailable,  // the lock file cannot be used; the game runs without the test
    };

    SingleInstance() = default;
    ~SingleInstance();  // stops serving, removes the socket and releases the lock
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Takes the lock "BrindleMarch.lock" in the folder and, when it is ours,
    // opens the listening socket "BrindleMarch.sock" beside it (requests
    // that arrive before StartServing wait in the socket's queue).
    Claim ClaimInFolder(const std::string& folder);

    // First instance: answers raise requests on a thread of its own; onRaise
    // runs on that thread, once per request.
    void StartServing(std::function<void()> onRaise);

    // Ends the serving thread (also done by the destructor).
    void StopServing();

    // Second start: asks the instance that holds the folder's lock to raise
    // its window. False when no instance answered.
    [[nodiscard]] static bool AskRunningInstanceToRaise(const std::string& folder);

private:
    void Serve();

    int lockFd_ = -1;
    int listenFd_ = -1;
    int wakeFds_[2] = {-1, -1};
    std::string socketPath_;
    std::function<void()> onRaise_;
    std::thread thread_;
};

}  // namespace bm
