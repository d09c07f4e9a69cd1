/*
 * Checks how replay data is packed into integers and bytes and read back. The first tests feed
 * single values through the quantisers and compare both the stored integer and the value recovered
 * from it. The later ones fill a snapshot for a small layout, encode it as one frame record, then
 * compare the bytes with a stored hex text or decode them into a second snapshot. Encoder and
 * decoder must be given the same layout, because it determines which blocks the record has and how
 * long they are.
 */
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "replay/replay_records.h"
#include "tests/support/replay_world.h"

namespace bm {
namespace {

constexpr float kTau = 6.28318530717958647692f;

// Each quantiser: a value in, the stored integer, the value read back.
struct QuantCase {
    const char* name;
    float value;
    // Wide enough for the signed 16-bit and the unsigned 8-bit results, so one table serves the
    // three quantisers.
    int32_t stored;
    float readBack;
    // Zero demands an exact match; otherwise it is one step of the stored integer.
    float tolerance;
};

TEST(ReplayQuantisers, RoundTripsWithTheirBounds) {
    // Unit values are scaled by 16384 and truncated: 0.3 gives 4915.2, stored as 4915, and
    // -0.00005 gives -0.82, stored as 0 where flooring would give -1. Quaternion components are
    // shifted first: (0.5 + 1) x 127 = 190.5, stored as 190.
    const QuantCase cases[] = {
        {"unit 1.0 exact", 1.0f, 16384, 1.0f, 0.0f},
        {"unit -2.0 smallest", -2.0f, -32768, -2.0f, 0.0f},
        {"unit beyond 2 held", 3.0f, 32767, 32767.0f / 16384.0f, 0.0f},
        {"unit truncates toward 0", -0.00005f, 0, 0.0f, 0.0f},
        {"unit 0.3", 0.3f, 4915, 0.3f, 1.0f / 16384.0f},
        {"byte 1.0", 1.0f, 255, 1.0f, 0.0f},
        {"byte 0.5", 0.5f, 127, 0.5f, 1.0f / 255.0f},
        {"byte negative held", -0.5f, 0, 0.0f, 0.0f},
        {"byte NaN", std::nanf(""), 0, 0.0f, 0.0f},
        {"quat 1", 1.0f, 254, 1.0f, 0.0f},
        {"quat -1", -1.0f, 0, -1.0f, 0.0f},
        {"quat 0", 0.0f, 127, 0.0f, 0.0f},
        {"quat 0.5", 0.5f, 190, 0.5f, 1.0f / 127.0f},
    };
    for (const QuantCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = c.name;
        // The start of the name selects the quantiser. A case beginning with neither "unit" nor
        // "byte" is run as a quaternion component.
        if (name.rfind("unit", 0) == 0) {
            const int16_t q = QuantiseUnit(c.value);
            EXPECT_EQ(q, c.stored);
            EXPECT_NEAR(UnquantiseUnit(q), c.readBack, c.tolerance);
        } else if (name.rfind("byte", 0) == 0) {
            const uint8_t q = QuantiseByteFraction(c.value);
            EXPECT_EQ(q, c.stored);
            EXPECT_NEAR(UnquantiseByteFraction(q), c.readBack, c.tolerance);
        } else {
            const uint8_t q = QuantiseQuatComponent(c.value);
            EXPECT_EQ(q, c.stored);
            EXPECT_NEAR(static_cast<float>(q) / 127.0f - 1.0f, c.readBack, c.tolerance);
        }
    }
}

// The scale is 4096 and the result stays within 14 bits, so 4.0 would be 16384 and is held at
// 16383, while negative input is held at 0.
TEST(ReplayQuantisers, ProjectionRoundsHalfUpAndStopsBelowFour) {
    EXPECT_EQ(QuantiseProjection(1.0f), 4096);
    EXPECT_EQ(QuantiseProjection(1.5f / 4096.0f), 2);  // 1.5 rounds up
    EXPECT_EQ(QuantiseProjection(4.0f), 16383);
    EXPECT_EQ(QuantiseProjection(100.0f), 16383);
    EXPECT_EQ(QuantiseProjection(-1.0f), 0);
}

TEST(ReplayQuantisers, PackedVectorsAndQuaternions) {
    // 5:5:5 holds -16/15 ... 1 in fifteenths, truncated.
    const float small[3] = {1.0f, -16.0f / 15.0f, 0.1f};
    const uint16_t word = PackSmallVector(small);
    // -16/15 becomes -16, whose five-bit two's complement pattern is 16. 0.1 x 15 = 1.5 is cut to
    // 1 and therefore reads back as 1/15.
    EXPECT_EQ(word, (15u << 10) | (16u << 5) | 1u);
    float back[3];
    UnpackSmallVector(word, back);
    EXPECT_FLOAT_EQ(back[0], 1.0f);
    EXPECT_FLOAT_EQ(back[1], -16.0f / 15.0f);
    EXPECT_FLOAT_EQ(back[2], 1.0f / 15.0f);

    // 10:10:10: first in bits 20-29.
    const float triple[3] = {1.0f, 0.5f, 0.0f};
    const uint32_t packed = PackTriple10(triple);
    // 0.5 x 1023 = 511.5 is cut to 511, in bits 10-19; the third value takes the lowest ten bits.
    EXPECT_EQ(packed, (1023u << 20) | (511u << 10));
    UnpackTriple10(packed, back);
    EXPECT_FLOAT_EQ(back[0], 1.0f);
    EXPECT_NEAR(back[1], 0.5f, 1.0f / 1023.0f);
    EXPECT_FLOAT_EQ(back[2], 0.0f);

    // Quaternion bytes are normalised on reading; all zeros reads as zeros.
    const uint8_t q[4] = {127, 127, 127, 254};
    float unit[4];
    UnquantiseQuat(q, unit);
    EXPECT_FLOAT_EQ(unit[3], 1.0f);
    // Byte 190 reads as about 0.496, so the raw squares sum to only about 0.49; the unit length
    // checked below comes from the normalising.
    const uint8_t tilted[4] = {190, 127, 127, 190};
    UnquantiseQuat(tilted, unit);
    EXPECT_NEAR(unit[0] * unit[0] + unit[3] * unit[3], 1.0f, 1e-6f);
    // Byte 127 stands for 0, so this quaternion has no length. Dividing by that length would give
    // NaN, which would fail the comparison with 0.
    const uint8_t none[4] = {127, 127, 127, 127};
    UnquantiseQuat(none, unit);
    EXPECT_EQ(unit[0], 0.0f);
}

TEST(ReplayQuantisers, WheelSpinCarriesWholeTurns) {
    struct SpinCase {
        float angle;
        int32_t turns;
        int32_t storedTurns;
    };
    // Turns are held to -32 ... 31, so -40 is stored as -32 and 99 as 31. An angle of a whole turn
    // wraps to 0 without adding to the turn count.
    const SpinCase cases[] = {
        {0.0f, -32, -32}, {3.0f, 31, 31}, {1.0f, -40, -32}, {6.0f, 99, 31}, {kTau, 0, 0}};
    for (const SpinCase& c : cases) {
        float angle;
        int32_t turns;
        UnpackWheelSpin(PackWheelSpin(c.angle, c.turns), &angle, &turns);
        EXPECT_EQ(turns, c.storedTurns) << c.angle;
        // A whole turn reads as angle 0.
        const float expected = c.angle >= kTau ? 0.0f : c.angle;
        EXPECT_NEAR(angle, expected, kTau / 1024.0f) << c.angle;
        // The angle is truncated to its step, so it may read back slightly low but not high.
        EXPECT_LE(angle, expected);
    }
    // Unlike the packed spin above, the single-byte angle does not wrap: a whole turn takes the
    // top value.
    EXPECT_EQ(QuantiseWheelAngle(kTau), 255);
    EXPECT_NEAR(UnquantiseWheelAngle(QuantiseWheelAngle(2.0f)), 2.0f, kTau / 255.0f);
    EXPECT_EQ(QuantiseSuspension(0.3f, -0.2f, 0.3f), 255);
    EXPECT_EQ(QuantiseSuspension(0.3f, 0.3f, 0.3f), 0);  // an empty range
    EXPECT_NEAR(UnquantiseSuspension(QuantiseSuspension(0.1f, -0.2f, 0.3f), -0.2f, 0.3f), 0.1f,
                0.5f / 255.0f);
}

std::string Hex(const std::vector<uint8_t>& bytes) {
    std::string text;
    char pair[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Two digits and the terminating null fit in the four bytes. The golden comparison is on
        // text, so a change to the spacing or the 32-byte rows needs the golden file written
        // again.
        std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
        text += pair;
        text += (i % 32 == 31) ? '\n' : ' ';
    }
    return text + '\n';
}

std::string GoldenPath(const char* name) {
    // Without the variable the path is relative to the working directory.
    const char* source = std::getenv("BM_SOURCE_DIR");
    return std::string(source != nullptr ? source : ".") + "/tests/replay/golden/" + name;
}

TEST(ReplayFrameRecord, LayoutMatchesTheGoldenBytes) {
    const ReplayLayout layout = test::SmallReplayLayout();
    // Camera, two cars (3 and 2 parts), a traffic car (2), two trailers (1
    // and 0 parts), a train, a helicopter; parts in pairs of 8 bytes.
    EXPECT_EQ(ReplayFrameSize(layout), 28 + 2 * 96 + 84 + 12 + 2 * 88 + 8 + (16 + 8 + 8 + 8 + 0));
    auto snapshot = std::make_unique<ReplaySnapshot>();
    test::FillReplaySnapshot(layout, 1.0f, *snapshot);
    // The filler makes a byte the encoder skips show up as ee in the hex text.
    std::vector<uint8_t> bytes(static_cast<size_t>(ReplayFrameSize(layout)), 0xEE);
    // The frame size is an upper bound, 540 bytes here, since it rounds odd part counts up to a
    // pair. The record spends 4 bytes on each part, so the car with 3 parts and the trailer with 1
    // save 4 each, leaving 532.
    const int32_t size = EncodeMainFrameRecord(*snapshot, layout, 0x1234, bytes);
    // The free trailer slots between and around the used ones take no bytes.
    ASSERT_EQ(size, 28 + (96 + 12) + (96 + 8) + (84 + 8) + (88 + 4) + 88 + 8 + 12);
    bytes.resize(static_cast<size_t>(size));
    // The frame tag comes first, low byte first.
    EXPECT_EQ(bytes[0], 0x34);
    EXPECT_EQ(bytes[1], 0x12);
    const std::string text = Hex(bytes);
    const std::string path = GoldenPath("small_world_frame.hex");
    // With this variable set the file is rewritten and then read back, so the comparison below
    // only confirms the write; the difference in the golden file has to be judged by hand.
    if (std::getenv("BM_UPDATE_REFERENCES") != nullptr) {
        std::ofstream(path) << text;
    }
    std::ifstream in(path);
    ASSERT_TRUE(in.good()) << path;
    std::stringstream golden;
    golden << in.rdbuf();
    EXPECT_EQ(text, golden.str());
}

TEST(ReplayFrameRecord, ReadsBackWithinTheQuantisersBounds) {
    const ReplayLayout layout = test::SmallReplayLayout();
    auto in = std::make_unique<ReplaySnapshot>();
    auto out = std::make_unique<ReplaySnapshot>();
    test::FillReplaySnapshot(layout, 2.0f, *in);
    std::vector<uint8_t> bytes(static_cast<size_t>(ReplayFrameSize(layout)));
    ASSERT_GT(EncodeMainFrameRecord(*in, layout, 7, bytes), 0);
    // The span is still the full frame size, longer than the record in it; the decoder accepts the
    // unused tail.
    ASSERT_TRUE(DecodeMainFrameRecord(bytes, layout, *out));
    EXPECT_EQ(out->Camera.Flag, 1);
    EXPECT_NEAR(out->Camera.Projection, 1.25f, 1.0f / 4096.0f);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(out->Camera.Rotation[i], in->Camera.Rotation[i], 2e-4f);
    const ReplayVehicleSample& a = in->Cars[1];
    const ReplayVehicleSample& b = out->Cars[1];
    EXPECT_EQ(b.Position[0], a.Position[0]);
    EXPECT_EQ(b.DirectionState, a.DirectionState);
    EXPECT_EQ(b.Segment, a.Segment);
    EXPECT_EQ(b.EngineSpeed, 3700.0f);
    EXPECT_EQ(b.Wheels[3].Turns, 1);
    EXPECT_NEAR(b.Wheels[3].Suspension, a.Wheels[3].Suspension, 0.5f / 255.0f);
    EXPECT_EQ(b.PartCount, 2);
    EXPECT_EQ(b.Parts[0].State, 1);
    EXPECT_EQ(b.Parts[1].State, -1);
    EXPECT_EQ(b.Parts[1].Word, 0x1235);
    EXPECT_EQ(out->Traffic[0].TrafficType, 2);
    EXPECT_EQ(out->Traffic[0].LightWord, in->Traffic[0].LightWord);
    // A trailer's wheels beyond its count read as zero, turned by nothing.
    const ReplayWheelSample& missing = out->Trailers[3].Wheels[2];
    EXPECT_EQ(missing.Suspension, 0.0f);
    EXPECT_EQ(missing.Quat[3], 1.0f);
    EXPECT_EQ(missing.Contact, 0);
    EXPECT_NEAR(out->Trailers[1].Extension[1], 0.5f, 1.0f / 255.0f);
    EXPECT_EQ(out->Trains[0].Track[1], in->Trains[0].Track[1]);
    EXPECT_EQ(out->Helicopters[0].Pose[1], -1.25f);

    // A traffic type the race does not have reads as -1.
    ReplayLayout fewer = layout;
    // Types 0 and 1 remain valid, so the recorded 2 is out of range. The count does not alter the
    // record's length, and the same bytes still decode.
    fewer.TrafficTypeCount = 2;
    ASSERT_TRUE(DecodeMainFrameRecord(bytes, fewer, *out));
    EXPECT_EQ(out->Traffic[0].TrafficType, -1);
}

TEST(ReplayFrameRecord, ARecordLargerThanItsRoomIsNotWritten) {
    ReplayLayout layout = test::SmallReplayLayout();
    auto snapshot = std::make_unique<ReplaySnapshot>();
    test::FillReplaySnapshot(layout, 0.0f, *snapshot);
    // The 16 bytes past the slot are guards that reveal a write beyond its end.
    std::vector<uint8_t> room(static_cast<size_t>(ReplayFrameSize(layout)) + 16, 0xAB);
    const std::span<uint8_t> slot(room.data(), static_cast<size_t>(ReplayFrameSize(layout)));
    // A trailer coupled after the room was sized.
    layout.Trailers[10].InUse = true;
    layout.Trailers[10].PartCount = 32;
    // A return of 0 means that the record did not fit.
    EXPECT_EQ(EncodeMainFrameRecord(*snapshot, layout, 3, slot), 0);
    for (size_t i = slot.size(); i < room.size(); ++i)
        ASSERT_EQ(room[i], 0xAB) << i;
    // A record cut short does not read past its bytes.
    EXPECT_FALSE(DecodeMainFrameRecord(slot, layout, *snapshot));
    EXPECT_FALSE(DecodeMainFrameRecord(std::span<const uint8_t>(room.data(), 10), layout, *snapshot));
}

TEST(ReplayFrameRecord, LooseObjectEntryRoundTrip) {
    LoosePropFrame frame;
    test::FillLoosePropFrame(5, 1, 3.0f, frame);
    uint8_t entry[kPyloEntrySize];
    // The slot number is stored in the entry itself, and decoding returns it.
    EncodePyloEntry(5, frame.Props[5], entry);
    LoosePropSample back;
    EXPECT_EQ(DecodePyloEntry(entry, back), 5);
    EXPECT_EQ(back.State, 1);
    EXPECT_EQ(back.Object, 45);
    EXPECT_EQ(back.Piece, frame.Props[5].Piece);
    EXPECT_EQ(back.Kind, 1);
    EXPECT_EQ(back.Variant, 0.25f);
    EXPECT_EQ(back.Position[1], 3.0f);
    // A state byte with its sign set counts as free.
    entry[3] = 0xFF;
    DecodePyloEntry(entry, back);
    EXPECT_EQ(back.State, 0);
}

}  // namespace
}  // namespace bm
