// Helicopters and trains on their tracks: the lists, the flight's braking,
// the cars' axles and couplings, the turn at an open end, and the guards
// against start parameters off the track, rounding in the rotation vector,
// and tracks of no length or no tangent.

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "tests/traffic/tracks/rail_fixture.h"
#include "traffic/tracks/track_motion.h"

namespace bm {
namespace {

using test::RailListBlock;

class HeliTest : public test::RailTest {
protected:
    void SetUp() override {
        RailTest::SetUp();
        WriteFiles(test::HeliFiles("Heli"));
        WriteLine("Line.spl", 0, 10);
    }
    Heli& H(int i) { return helis_.helis[static_cast<size_t>(i)]; }
};

TEST_F(HeliTest, TheListMakesHiddenHelicoptersAtTheirStart) {
    struct Case {
        const char* start;
        float param;
    };
    // "#Start" is taken into [0, n - 0.001] both ways.
    const Case cases[] = {{"2.5", 2.5f}, {"-3", 0.0f}, {"99", 10.0f - 0.001f}};
    // 90 km/h at once; at the end its last braking has begun.
    const float targets[] = {25.0f, 25.0f, 0.0f};
    std::vector<RailListBlock> blocks;
    for (const Case& c : cases)
        blocks.push_back({"Line.spl", "Heli", c.start, "90"});
    WriteHeliList(blocks);
    Load();
    ASSERT_EQ(helis_.count, 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(cases[i].start);
        EXPECT_FLOAT_EQ(H(i).param, cases[i].param);
        EXPECT_FLOAT_EQ(H(i).startParam, cases[i].param);
        EXPECT_FALSE(H(i).active()) << "hidden until a script shows it";
        EXPECT_FLOAT_EQ(H(i).speed, 25.0f);
        EXPECT_FLOAT_EQ(H(i).targetSpeed, targets[i]);
        EXPECT_EQ(H(i).braking, i == 2);
        EXPECT_EQ(H(i).body.kind, 7);
        EXPECT_EQ(H(i).body.collisionGroup, 128u);
    }
    // Placed at its parameter, its bottom on the track (metres).
    EXPECT_NEAR(H(0).body.position.x, 25.0f, 1e-3f);
    EXPECT_NEAR(H(0).body.position.y, 0.0f, 1e-4f);
    // The helicopter looks along the track.
    EXPECT_NEAR(H(0).body.rotation.m[6], 1.0f, 1e-4f);
}

TEST_F(HeliTest, ABlockWithoutStartLosesTheNextLine) {
    dir.Write(
        "Scenarios/Test/V1/default.hli",
        "#Track Line.spl\r\n#Object Heli\r\n#Track Line.spl\r\n#Object Heli\r\n#Start 1\r\n#Speed 36\r\n"
        "#Track Line.spl\r\n#Object Heli\r\n#Start 4\r\n");
    Load();
    // The second block's "#Track" was taken in place of "#Start": its
    // "#Object" line does not begin a block.
    ASSERT_EQ(helis_.count, 2);
    EXPECT_FLOAT_EQ(H(0).param, 0.0f);
    EXPECT_FLOAT_EQ(H(0).speed, 0.0f) << "no speed until a script sets one";
    EXPECT_FLOAT_EQ(H(1).param, 4.0f);
    EXPECT_FLOAT_EQ(H(1).speed, 0.0f);
}

TEST_F(HeliTest, MissingPartsMakeNoHelicopter) {
    WriteFiles(test::HeliFiles("NoShapes", false));
    WriteHeliList({{"Line.spl", "Missing", "0", "10"},
                   {"Nowhere.spl", "Heli", "0", "10"},
                   {"Line.spl", "NoShapes", "0", "10"},
                   {"Line.spl", "Heli", "1", "10"}});
    Load();
    ASSERT_EQ(helis_.count, 1);
    EXPECT_FLOAT_EQ(H(0).param, 1.0f);
}

TEST_F(HeliTest, BrakingBeginsFortyMetresBeforeTheEndAtTwentyMetresASecond) {
    WriteHeliList({{"Line.spl", "Heli", "0", "72"}});
    Load();
    ASSERT_EQ(helis_.count, 1);
    Heli& h = H(0);
    h.visibilityCommand = 1;
    // The line is 100 m long: 41 m and 40 m before its end.
    for (const float remaining : {41.0f, 40.0f}) {
        SCOPED_TRACE(remaining);
        h.param = (100.0f - remaining) / 10.0f;
        h.speed = h.targetSpeed = 20.0f;
        h.braking = false;
        h.accel = 5.0f;
        UpdateHelis(helis_, 0.0f, nullptr);
        EXPECT_EQ(h.braking, remaining <= 40.0f);
        EXPECT_FLOAT_EQ(h.targetSpeed, remaining <= 40.0f ? 0.0f : 20.0f);
    }
    // It then stops on the last centimetre.
    for (int i = 0; i < 400; ++i)
        UpdateHelis(helis_, 0.02f, nullptr);
    EXPECT_LT(h.speed, 0.01f);
    EXPECT_NEAR(h.track->DistanceAt(h.param), 1000.0f, 1.0f);
}

TEST_F(HeliTest, HidingStopsItAfterOneMoreStep) {
    WriteHeliList({{"Line.spl", "Heli", "1", "36"}});
    Load();
    Heli& h = H(0);
    h.visibilityCommand = 1;
    UpdateHelis(helis_, 0.1f, nullptr);
    const float shown = h.param;
    EXPECT_GT(shown, 1.0f);
    h.visibilityCommand = -1;
    UpdateHelis(helis_, 0.1f, nullptr);
    const float last = h.param;
    EXPECT_GT(last, shown) << "the hiding step still moves";
    UpdateHelis(helis_, 0.1f, nullptr);
    EXPECT_EQ(h.param, last);
    EXPECT_FALSE(h.active());
}

TEST_F(HeliTest, ARestartPutsItBackHidden) {
    WriteHeliList({{"Line.spl", "Heli", "3", "36"}});
    Load();
    Heli& h = H(0);
    h.visibilityCommand = 1;
    for (int i = 0; i < 10; ++i)
        UpdateHelis(helis_, 0.1f, nullptr);
    h.braking = true;
    ResetHelis(helis_);
    EXPECT_FLOAT_EQ(h.param, 3.0f);
    EXPECT_FLOAT_EQ(h.speed, 0.0f);
    EXPECT_FLOAT_EQ(h.targetSpeed, 10.0f);
    EXPECT_FALSE(h.braking);
    EXPECT_FALSE(h.active());
    EXPECT_NEAR(h.body.position.x, 30.0f, 1e-3f);
}

TEST_F(HeliTest, AStillTrackGivesNoNumbersThatAreNot) {
    // A track of two links of no length: no tangent anywhere.
    WritePointTrack("Point.spl");
    WriteHeliList({{"Point.spl", "Heli", "0.5", "36"}});
    Load();
    ASSERT_EQ(helis_.count, 1);
    Heli& h = H(0);
    h.visibilityCommand = 1;
    for (int i = 0; i < 5; ++i)
        UpdateHelis(helis_, 0.1f, nullptr);
    for (const float v : {h.body.position.x, h.body.position.y, h.body.position.z, h.body.rotation.m[6],
                          h.body.angularVelocity.y, h.param, h.bankInput}) {
        EXPECT_TRUE(std::isfinite(v));
    }
}

TEST(RotationVectorTest, RoundingPastOneGivesNoNaN) {
    // Quaternions whose w / |q| comes out above 1: the squares of tiny
    // components lose their low bits, and |q| rounds below w.
    int found = 0;
    for (float w = 1e-22f; w < 1e-19f && found < 20; w *= 1.01f) {
        const float q[4] = {0.0f, 0.0f, 0.0f, w};
        const float length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
        if (!(length > 0.0f) || !(q[3] / length > 1.0f)) continue;
        ++found;
        float r[3];
        RotationVector(q, r);
        for (const float v : r) {
            EXPECT_TRUE(std::isfinite(v)) << w;
        }
    }
    EXPECT_GT(found, 0);
    // An ordinary turn: 90 degrees about y.
    const float s = std::sqrt(0.5f);
    const float turn[4] = {0.0f, s, 0.0f, s};
    float r[3];
    RotationVector(turn, r);
    EXPECT_NEAR(r[1], 3.14159265f / 2.0f * s, 1e-5f);
}

class TrainTest : public test::RailTest {
protected:
    void SetUp() override {
        RailTest::SetUp();
        test::TrainCarLook loco;
        loco.locomotive = true;
        WriteFiles(test::TrainCarFiles("Loco", loco));
        WriteFiles(test::TrainCarFiles("Wagon"));
        // A short car: axles at +-5, couplings at +-8.
        test::TrainCarLook shortCar;
        shortCar.halfLength = 8.0f;
        shortCar.axleZ = 5.0f;
        shortCar.couplerZ = 8.0f;
        WriteFiles(test::TrainCarFiles("Short", shortCar));
        test::TrainCarLook noAxles;
        noAxles.axles = false;
        WriteFiles(test::TrainCarFiles("NoAxles", noAxles));
        WriteLine("Line.spl", 0, 10);
    }
    Train& C(int i) { return trains_.cars[static_cast<size_t>(i)]; }
};

TEST_F(TrainTest, AxlesTenApartStandTenApart) {
    WriteTrainList({{"Line.spl", "Short", "2.5", "0"}});
    Load();
    ASSERT_EQ(trains_.count, 1);
    Train& c = C(0);
    EXPECT_EQ(c.body.kind, 6);
    EXPECT_EQ(c.body.collisionGroup, 64u);
    float front[3];
    float rear[3];
    c.track->PointAt(c.frontParam, front);
    c.track->PointAt(c.rearParam, rear);
    EXPECT_NEAR(front[0] - rear[0], 10.0f, 1e-3f);
    EXPECT_NEAR(rear[0], 250.0f, 1e-3f);
    EXPECT_NEAR(c.body.position.x, 25.5f, 1e-4f) << "the midpoint, in metres";
    EXPECT_NEAR(c.body.rotation.m[6], 1.0f, 1e-5f);
}

TEST_F(TrainTest, StartIsTakenOntoTheTrackBothWays) {
    WriteTrainList({{"Line.spl", "Short", "-4", "0"}, {"Line.spl", "Short", "42", "0"}});
    Load();
    ASSERT_EQ(trains_.count, 2);
    EXPECT_FLOAT_EQ(C(0).startParam, 0.0f);
    EXPECT_FLOAT_EQ(C(1).startParam, 9.0f);
}

TEST_F(TrainTest, AMissingMiddleCarClosesTheGap) {
    WriteTrainList({{"Line.spl", "Wagon Missing NoAxles Loco", "1", "36"}});
    Load();
    ASSERT_EQ(trains_.count, 2);
    Train& wagon = C(0);
    Train& loco = C(1);
    EXPECT_EQ(wagon.prev, nullptr);
    EXPECT_EQ(wagon.next, &loco);
    EXPECT_EQ(loco.prev, &wagon);
    EXPECT_EQ(loco.next, nullptr);
    EXPECT_EQ(loco.first, &wagon);
    EXPECT_EQ(trains_.modelCount, 2) << "the incomplete model is not kept";
    // Coupled buffer to buffer: the wagon's front axle lies 40 behind its
    // coupling, the locomotive's rear axle 40 ahead of its own.
    float wagonFront[3];
    float locoRear[3];
    loco.track->PointAt(wagon.frontParam, wagonFront);
    loco.track->PointAt(loco.rearParam, locoRear);
    EXPECT_NEAR(locoRear[0] - wagonFront[0], 80.0f, 1e-2f);
    EXPECT_EQ(TrainIndexOf(trains_, loco), 0);
}

TEST_F(TrainTest, ItTurnsAtTheOpenEnd) {
    WriteTrainList({{"Line.spl", "Short", "0", "72"}});
    Load();
    Train& c = C(0);
    c.speed = 20.0f;
    // Just before its front axle comes within 10 units of the end.
    c.rearParam = (1000.0f - 10.1f - 10.0f) / 100.0f;
    UpdateTrains(trains_, 0.001f, nullptr);
    EXPECT_GT(c.speed, 0.0f);
    EXPECT_LT(c.track->totalLength - c.track->DistanceAt(c.frontParam), 10.0f);
    UpdateTrains(trains_, 0.001f, nullptr);
    EXPECT_FLOAT_EQ(c.speed, -20.0f);
    EXPECT_FLOAT_EQ(c.targetSpeed, -20.0f);
}

TEST_F(TrainTest, ARestartPutsTheTrainBack) {
    WriteTrainList({{"Line.spl", "Wagon Loco", "2", "36"}});
    Load();
    for (int i = 0; i < 20; ++i)
        UpdateTrains(trains_, 0.1f, nullptr);
    EXPECT_GT(C(0).rearParam, 2.0f);
    EXPECT_GT(C(0).body.velocity.x, 0.0f);
    ResetTrains(trains_);
    EXPECT_FLOAT_EQ(C(0).rearParam, 2.0f);
    EXPECT_FLOAT_EQ(C(0).speed, 0.0f);
    EXPECT_FLOAT_EQ(C(0).targetSpeed, 10.0f);
}

TEST_F(TrainTest, ATrackOfNoLengthStopsNothing) {
    WritePointTrack("Point.spl");
    WriteTrainList({{"Point.spl", "Short", "0.5", "36"}});
    Load();
    ASSERT_EQ(trains_.count, 1);
    for (int i = 0; i < 5; ++i)
        UpdateTrains(trains_, 0.1f, nullptr);
    const Train& c = C(0);
    for (const float v :
         {c.frontParam, c.rearParam, c.body.position.x, c.body.rotation.m[8], c.body.velocity.x}) {
        EXPECT_TRUE(std::isfinite(v));
    }
    EXPECT_TRUE(std::isfinite(AdvanceTrackDistance(*c.track, 0.5f, 30.0f)));
}

}  // namespace
}  // namespace bm
