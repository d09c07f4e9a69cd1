// The skid-mark ring: what is stored, where, with which time, and the
// replay's record of a mark.

#include <gtest/gtest.h>

#include <cstring>

#include "tests/effects/effects_fixture.h"

namespace bm {
namespace {

using test::EffectsTest;

// A builder laying a quad whose corner 0 sits at x = id (so marks can be
// told apart) with opaque dark corners.
SkidBuilder Laying(float id, uint32_t startColour = 0x80202020u, uint32_t endColour = 0x80202020u) {
    SkidBuilder b;
    b.state = kSkidLaying;
    for (int k = 0; k < 4; ++k) {
        b.mark.corners[k].position[0] = id + static_cast<float>(k % 2);
        b.mark.corners[k].position[2] = k >= 2 ? 5.0f : 0.0f;
        b.mark.corners[k].colour = k < 2 ? startColour : endColour;
    }
    b.startTime = 1.0f;
    return b;
}

using SkidMarkTest = EffectsTest;

TEST_F(SkidMarkTest, StoresTheQuadWithItsMeanTimeAndLeavesTheBuilderIdle) {
    clock_ = 3.0f;
    SkidBuilder b = Laying(7.0f);
    AddSkidMark(b, Now());
    EXPECT_EQ(b.state, kSkidIdle);
    ASSERT_EQ(SkidMarks.fillCount, 1);
    EXPECT_EQ(SkidMarks.total, 1);
    EXPECT_EQ(SkidMarks.marks[0].corners[0].position[0], 7.0f);
    EXPECT_FLOAT_EQ(SkidMarks.marks[0].time, 2.0f);
    ASSERT_EQ(recorder_.skids.size(), 1u);
    EXPECT_EQ(recorder_.skids[0].storedTime, 3.0f);
    EXPECT_EQ(recorder_.skids[0].startTime, 1.0f);
    EXPECT_EQ(recorder_.skids[0].mark.corners[0].position[0], 7.0f);
}

// What is kept of a builder: only a quad being laid, and not one that is
// transparent black at its start and its end.
TEST_F(SkidMarkTest, KeepsOnlyQuadsBeingLaidThatShowAtOneEnd) {
    struct Case {
        uint16_t state;
        uint32_t start;
        uint32_t end;
        bool stored;
    };
    const Case cases[] = {
        {kSkidIdle, 0x80202020u, 0x80202020u, false},
        {kSkidStarted, 0x80202020u, 0x80202020u, false},
        {kSkidLaying, 0x00000000u, 0x00000000u, false},
        {kSkidLaying, 0x80202020u, 0x00000000u, true},  // only the end transparent
        {kSkidLaying, 0x00000000u, 0x80202020u, true},
        {kSkidLaying, 0x00FFFFFFu, 0x00000000u, true},  // transparent but not black
    };
    for (const Case& c : cases) {
        ResetSkidMarks();
        SkidBuilder b = Laying(1.0f, c.start, c.end);
        b.state = c.state;
        AddSkidMark(b, Now());
        EXPECT_EQ(SkidMarks.fillCount, c.stored ? 1 : 0)
            << "state " << c.state << " colours " << std::hex << c.start << " " << c.end;
        EXPECT_EQ(b.state, kSkidIdle);
    }
}

// Once full, each new mark replaces the oldest: the 4097th the first, the
// 4098th the second.
TEST_F(SkidMarkTest, TheFullRingOverwritesItsOldestMarks) {
    for (int32_t i = 0; i < kSkidMarkCapacity + 2; ++i) {
        SkidBuilder b = Laying(static_cast<float>(i));
        AddSkidMark(b, Now());
    }
    EXPECT_EQ(SkidMarks.fillCount, kSkidMarkCapacity);
    EXPECT_EQ(SkidMarks.total, kSkidMarkCapacity + 2);
    EXPECT_EQ(SkidMarks.writeCursor, 2);
    EXPECT_EQ(SkidMarks.marks[0].corners[0].position[0], 4096.0f);
    EXPECT_EQ(SkidMarks.marks[1].corners[0].position[0], 4097.0f);
    EXPECT_EQ(SkidMarks.marks[2].corners[0].position[0], 2.0f);
}

TEST_F(SkidMarkTest, ARestartKeepsTheMarksWithTimeZeroAndALoadEmptiesTheRing) {
    clock_ = 9.0f;
    for (int i = 0; i < 3; ++i) {
        SkidBuilder b = Laying(static_cast<float>(i));
        AddSkidMark(b, Now());
    }
    ResetSkidMarkTimes();
    EXPECT_EQ(SkidMarks.fillCount, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(SkidMarks.marks[i].time, 0.0f);
    ResetEffectPools();
    EXPECT_EQ(SkidMarks.fillCount, 0);
    EXPECT_EQ(SkidMarks.total, 0);
    EXPECT_EQ(SkidMarks.writeCursor, 0);
}

// The 36 bytes of one mark.
TEST(SkidRecord, BytesOfOneMark) {
    SkidMark m;
    const float corners[4][3] = {
        {100.0f, 2.03f, -50.5f},  // 1600, 32 (32.48 + 0.5 floored), -808
        {101.0f, 2.0f, -50.0f},   // 1616, 32, -800
        {105.0f, 2.5f, -40.0f},   // 1680, 40, -640
        {104.0f, 2.0f, -40.25f},  // 1664, 32, -644
    };
    for (int k = 0; k < 4; ++k)
        std::memcpy(m.corners[k].position, corners[k], sizeof corners[k]);
    m.corners[0].colour = 0x8F3A5BC1u;
    m.corners[3].colour = 0x10E07F2Du;
    const SkidRecord r = BuildSkidRecord(m, 12.5f, 11.0f);
    auto f32 = [&](int at) {
        float v;
        std::memcpy(&v, r.bytes + at, 4);
        return v;
    };
    auto i32 = [&](int at) {
        int32_t v;
        std::memcpy(&v, r.bytes + at, 4);
        return v;
    };
    auto i16 = [&](int at) {
        int16_t v;
        std::memcpy(&v, r.bytes + at, 2);
        return v;
    };
    auto i8 = [&](int at) { return static_cast<int8_t>(r.bytes[at]); };
    EXPECT_EQ(f32(0), 12.5f);
    EXPECT_EQ(f32(4), 11.0f);
    EXPECT_EQ(i32(8), 1600);
    EXPECT_EQ(i32(12), 32);
    EXPECT_EQ(i32(16), -808);
    EXPECT_EQ(i16(20), 64);
    EXPECT_EQ(i16(22), 0);
    EXPECT_EQ(i16(24), 164);
    EXPECT_EQ(i8(26), 16);
    EXPECT_EQ(i8(27), 0);
    EXPECT_EQ(i8(28), 8);
    EXPECT_EQ(i8(29), 16);
    EXPECT_EQ(i8(30), 8);
    EXPECT_EQ(i8(31), 4);
    uint32_t colour;
    std::memcpy(&colour, r.bytes + 32, 4);
    EXPECT_EQ(colour, 0x813E57C2u);  // per byte: corner 0's high nibble, then corner 3's
}

// Edges wider than 8 units lose their high bits in the 8-bit differences
// (the low bytes are subtracted), and coordinates beyond 32 bits saturate.
TEST(SkidRecord, WideEdgesWrapAndHugeCoordinatesSaturate) {
    SkidMark m;
    m.corners[0].position[0] = 0.0f;
    m.corners[1].position[0] = 20.0f;  // 320 sixteenths: low byte 64
    m.corners[0].position[1] = 1e12f;
    m.corners[0].position[2] = -1e12f;
    const SkidRecord r = BuildSkidRecord(m, 0.0f, 0.0f);
    EXPECT_EQ(static_cast<int8_t>(r.bytes[26]), 64);
    int32_t y, z;
    std::memcpy(&y, r.bytes + 12, 4);
    std::memcpy(&z, r.bytes + 16, 4);
    EXPECT_EQ(y, INT32_MAX);
    EXPECT_EQ(z, INT32_MIN);
}

}  // namespace
}  // namespace bm
