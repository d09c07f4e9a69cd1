/*
 * Checks the buffered file reader against temporary files: what a read returns, how few disk reads
 * it causes, and who owns the open file. An observer collects the disk reads in g_reads, which
 * each test starts empty. A thread has one reader, so opening a second file there closes the
 * first, while files of other threads stay untouched.
 */
#include "platform/input_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"

namespace bm {
namespace {

// One read as the disk saw it: the bytes asked for and the bytes received, which differ at the end
// of a file.
struct DiskRead {
    uint32_t requested;
    int64_t result;
    bool operator==(const DiskRead&) const = default;
};
// Has no lock, so the tests that read from two threads switch the observer off first.
std::vector<DiskRead> g_reads;

struct RecordReads final : InputFileReadObserver {
    void OnRead(uint32_t requested, int64_t result) override { g_reads.push_back({requested, result}); }
} g_recordReads;

class InputFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_reads.clear();
        SetInputFileReadObserver(&g_recordReads);
    }
    // The observer is global and would go on recording in tests that do not use this fixture.
    void TearDown() override { SetInputFileReadObserver(nullptr); }
    test::TempDir dir;
};

// Bytes 3, 10, 17 and so on, wrapping at 256. Since 7 is odd, all 256 values occur before the
// pattern repeats, so a lost or doubled byte shows up in a comparison.
std::string Pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>(i * 7 + 3);
    return s;
}

TEST_F(InputFileTest, SmallFileAsksWholeUnitAndCutsRequestsAtTheEnd) {
    const std::string data = Pattern(100);
    InputFile* f = OpenInputFile(dir.Write("small.bin", data));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->size, 100u);
    char out[150];
    EXPECT_EQ(ReadInputFile(f, out, 150), 100u);
    EXPECT_EQ(std::string(out, 100), data);
    EXPECT_EQ(ReadInputFile(f, out, 10), 0u);
    EXPECT_FALSE(f->failed) << "a request at the end is no failure";
    // Disk requests are rounded up to units of 2048 bytes, though only 100 arrive. The second read
    // adds no entry, because the reader knows from the size that nothing is left.
    EXPECT_EQ(g_reads, (std::vector<DiskRead>{{2048, 100}}));
    CloseInputFile(f);
}

TEST_F(InputFileTest, ByteWiseReadOfFortyThousandBytesTakesTwoDiskReads) {
    const std::string data = Pattern(40000);
    InputFile* f = OpenInputFile(dir.Write("big.bin", data));
    ASSERT_NE(f, nullptr);
    std::string got;
    char c;
    while (ReadInputFile(f, &c, 1) == 1)
        got.push_back(c);
    EXPECT_EQ(got, data);
    // The buffer takes 32768 bytes at a time. The remaining 7232 need 3.5 units of 2048 and are
    // asked for as 4, which is 8192.
    EXPECT_EQ(g_reads, (std::vector<DiskRead>{{32768, 32768}, {8192, 7232}}));
    EXPECT_EQ(f->position, 40000u);
    EXPECT_EQ(f->remaining, 0u);
    CloseInputFile(f);
}

TEST_F(InputFileTest, SkipReadsInKilobyteSteps) {
    const std::string data = Pattern(5000);
    InputFile* f = OpenInputFile(dir.Write("skip.bin", data));
    ASSERT_NE(f, nullptr);
    // 3000 is no multiple of 1024, so the last step has to be a shorter one to land on the right
    // byte.
    SkipInputFile(f, 3000);
    EXPECT_EQ(f->position, 3000u);
    char out[4];
    ASSERT_EQ(ReadInputFile(f, out, 4), 4u);
    EXPECT_EQ(std::string(out, 4), data.substr(3000, 4));
    CloseInputFile(f);
}

TEST_F(InputFileTest, FailuresAndMisuseReturnZero) {
    EXPECT_EQ(OpenInputFile(dir / "missing.bin"), nullptr);
    EXPECT_EQ(OpenInputFile(dir.MakeDir("folder")), nullptr) << "a folder is no file";
    char out[8];
    EXPECT_EQ(ReadInputFile(nullptr, out, 8), 0u);
    InputFile* f = OpenInputFile(dir.Write("empty.bin", ""));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(ReadInputFile(f, out, 8), 0u);
    EXPECT_EQ(ReadInputFile(f, nullptr, 8), 0u);
    CloseInputFile(f);
    CloseInputFile(nullptr);

    // Bytes still in the buffer are not handed out after the close.
    f = OpenInputFile(dir.Write("four.bin", "abcd"));
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(ReadInputFile(f, out, 2), 2u);
    CloseInputFile(f);
    // "cd" was already in the buffer. Passing the pointer after the close is intended here: the
    // reader outlives its file.
    EXPECT_EQ(ReadInputFile(f, out, 2), 0u);
}

TEST_F(InputFileTest, ReadWholeInputFileReadsEveryByte) {
    const std::string data = Pattern(40000);
    // Old contents show that the vector is replaced, not appended to, and that it is emptied on
    // failure too. An empty file counts as success, a null file does not.
    std::vector<uint8_t> bytes = {1, 2, 3};
    ASSERT_TRUE(ReadWholeInputFile(OpenInputFile(dir.Write("whole.bin", data)), &bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), data);
    ASSERT_TRUE(ReadWholeInputFile(OpenInputFile(dir.Write("empty.bin", "")), &bytes));
    EXPECT_TRUE(bytes.empty());
    bytes = {1, 2, 3};
    EXPECT_FALSE(ReadWholeInputFile(OpenInputFile(dir / "missing.bin"), &bytes));
    EXPECT_TRUE(bytes.empty());
}

TEST_F(InputFileTest, OpeningASecondFileClosesTheFirst) {
    const std::string a = dir.Write("a.bin", Pattern(10));
    const std::string b = dir.Write("b.bin", "bbbb");
    InputFile* fa = OpenInputFile(a);
    ASSERT_NE(fa, nullptr);
    // Saved before the second open, since that open may change what fa points to.
    const int firstHandle = fa->handle;
    InputFile* fb = OpenInputFile(b);
    ASSERT_NE(fb, nullptr);
    // The descriptor of the first file was released and is reused.
    EXPECT_EQ(fb->handle, firstHandle);
    char out[4];
    EXPECT_EQ(ReadInputFile(fb, out, 4), 4u);
    EXPECT_EQ(std::string(out, 4), "bbbb");
    CloseInputFile(fb);
}

TEST_F(InputFileTest, CompiledScriptFileOpensTheLcFile) {
    test::ScopedCurrentDir cwd(dir.path());
    dir.Write("stdstuff/TexLimits.lc", "chunk");
    // The path is turned into stdstuff/TexLimits.lc: backslash to slash, and the ending replaced.
    // It is relative, hence the change of the current folder above.
    InputFile* f = OpenCompiledScriptFile("stdstuff\\TexLimits.lua");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->size, 5u);
    CloseInputFile(f);
}

// Every thread reads through a reader of its own: a loading thread's file
// stays open and whole while the main thread opens, reads and closes its
// own files in the middle of it (the menu loads a sound while a car
// preview loads).
TEST_F(InputFileTest, AThreadsFileStaysWholeWhileAnotherThreadReads) {
    SetInputFileReadObserver(nullptr);
    const std::string loading = Pattern(40000);
    const std::string loadingPath = dir.Write("car.bin", loading);
    const std::string clickPath = dir.Write("click.wav", "click");
    std::mutex mutex;
    std::condition_variable changed;
    // Fixes the order of the two threads: 1 when the loader has read its first 100 bytes, 2 when
    // the main thread is done with its own file.
    int step = 0;
    const auto waitFor = [&](int wanted) {
        std::unique_lock<std::mutex> lock(mutex);
        // The test for at least the wanted step lets a thread pass that arrives after the
        // notification.
        changed.wait(lock, [&] { return step >= wanted; });
    };
    const auto advance = [&](int to) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            step = to;
        }
        changed.notify_all();
    };
    std::string got(loading.size(), '\0');
    uint32_t gotFirst = 0;
    uint32_t gotRest = 0;
    std::thread loader([&] {
        InputFile* f = OpenInputFile(loadingPath);
        // A plain check and no ASSERT, which would leave the lambda before advance(1) and keep the
        // main thread waiting forever.
        if (f != nullptr) gotFirst = ReadInputFile(f, got.data(), 100);
        advance(1);
        waitFor(2);
        if (f != nullptr)
            gotRest = ReadInputFile(f, got.data() + 100, static_cast<uint32_t>(loading.size() - 100));
        CloseInputFile(f);
    });
    waitFor(1);
    InputFile* click = OpenInputFile(clickPath);
    ASSERT_NE(click, nullptr);
    char out[8] = {};
    EXPECT_EQ(ReadInputFile(click, out, 8), 5u);
    EXPECT_EQ(std::string(out, 5), "click");
    CloseInputFile(click);
    advance(2);
    // Also makes the loader's plain variables readable here without a lock.
    loader.join();
    EXPECT_EQ(gotFirst, 100u);
    EXPECT_EQ(gotRest, loading.size() - 100);
    EXPECT_EQ(got, loading);
}

// A thread that ends with a file open gives its descriptor back.
TEST_F(InputFileTest, AThreadsOpenFileIsClosedWhenTheThreadEnds) {
    SetInputFileReadObserver(nullptr);
    const std::string path = dir.Write("left.bin", Pattern(10));
    int handle = -1;
    // Leaves the file open on purpose and takes only the descriptor number out of the thread.
    std::thread loader([&] {
        if (InputFile* f = OpenInputFile(path)) handle = f->handle;
    });
    loader.join();
    ASSERT_GE(handle, 0);
    // fcntl returns -1 for a number that is not an open descriptor. The check above makes sure the
    // file had really been opened.
    EXPECT_EQ(::fcntl(handle, F_GETFD), -1) << "the descriptor is closed";
}

}  // namespace
}  // namespace bm
