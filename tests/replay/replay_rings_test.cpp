#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "replay/replay_rings.h"
#include "tests/support/log_capture.h"
#include "tests/support/replay_world.h"

namespace bm {
namespace {

constexpr size_t kPlenty = size_t{1} << 30;

struct RingWorld {
    explicit RingWorld(int32_t capacity) : layout(test::SmallReplayLayout()) {
        EXPECT_TRUE(SetupReplayRings(rings, layout, capacity, kPlenty));
    }
    // Records frames with props slots first ... first + count - 1 in use.
    void Record(int32_t frames, int32_t first, int32_t count) {
        for (int32_t i = 0; i < frames; ++i) {
            const auto phase = static_cast<float>(rings.Recorded);
            test::FillReplaySnapshot(layout, phase, *snapshot);
            test::FillLoosePropFrame(first, count, phase, *props);
            EncodeFrame(rings, *snapshot, *props);
        }
    }
    ReplayLayout layout;
    ReplayRings rings;
    std::unique_ptr<ReplaySnapshot> snapshot = std::make_unique<ReplaySnapshot>();
    std::unique_ptr<LoosePropFrame> props = std::make_unique<LoosePropFrame>();
    std::unique_ptr<ReplaySnapshot> decoded = std::make_unique<ReplaySnapshot>();
    std::unique_ptr<LoosePropFrame> loose = std::make_unique<LoosePropFrame>();
};

TEST(RewindRing, KeepsTheLastCapacityFramesAndFindsEachBySlot) {
    RingWorld w(5);
    w.Record(12, 0, 0);
    struct Case {
        int32_t frame;
        bool held;
    };
    // Frames 7 ... 11 are held; older ones, one or more rings behind, and
    // frames not recorded yet are not.
    const Case cases[] = {{11, true}, {7, true},   {6, false}, {1, false},
                          {0, false}, {12, false}, {-1, false}};
    for (const Case& c : cases) {
        w.decoded->FrameTag = -1;
        EXPECT_EQ(DecodeMainFrame(w.rings, *w.decoded, c.frame), c.held) << c.frame;
        if (c.held) {
            EXPECT_EQ(w.decoded->FrameTag, c.frame);
            EXPECT_EQ(w.decoded->Trains[0].Track[0], 120.5f + static_cast<float>(c.frame));
        }
    }
    // Slots stay inside the ring for frames any number of rings behind.
    for (int64_t n : {-1LL, 0LL, 1LL, 6LL, -100LL, 11LL}) {
        const int32_t slot = RewindSlotOf(w.rings, n);
        EXPECT_GE(slot, 0) << n;
        EXPECT_LT(slot, 5) << n;
    }
    EXPECT_EQ(RewindSlotOf(w.rings, 11), 1);  // 12 frames in 5 slots: w = 2
}

TEST(RewindRing, AFrameThatDoesNotFitReadsAsOverwritten) {
    RingWorld w(4);
    w.Record(2, 0, 0);
    // A trailer coupled after the ring was sized: its frames do not fit,
    // which the log says once, in a line of its own.
    test::LogCapture log;
    w.rings.Layout.Trailers[20].InUse = true;
    w.Record(1, 0, 0);
    w.rings.Layout.Trailers[20].InUse = false;
    w.Record(1, 0, 0);
    ASSERT_EQ(log.lines().size(), 1u) << log.Text();
    EXPECT_EQ(log.lines()[0].rfind("Replay: frame 2 does not fit the rewind slot", 0), 0u) << log.Text();
    EXPECT_EQ(log.lines()[0].back(), '\n') << log.Text();
    EXPECT_TRUE(DecodeMainFrame(w.rings, *w.decoded, 1));
    EXPECT_FALSE(DecodeMainFrame(w.rings, *w.decoded, 2));
    EXPECT_EQ(w.decoded->FrameTag, -1);
    // The output keeps what it held.
    EXPECT_EQ(w.decoded->Trains[0].Track[0], 121.5f);
    EXPECT_TRUE(DecodeMainFrame(w.rings, *w.decoded, 3));
    EXPECT_EQ(w.rings.Recorded, 4);
}

TEST(RewindRing, SetupRefusesWhatCannotBeHad) {
    ReplayRings rings;
    const ReplayLayout layout = test::SmallReplayLayout();
    EXPECT_FALSE(SetupReplayRings(rings, layout, 0, kPlenty));
    EXPECT_FALSE(SetupReplayRings(rings, layout, 100, 4096));
    EXPECT_FALSE(RingsReady(rings));
    // Without rings nothing is stored or read.
    auto snapshot = std::make_unique<ReplaySnapshot>();
    auto props = std::make_unique<LoosePropFrame>();
    EncodeFrame(rings, *snapshot, *props);
    EXPECT_EQ(rings.Recorded, 0);
    EXPECT_FALSE(DecodeMainFrame(rings, *snapshot, 0));
    EXPECT_FALSE(DecodePyloFrame(rings, *props, 0));
}

TEST(PyloRing, BlocksHoldTheObjectsInUseAndTheirChanges) {
    RingWorld w(50);
    w.Record(3, 10, 4);  // frames 0, 1 key blocks; frame 2 the 4 in use
    w.Record(1, 10, 2);  // frame 3: two in use, two freed
    w.Record(1, 10, 2);  // frame 4: the two in use
    const std::vector<uint64_t>& index = w.rings.PyloFrameIndex;
    EXPECT_EQ(index[1] - index[0], 4u + 32u * 128u);
    EXPECT_EQ(index[2] - index[1], 4u + 32u * 128u);
    EXPECT_EQ(index[3] - index[2], 4u + 32u * 4u);
    EXPECT_EQ(index[4] - index[3], 4u + 32u * 4u);
    EXPECT_EQ(w.rings.Pylo.Total - index[4], 4u + 32u * 2u);

    // Frame 4 walks back to the key block of frame 1: every slot known.
    ASSERT_TRUE(DecodePyloFrame(w.rings, *w.loose, 4));
    for (int32_t slot = 0; slot < kReplayLooseProps; ++slot)
        EXPECT_EQ(w.loose->Props[slot].State, (slot == 10 || slot == 11) ? 1 : 0) << slot;
    EXPECT_EQ(w.loose->Props[11].Position[1], 4.0f);
    EXPECT_EQ(w.loose->Props[11].Object, 51);
}

TEST(PyloRing, ABlockAcrossTheRingEndReadsWhole) {
    RingWorld w(50);
    // Key blocks of 4100 bytes and blocks of 4 + 32 x 100 bytes until the
    // ring has wrapped several times.
    w.Record(700, 0, 100);
    const PyloRing& pylo = w.rings.Pylo;
    EXPECT_GT(pylo.Total, static_cast<uint64_t>(kPyloRingSize) * 2);
    EXPECT_LE(pylo.Held, kPyloRingSize);
    int32_t straddling = -1;
    for (int32_t n = pylo.OldestFrame; n < w.rings.Recorded; ++n) {
        const int32_t at = PyloBlockPosition(w.rings, n);
        ASSERT_GE(at, 0) << n;
        const uint64_t size = (n + 1 < w.rings.Recorded ? w.rings.PyloFrameIndex[n + 1] : pylo.Total) -
                              w.rings.PyloFrameIndex[n];
        if (static_cast<uint64_t>(at) + size > static_cast<uint64_t>(kPyloRingSize)) straddling = n;
    }
    ASSERT_GE(straddling, 0);
    w.loose->FrameTag = -1;
    ASSERT_TRUE(DecodePyloFrame(w.rings, *w.loose, straddling));
    EXPECT_EQ(w.loose->Props[99].State, 1);
    EXPECT_EQ(w.loose->Props[99].Position[1], static_cast<float>(straddling));
    EXPECT_EQ(w.loose->Props[100].State, 0);
}

TEST(PyloRing, FramesOlderThanTheDataHeldAreUnavailable) {
    RingWorld w(50);
    w.Record(700, 0, 100);
    const int32_t oldest = w.rings.Pylo.OldestFrame;
    ASSERT_GT(oldest, 10);
    // Once the ring has wrapped, a dropped frame's block would still find a
    // place in the ring by arithmetic; it must read as unavailable.
    test::FillLoosePropFrame(0, 3, -7.0f, *w.loose);
    for (int32_t n : {0, 1, oldest - 1}) {
        EXPECT_EQ(PyloBlockPosition(w.rings, n), -1) << n;
        EXPECT_FALSE(DecodePyloFrame(w.rings, *w.loose, n)) << n;
        // The objects keep their last pose.
        EXPECT_EQ(w.loose->Props[2].Position[1], -7.0f);
    }
    EXPECT_TRUE(DecodePyloFrame(w.rings, *w.loose, oldest));
}

TEST(PyloRing, AWalkBackStopsAtTheOldestBlockHeld) {
    // Only the first two blocks are key blocks until 16 KB have passed: a
    // frame whose walk needs dropped blocks leaves the unknown slots at -1.
    RingWorld w(50);
    w.Record(2, 0, 0);
    w.Record(3, 5, 1);
    // Drop the two key blocks by hand, as the ring would.
    PyloRing& pylo = w.rings.Pylo;
    const auto dropped = static_cast<int32_t>(w.rings.PyloFrameIndex[2]);
    pylo.Held -= dropped;
    pylo.Tail = dropped;
    pylo.OldestFrame = 2;
    ASSERT_TRUE(DecodePyloFrame(w.rings, *w.loose, 4));
    EXPECT_EQ(w.loose->Props[5].State, 1);
    EXPECT_EQ(w.loose->Props[6].State, -1);
}

TEST(PyloRing, ADamagedCountIsNotCopied) {
    RingWorld w(50);
    w.Record(3, 0, 2);
    const int32_t at = PyloBlockPosition(w.rings, 2);
    ASSERT_GE(at, 0);
    w.rings.Pylo.Bytes[static_cast<size_t>(at) + 2] = 129;
    EXPECT_TRUE(ReadPyloBlock(w.rings, at).empty());
    EXPECT_FALSE(DecodePyloFrame(w.rings, *w.loose, 2));
    w.rings.Pylo.Bytes[static_cast<size_t>(at) + 3] = 0xFF;  // -127 as a signed count
    EXPECT_TRUE(ReadPyloBlock(w.rings, at).empty());
}

TEST(CloudRing, HoldsTheNewestAfterItIsFull) {
    RingWorld w(5);
    const int32_t total = kCloudRingSize + 100;
    for (int32_t i = 0; i < total; ++i) {
        CloudRecord record;
        record.bytes[0] = static_cast<uint8_t>(i & 0xFF);
        record.bytes[1] = static_cast<uint8_t>(i >> 8);
        RecordCloud(w.rings, record);
    }
    EXPECT_EQ(w.rings.Clouds.Count, total);
    EXPECT_EQ(w.rings.Clouds.Next, 100);
    const std::vector<CloudRecord> held = HeldClouds(w.rings);
    ASSERT_EQ(held.size(), static_cast<size_t>(kCloudRingSize));
    const auto number = [](const CloudRecord& r) { return r.bytes[0] | r.bytes[1] << 8; };
    EXPECT_EQ(number(held.front()), 100);
    EXPECT_EQ(number(held.back()), total - 1);
}

}  // namespace
}  // namespace bm
