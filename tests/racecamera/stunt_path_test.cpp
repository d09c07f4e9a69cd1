/*
 * Tests stunt camera paths in their two stages: preparation, which drops unusable keys, fills in
 * values a key does not give and computes tangents and orientation controls, and evaluation, which
 * reads a prepared path at a time. Most tests build their path through PathOf, which runs the
 * preparation, and then look at the stored keys or at an evaluated one. The last test checks with
 * random keys that the motion does not jump where two segments meet.
 */
#include "racecamera/stunt_path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace bm {
namespace {

// Flags the position as given, plus whatever extra names. The fields behind the extra flags stay
// at their defaults until the caller sets them, so a key flagged with kStuntKeyOrientation alone
// counts its default orientation as given.
StuntCameraKey PositionKey(float time, float x, float y, float z, uint32_t extra = 0) {
    StuntCameraKey k;
    k.time = time;
    k.position[0] = x;
    k.position[1] = y;
    k.position[2] = z;
    k.flags = kStuntKeyPosition | extra;
    return k;
}

// Follows the order the path needs: reserve room, write the keys, set count, then prepare.
// Preparation may lower count, so the returned path can hold fewer keys than were passed in.
StuntCameraPath PathOf(const std::vector<StuntCameraKey>& keys) {
    StuntCameraPath path;
    EXPECT_TRUE(path.Reserve(static_cast<int32_t>(keys.size())));
    for (size_t i = 0; i < keys.size(); ++i)
        path.keys[i] = keys[i];
    path.count = static_cast<int32_t>(keys.size());
    PrepareStuntCameraPath(path);
    return path;
}

TEST(StuntCameraPath, GrowsInBlocksOf32) {
    StuntCameraPath path;
    EXPECT_TRUE(path.Reserve(1));
    EXPECT_EQ(path.capacity, 32);
    // Capacity is rounded up to a multiple of 32, so one key more than a full block takes a second
    // block.
    EXPECT_TRUE(path.Reserve(33));
    EXPECT_EQ(path.capacity, 64);
    EXPECT_TRUE(path.Reserve(10));
    EXPECT_EQ(path.capacity, 64) << "never shrinks";
}

TEST(StuntCameraPath, KeysGivingNothingOrBadTimesAreDropped) {
    StuntCameraKey timeOnly;
    timeOnly.time = 1.0f;
    struct Case {
        const char* name;
        std::vector<StuntCameraKey> keys;
        int32_t count;
        float first, last;
    } cases[] = {
        {"time only", {timeOnly, timeOnly}, 0, 0.0f, 0.0f},
        {"time only between", {PositionKey(0, 0, 0, 0), timeOnly, PositionKey(2, 1, 0, 0)}, 2, 0.0f, 2.0f},
        {"equal times",
         {PositionKey(0, 0, 0, 0), PositionKey(1, 1, 0, 0), PositionKey(1, 2, 0, 0)},
         2,
         0.0f,
         1.0f},
        {"time runs back",
         {PositionKey(0, 0, 0, 0), PositionKey(2, 1, 0, 0), PositionKey(1, 2, 0, 0)},
         2,
         0.0f,
         2.0f},
        {"not finite",
         {PositionKey(NAN, 0, 0, 0), PositionKey(1, 1, 0, 0), PositionKey(INFINITY, 2, 0, 0)},
         1,
         1.0f,
         1.0f},
    };
    // Times are compared with the last key kept, without sorting: 0, 2, 1 keeps 0 and 2, and of
    // two equal times the first stays. The tangents are checked too because they divide by time
    // differences, and a path left with a single key has no neighbour to take a difference from.
    for (const Case& c : cases) {
        const StuntCameraPath path = PathOf(c.keys);
        EXPECT_EQ(path.count, c.count) << c.name;
        EXPECT_EQ(path.firstTime, c.first) << c.name;
        EXPECT_EQ(path.lastTime, c.last) << c.name;
        for (int32_t i = 0; i < path.count; ++i) {
            for (float v : path.keys[i].positionTangent)
                EXPECT_TRUE(std::isfinite(v)) << c.name;
        }
    }
}

TEST(StuntCameraPath, TangentsAreChordsAndCentralDifferences) {
    // The gaps of 1 and 2 are uneven, so dividing by the wrong time span would show in the
    // results.
    StuntCameraPath path =
        PathOf({PositionKey(0, 0, 0, 0), PositionKey(1, 2, 0, 0), PositionKey(3, 8, 0, 0)});
    EXPECT_FLOAT_EQ(path.keys[0].positionTangent[0], 2.0f);         // (P1 - P0) / 1
    EXPECT_FLOAT_EQ(path.keys[1].positionTangent[0], 8.0f / 3.0f);  // (P3 - P0) / 3
    EXPECT_FLOAT_EQ(path.keys[2].positionTangent[0], 3.0f);         // (P3 - P1) / 2
    // A stop key in the middle: zero tangent, its orientation as both controls.
    StuntCameraKey stop = PositionKey(1, 2, 0, 0, kStuntKeyStop | kStuntKeyOrientation);
    stop.orientation[1] = 0.6f;
    stop.orientation[3] = 0.8f;
    // The three orientations differ, so controls equal to the middle key's own orientation can
    // come only from the stop flag and not from matching neighbours.
    StuntCameraKey a = PositionKey(0, 0, 0, 0, kStuntKeyOrientation);
    StuntCameraKey b = PositionKey(3, 8, 0, 0, kStuntKeyOrientation);
    b.orientation[0] = 0.6f;
    b.orientation[3] = 0.8f;
    path = PathOf({a, stop, b});
    // Without the stop flag this would be 8/3, as in the first path.
    EXPECT_EQ(path.keys[1].positionTangent[0], 0.0f);
    EXPECT_FLOAT_EQ(path.keys[0].positionTangent[0], 2.0f) << "the chord into the stop key";
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(path.keys[1].orientationIn[i], path.keys[1].orientation[i]);
        EXPECT_FLOAT_EQ(path.keys[1].orientationOut[i], path.keys[1].orientation[i]);
    }
}

// A quaternion and its negative stand for the same rotation, but blending them directly passes
// through zero halfway. Here the dot product is -1, so preparation flips the second key to the
// first one's sign, and the value at 0.5 stays at s.
TEST(StuntCameraPath, OppositeQuaternionsDoNotRotate) {
    StuntCameraKey a = PositionKey(0, 0, 0, 0, kStuntKeyOrientation);
    StuntCameraKey b = PositionKey(1, 0, 0, 0, kStuntKeyOrientation);
    const float s = std::sqrt(0.5f);
    a.orientation[1] = s;
    a.orientation[3] = s;
    b.orientation[1] = -s;
    b.orientation[3] = -s;
    const StuntCameraPath path = PathOf({a, b});
    EXPECT_FLOAT_EQ(path.keys[1].orientation[1], s) << "negated at preparation";
    StuntCameraKey out;
    EvaluateStuntCameraPath(path, 0.5f, out);
    EXPECT_NEAR(out.orientation[1], s, 1e-5f);
    EXPECT_NEAR(out.orientation[3], s, 1e-5f);
}

TEST(StuntCameraPath, FilledKeysTakeTheirNeighboursValues) {
    // Orientation keys at 0 and 2, a position-only key at 1: the squad value
    // at 1 with the interpolated control as both controls.
    StuntCameraKey a = PositionKey(0, 0, 0, 0, kStuntKeyOrientation | kStuntKeyRelIndex | kStuntKeyZoom);
    StuntCameraKey b = PositionKey(2, 4, 0, 0, kStuntKeyOrientation | kStuntKeyRelIndex | kStuntKeyZoom);
    b.orientation[1] = std::sin(0.5f);
    b.orientation[3] = std::cos(0.5f);
    a.relIndex = 2;
    b.relIndex = 5;
    a.zoom = 1.0f;
    b.zoom = 3.0f;
    // Gives only a position. It lies exactly halfway between its neighbours, which creates the tie
    // for relIndex and makes the filled zoom (1 + 3) / 2 = 2.
    const StuntCameraKey middle = PositionKey(1, 2, 0, 0);
    const StuntCameraPath path = PathOf({a, middle, b});
    StuntCameraKey atOne;
    // The reference is the path without the middle key: filling a key must give the orientation
    // that the path had at that time anyway.
    EvaluateStuntCameraPath(PathOf({a, b}), 1.0f, atOne);
    const StuntCameraKey& m = path.keys[1];
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(m.orientation[i], atOne.orientation[i], 1e-6f);
        EXPECT_NEAR(m.orientationIn[i], atOne.orientationIn[i], 1e-6f);
    }
    EXPECT_EQ(m.relIndex, 5) << "the later key wins the tie when filling";
    EXPECT_EQ(atOne.relIndex, 2) << "the earlier key wins the tie when evaluating";
    EXPECT_FLOAT_EQ(m.zoom, 2.0f);
    // Defaults of fields no key gives.
    EXPECT_EQ(m.blendRel, 1.0f);
    EXPECT_EQ(m.timeFactor, 1.0f);
    EXPECT_EQ(m.relPosition[2], -50.0f);
}

TEST(StuntCameraPath, EvaluationAtTheEndsAndAtKeys) {
    const StuntCameraPath path =
        PathOf({PositionKey(1, 0, 0, 0), PositionKey(2, 2, 0, 0), PositionKey(4, 8, 0, 0)});
    struct Case {
        float time;
        float x;
    } cases[] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {2.0f, 2.0f}, {4.0f, 8.0f}, {9.0f, 8.0f}, {NAN, 0.0f}};
    // Times before the first key or after the last hold that end's value, and NaN yields the first
    // key.
    for (const Case& c : cases) {
        StuntCameraKey out;
        EvaluateStuntCameraPath(path, c.time, out);
        EXPECT_FLOAT_EQ(out.position[0], c.x) << "time " << c.time;
    }
    StuntCameraKey out;
    // An empty path still writes a full result: out starts with the created key's -50 and must
    // come back with -30.
    EvaluateStuntCameraPath(StuntCameraPath{}, 1.0f, out);
    EXPECT_EQ(out.relPosition[1], 10.0f);
    EXPECT_EQ(out.relPosition[2], -30.0f);
    EXPECT_EQ(out.blendRel, 1.0f);
    EXPECT_EQ(out.flags, 0u);
    EXPECT_EQ(StuntCameraKey{}.relPosition[2], -50.0f) << "a created key's default differs";
}

// A small fixed-seed generator of the property test.
struct TestRandom {
    uint32_t state;
    uint32_t NextUint() {
        // Unsigned arithmetic wraps at 2^32 by definition. The low 8 bits are dropped because they
        // repeat soonest in a generator of this kind.
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    // Uses 16 bits, so the result runs from 0 up to but not including 1.
    float NextFloat() { return static_cast<float>(NextUint() & 0xFFFFu) / 65536.0f; }
};

TEST(StuntCameraPath, RandomPathsAreContinuousAtKeyTimes) {
    TestRandom random{12345u};
    for (int run = 0; run < 50; ++run) {
        std::vector<StuntCameraKey> keys;
        float t = 0.0f;
        for (int i = 0; i < 6; ++i) {
            // Steps of at least 0.2 keep the times rising, so no key is dropped for its time.
            t += 0.2f + random.NextFloat();
            StuntCameraKey k;
            k.time = t;
            const uint32_t bits = random.NextUint() & 0x7FFu;
            // A key with no flags gives nothing and would be dropped, so it gets a position
            // instead.
            k.flags = bits == 0 ? kStuntKeyPosition : bits;
            for (float& v : k.position)
                v = random.NextFloat() * 200.0f - 100.0f;
            // These components do not form a unit quaternion, yet the dot product below is
            // compared with 1, so the evaluated orientations have to come out at unit length.
            for (float& v : k.orientation)
                v = random.NextFloat() - 0.5f;
            k.zoom = 0.5f + random.NextFloat();
            keys.push_back(k);
        }
        const StuntCameraPath path = PathOf(keys);
        // Inner keys only, since the first and last have a segment on one side alone.
        for (int32_t i = 1; i + 1 < path.count; ++i) {
            const float ti = path.keys[i].time;
            StuntCameraKey before, after;
            // The nearest floats on either side of the key time fall into different segments, so a
            // gap between the two results is a jump at the key and not ordinary motion.
            EvaluateStuntCameraPath(path, std::nextafter(ti, -INFINITY), before);
            EvaluateStuntCameraPath(path, std::nextafter(ti, INFINITY), after);
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(before.position[c], after.position[c], 1e-2f) << "run " << run << " key " << i;
            float dot = 0.0f;
            for (int c = 0; c < 4; ++c)
                dot += before.orientation[c] * after.orientation[c];
            // The absolute value accepts opposite signs, which mean the same rotation.
            EXPECT_GT(std::fabs(dot), 0.999f) << "run " << run << " key " << i;
            EXPECT_NEAR(before.zoom, after.zoom, 1e-3f);
        }
    }
}

}  // namespace
}  // namespace bm
