/*
 * The tests run one set of checks over a file and over a block of memory, so that both kinds of
 * source behave alike: reads and skips move a single position forward and stop at the end of the
 * bytes. The exact variants and the record helpers build on this and report failure when too
 * little is left. Separate tests cover what only files can do, such as being missing, being
 * displaced by another opened file or shrinking while in use.
 */
#include "platform/byte_source.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace bm {
namespace {

std::vector<uint8_t> BytePattern(size_t n) {
    // The factor 13 is odd, so the values run through all 256 bytes before they repeat. Data taken
    // from a wrong offset therefore differs, unless the offset is wrong by a multiple of 256.
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<uint8_t>(i * 13 + 5);
    return bytes;
}

// Both kinds of source over the same bytes: a file in a temporary folder and
// the bytes in memory.
class ByteSourceTest : public ::testing::TestWithParam<bool> {
protected:
    std::unique_ptr<ByteSource> Open(const std::vector<uint8_t>& bytes) {
        // The bytes are kept in the fixture, so they outlive the argument, which is a temporary in
        // calls such as Open(BytePattern(64)). Tests can also compare against them later.
        bytes_ = bytes;
        if (!GetParam()) return std::make_unique<MemorySource>(bytes_);
        auto file = std::make_unique<FileSource>(dir_.Write("data.bin", bytes_));
        EXPECT_TRUE(file->IsOpen());
        return file;
    }

    test::TempDir dir_;
    std::vector<uint8_t> bytes_;
};

TEST_P(ByteSourceTest, ReadsAreBoundedByTheBytesPresent) {
    const std::vector<uint8_t> data = BytePattern(100);
    std::unique_ptr<ByteSource> source = Open(data);
    EXPECT_EQ(source->Size(), 100u);
    uint8_t out[150] = {};
    ASSERT_EQ(source->Read(out, 40), 40u);
    EXPECT_EQ(source->Remaining(), 60u);
    // The request of 110 bytes exceeds the 60 left. The buffer has room for all of it, so the
    // untouched byte at 100 shows where writing stopped.
    EXPECT_EQ(source->Read(out + 40, 110), 60u) << "a read past the end gives what is left";
    EXPECT_EQ(std::vector<uint8_t>(out, out + 100), data);
    EXPECT_EQ(out[100], 0) << "nothing is written past the bytes present";
    EXPECT_EQ(source->Remaining(), 0u);
    EXPECT_EQ(source->Read(out, 1), 0u);
    EXPECT_EQ(source->Size(), 100u);
}

TEST_P(ByteSourceTest, ExactReadsAndSkipsFailAtTheEnd) {
    std::unique_ptr<ByteSource> source = Open(BytePattern(64));
    uint8_t out[64];
    // An exact read of nothing succeeds and does not move the position.
    EXPECT_TRUE(source->ReadExact(out, 0));
    EXPECT_TRUE(source->ReadExact(out, 16));
    EXPECT_TRUE(source->SkipExact(16));
    EXPECT_EQ(source->Remaining(), 32u);
    // 64 - 16 - 16 leaves 32 bytes, one fewer than asked for. The failed skip still consumes them,
    // so a caller cannot retry with a smaller size.
    EXPECT_FALSE(source->SkipExact(33)) << "a skip past the end";
    EXPECT_EQ(source->Remaining(), 0u) << "drops what was left";
    EXPECT_FALSE(source->ReadExact(out, 1));
}

TEST_P(ByteSourceTest, SkipsOfAnySizeStopAtTheEnd) {
    std::unique_ptr<ByteSource> source = Open(BytePattern(1000));
    EXPECT_EQ(source->Skip(10), 10u);
    // Adding this size to the position of 10 would wrap around to 9. The amount has to be limited
    // by the bytes left before it is added.
    EXPECT_EQ(source->Skip(std::numeric_limits<uint64_t>::max()), 990u);
    EXPECT_EQ(source->Skip(1), 0u);
}

TEST_P(ByteSourceTest, PiecesAcrossTheReaderBufferMatchTheFile) {
    // Larger than the file reader's buffer, read in sizes that straddle it.
    const std::vector<uint8_t> data = BytePattern(100000);
    std::unique_ptr<ByteSource> source = Open(data);
    size_t at = 0;
    // A failed ASSERT leaves only this lambda and not the test, and the expected offset then stays
    // where it was.
    auto expectPiece = [&](uint64_t size) {
        std::vector<uint8_t> piece(size);
        ASSERT_TRUE(source->ReadExact(piece.data(), size)) << "at " << at;
        EXPECT_TRUE(std::equal(piece.begin(), piece.end(), data.begin() + static_cast<std::ptrdiff_t>(at)))
            << "at " << at;
        at += size;
    };
    // The sizes add up to 67591. The piece of 32767 bytes starts at 2056, so the larger pieces do
    // not line up with multiples of 32768.
    for (const uint32_t size : {1u, 7u, 2048u, 32767u, 32768u})
        expectPiece(size);
    ASSERT_TRUE(source->SkipExact(100));
    at += 100;
    expectPiece(data.size() - at);
    EXPECT_EQ(source->Remaining(), 0u);
}

TEST_P(ByteSourceTest, ReadRemainingTakesTheRest) {
    const std::vector<uint8_t> data = BytePattern(5000);
    std::unique_ptr<ByteSource> source = Open(data);
    ASSERT_TRUE(source->SkipExact(1000));
    // The old contents must be replaced and not appended to. At the end of the source the call
    // still succeeds and gives an empty result.
    std::vector<uint8_t> rest = {1, 2, 3};
    ASSERT_TRUE(ReadRemaining(*source, &rest));
    EXPECT_EQ(rest, std::vector<uint8_t>(data.begin() + 1000, data.end()));
    ASSERT_TRUE(ReadRemaining(*source, &rest));
    EXPECT_TRUE(rest.empty());
}

TEST_P(ByteSourceTest, RecordCountsAreCheckedBeforeAnythingIsRead) {
    std::unique_ptr<ByteSource> source = Open(BytePattern(100));
    EXPECT_TRUE(RecordsFit(*source, 10, 10));
    EXPECT_FALSE(RecordsFit(*source, 11, 10));
    // A count whose byte size overflows 64 bits is no fit either.
    EXPECT_FALSE(RecordsFit(*source, std::numeric_limits<uint64_t>::max() / 2, 4));
    int calls = 0;
    // 26 records of 4 bytes need 104, but 100 are present. The whole count is refused at once,
    // without handing out the 25 records that would fit.
    EXPECT_FALSE(ReadRecords(*source, 26, 4, [&](const uint8_t*, uint64_t) { ++calls; }));
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(source->Remaining(), 100u) << "a refused count reads nothing";

    std::vector<uint64_t> indices;
    uint32_t first = 0;
    ASSERT_TRUE(ReadRecords(*source, 25, 4, [&](const uint8_t* r, uint64_t i) {
        indices.push_back(i);
        // Record 1 starts at byte 4, which is where the comparison below reads. The value is
        // loaded inside the callback, so the test does not rely on the pointer afterwards.
        if (i == 1) first = LoadU32(r);
    }));
    EXPECT_EQ(indices.size(), 25u);
    EXPECT_EQ(indices.back(), 24u);
    EXPECT_EQ(first, LoadU32(bytes_.data() + 4));
}

INSTANTIATE_TEST_SUITE_P(FileAndMemory, ByteSourceTest, ::testing::Bool(),
                         [](const auto& test) { return test.param ? "File" : "Memory"; });

TEST(FileSourceTest, MissingFileHoldsNoBytes) {
    test::TempDir dir;
    // Opening fails without an exception, and the object then behaves like an empty source, so
    // reads and skips simply return 0.
    FileSource source(dir / "missing.bin");
    EXPECT_FALSE(source.IsOpen());
    EXPECT_EQ(source.Size(), 0u);
    uint8_t out[4];
    EXPECT_EQ(source.Read(out, 4), 0u);
    EXPECT_EQ(source.Skip(4), 0u);
}

TEST(FileSourceTest, AnotherOpenedFileEndsTheFirstAndStaysOpen) {
    test::TempDir dir;
    const std::vector<uint8_t> a = BytePattern(300);
    const std::vector<uint8_t> b(200, 0xAB);
    const std::string pathA = dir.Write("a.bin", a);
    const std::string pathB = dir.Write("b.bin", b);
    auto first = std::make_unique<FileSource>(pathA);
    ASSERT_TRUE(first->IsOpen());
    // Only one file source can be live at a time: opening the second one takes over from the
    // first, which from then on reports nothing left.
    FileSource second(pathB);
    ASSERT_TRUE(second.IsOpen());
    uint8_t out[8];
    EXPECT_EQ(first->Remaining(), 0u);
    EXPECT_EQ(first->Read(out, 8), 0u) << "the first file no longer reads, and never the second's bytes";
    first.reset();  // does not close the second file
    ASSERT_EQ(second.Read(out, 8), 8u);
    // The second file is filled with 0xAB, while byte 7 of the first is 7·13 + 5 = 96, so a mix-up
    // of the two would show here.
    EXPECT_EQ(out[7], 0xAB);
    EXPECT_EQ(second.Remaining(), 192u);
}

TEST(FileSourceTest, FileCutShortAfterOpeningFailsTheReads) {
    test::TempDir dir;
    const std::string path = dir.Write("cut.bin", BytePattern(50000));
    FileSource source(path);
    ASSERT_TRUE(source.IsOpen());
    uint8_t out[16];
    ASSERT_TRUE(source.ReadExact(out, 16));
    ASSERT_EQ(::truncate(path.c_str(), 100), 0);
    // The source counted 50000 bytes when it was opened and still expects 49984, so this request
    // looks valid. The missing bytes only come to light while reading, and the result must be a
    // failure instead of a partly filled buffer reported as complete.
    std::vector<uint8_t> rest(40000);
    EXPECT_FALSE(source.ReadExact(rest.data(), rest.size()));
    EXPECT_FALSE(source.SkipExact(100));
}

}  // namespace
}  // namespace bm
