/*
 * Several SingleInstance objects in one process share a temporary folder, so the claim, the socket
 * and the raise request are tried without starting a second program. The first claimant serves
 * requests and its callback bumps an atomic counter, which WaitForCount polls because a request
 * and its callback need not finish together. SayOtherThings speaks to the same socket directly to
 * send what is not a request.
 */
#include "platform/window/single_instance.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/support/temp_dir.h"

namespace bm {
namespace {

// Connects to the instance socket and says something else than a request.
void SayOtherThings(const std::string& socketPath, std::string_view text) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    // std::string::copy writes no terminator; the zeroed address and the strict size check above
    // leave at least one NUL after the path.
    socketPath.copy(address.sun_path, socketPath.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    // MSG_NOSIGNAL turns a peer that has already closed into a failed send instead of a SIGPIPE
    // that would end the test program. With empty text nothing is sent, and the peer sees only a
    // connection that closes.
    ASSERT_EQ(::send(fd, text.data(), text.size(), MSG_NOSIGNAL), static_cast<ssize_t>(text.size()));
    ::close(fd);
}

// Waits (bounded) until the counter reaches the value.
bool WaitForCount(const std::atomic<int>& counter, int value) {
    // 500 rounds of 10 ms give up after about 5 seconds.
    for (int i = 0; i < 500 && counter.load() < value; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return counter.load() >= value;
}

TEST(SingleInstance, ASecondClaimFindsTheFirstAndAsksItToRaise) {
    test::TempDir dir;
    std::atomic<int> raised{0};
    {
        // The inner block destroys both instances before the checks on what they leave behind; the
        // counter lives outside it because the callback refers to it.
        SingleInstance first;
        ASSERT_EQ(first.ClaimInFolder(dir.path()), SingleInstance::Claim::First);
        // A request that comes before the first instance serves waits in the
        // socket's queue.
        SingleInstance second;
        EXPECT_EQ(second.ClaimInFolder(dir.path()), SingleInstance::Claim::AnotherRuns);
        EXPECT_TRUE(SingleInstance::AskRunningInstanceToRaise(dir.path()));
        first.StartServing([&raised] { ++raised; });
        EXPECT_TRUE(WaitForCount(raised, 1));
        EXPECT_TRUE(SingleInstance::AskRunningInstanceToRaise(dir.path()));
        EXPECT_TRUE(WaitForCount(raised, 2));
    }
    // The lock went with the first instance; its socket is gone too.
    EXPECT_FALSE(std::filesystem::exists(dir / "BrindleMarch.sock"));
    EXPECT_FALSE(SingleInstance::AskRunningInstanceToRaise(dir.path()));
    SingleInstance next;
    EXPECT_EQ(next.ClaimInFolder(dir.path()), SingleInstance::Claim::First);
}

TEST(SingleInstance, ReplacesASocketLeftBehindAndIgnoresOtherTalk) {
    test::TempDir dir;
    // This is a plain file at the socket's path; the connections below succeed only if the claim
    // or the serving replaced it.
    dir.Write("BrindleMarch.sock", "left behind by a crash");
    std::atomic<int> raised{0};
    SingleInstance first;
    ASSERT_EQ(first.ClaimInFolder(dir.path()), SingleInstance::Claim::First);
    first.StartServing([&raised] { ++raised; });
    SayOtherThings(dir / "BrindleMarch.sock", "hello\n");
    SayOtherThings(dir / "BrindleMarch.sock", "");
    EXPECT_TRUE(SingleInstance::AskRunningInstanceToRaise(dir.path()));
    EXPECT_TRUE(WaitForCount(raised, 1));
    first.StopServing();
    // WaitForCount also accepts a higher count, so this exact check is what shows that neither
    // earlier connection raised anything.
    EXPECT_EQ(raised.load(), 1);
}

TEST(SingleInstance, AFolderWithoutAccessLeavesTheTestOut) {
    test::TempDir dir;
    SingleInstance instance;
    EXPECT_EQ(instance.ClaimInFolder(dir / "missing"), SingleInstance::Claim::Unavailable);
    EXPECT_FALSE(SingleInstance::AskRunningInstanceToRaise(dir / "missing"));
}

}  // namespace
}  // namespace bm
