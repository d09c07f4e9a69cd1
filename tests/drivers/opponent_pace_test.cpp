// The opponents' pace against the player's progress: the strength each
// opponent is led to by its gap to the player, the bounds near the finish,
// the hold before the lead position and the race's default strength.

#include "drivers/opponent_pace.h"

#include <gtest/gtest.h>

#include <memory>

#include "drivers/ki_driver.h"
#include "tests/roads/road_fixtures.h"
#include "vehicles/car.h"

namespace bm {
namespace {

// A straight track of about 9900 units (the ideal line's length), the
// player's car 0 in second place 5000 units into a three-lap race, car 1
// the opponent looked at, cars 2 and 3 standing by in the player's place.
class OpponentPaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::TrkWriter writer;
        writer.SetStraight(200, 50.0f);
        roads->track = test::TrackFromWriter(writer);
        ASSERT_GT(roads->track.RoadLengthKi, 9000.0f);
        cars->NumCars = 4;
        cars->PlayerCar = 0;
        for (int32_t i = 0; i < 4; ++i) {
            Car& car = (*cars)[i];
            car.Slot = i;
            car.Active = 1;
            car.IsParticipant = 1;
            car.Position = 2;
            car.AiRole = 0;
            car.TotalDistance = 5000.0f;
            ResetKiDriver(*roads, car, 0.7f);
        }
        state.NumCarsAtStart = 16;  // the default strength stays while the sums are short
        state.OppPerformance = 0.7f;
        state.OppPerformanceStart = 0.8f;  // lower bound 0.48, upper 0.8
        race.Laps = 3;
    }
    Car& C(int32_t i) { return (*cars)[i]; }
    float& Strength(int32_t i) { return roads->cars[static_cast<size_t>(i)].ki.OppStrength; }

    void Run(int frames, float dt) {
        race.FrameTime = dt;
        for (int k = 0; k < frames; ++k)
            AdjustOpponentPace(*roads, *cars, state, race);
    }

    std::unique_ptr<RoadState> roads = std::make_unique<RoadState>();
    std::unique_ptr<CarArray> cars = std::make_unique<CarArray>();
    RaceState state;
    OpponentPaceRace race;
};

TEST_F(OpponentPaceTest, EachOpponentIsLedToAStrengthByItsGapBeyondTwentyFiveMetresPerPlace) {
    struct Case {
        const char* what;
        int32_t position;  // of car 1; the player is second
        float gap;         // metres car 1 lies ahead of the player (negative: behind)
        int32_t laps;
        int32_t role;  // race state of car 1
        float start, target;
    };
    const Case cases[] = {
        {"20 m behind: left at the default", 3, -20.0f, 3, 0, 0.7f, 0.7f},
        {"100 m behind: up to the start default", 3, -100.0f, 3, 0, 0.7f, 0.8f},
        {"200 m behind: up to full strength", 3, -200.0f, 3, 0, 0.7f, 1.0f},
        {"one lap races count a place less", 3, -20.0f, 1, 0, 0.7f, 0.7f + 400.0f * 0.02f / 300.0f},
        {"100 m ahead: down to the lower bound", 1, 100.0f, 3, 0, 0.7f, 0.48f},
        {"10 m ahead in two laps", 1, 10.0f, 2, 0, 0.7f, 0.7f - 100.0f * 0.02f / 300.0f},
        {"in the player's place: untouched", 2, 300.0f, 3, 0, 0.9f, 0.9f},
        {"in a duel: untouched", 3, -200.0f, 3, kKiDuel, 0.6f, 0.6f},
    };
    for (const Case& c : cases) {
        SetUp();
        race.Laps = c.laps;
        C(1).Position = c.position;
        C(1).TotalDistance = 5000.0f + c.gap * 10.0f;
        C(1).AiRole = c.role;
        Strength(1) = c.start;
        Run(1000, 0.01f);  // 10 s: at 0.05 a second, far enough for 0.5
        EXPECT_NEAR(Strength(1), c.target, 1e-4f) << c.what;
    }

    // It moves 0.05 a second, ten times that while above the upper bound.
    SetUp();
    C(1).Position = 3;
    C(1).TotalDistance = 4900.0f;
    Strength(1) = 0.95f;
    Run(1, 0.1f);
    EXPECT_NEAR(Strength(1), 0.9f, 1e-6f);
    Strength(1) = 0.5f;
    Run(1, 0.1f);
    EXPECT_NEAR(Strength(1), 0.505f, 1e-6f);

    // A car passing another opponent takes that one's strength.
    SetUp();
    C(1).Position = 3;
    C(1).TotalDistance = 4000.0f;
    Strength(2) = 0.55f;
    C(2).Position = 2;  // in the player's place: left alone
    roads->cars[1].ki.KiPassCar = 2;
    Run(1000, 0.01f);
    EXPECT_NEAR(Strength(1), 0.55f, 1e-4f);
}

TEST_F(OpponentPaceTest, NearTheFinishNobodyIsStrongerThanTheDefault) {
    C(0).TotalDistance = 4.0f * roads->track.RoadLengthKi - 4000.0f;  // 400 m to go
    C(1).Position = 3;
    C(1).TotalDistance = C(0).TotalDistance - 3000.0f;  // 300 m behind
    Strength(1) = 0.6f;
    Strength(2) = 0.95f;  // in the player's place
    Run(1, 0.01f);
    EXPECT_EQ(Strength(2), 0.7f);  // capped at once
    // Far behind it would rise to 1; here it stops at the default.
    Run(1000, 0.01f);
    EXPECT_NEAR(Strength(1), 0.7f, 1e-4f);
}

TEST_F(OpponentPaceTest, NothingChangesUntilThePlayerReachesTheLeadPositionOrWithoutAPaceRace) {
    C(1).Position = 3;
    C(1).TotalDistance = 0.0f;
    struct Case {
        const char* what;
        uint8_t hold;
        int32_t leadPos;
        float topSpeed;
        bool split;
        bool changes;
    };
    const Case cases[] = {
        {"held behind the lead position", 1, 1, 0.0f, false, false},
        {"at the lead position", 1, 2, 0.0f, false, true},
        {"with a top speed for the opponents", 0, 0, 30.0f, false, false},
        {"in the two-player race", 0, 0, 0.0f, true, false},
    };
    for (const Case& c : cases) {
        Strength(1) = 0.7f;
        state.LeadFlag = c.hold;
        race.LeadPos = c.leadPos;
        race.OppTopSpeed = c.topSpeed;
        race.SplitRace = c.split;
        Run(10, 0.1f);
        EXPECT_EQ(Strength(1) != 0.7f, c.changes) << c.what;
        if (c.hold != 0) {
            EXPECT_EQ(state.LeadFlag, c.changes ? 0 : 1) << c.what;
        }
    }
}

TEST_F(OpponentPaceTest, TheDefaultStrengthFollowsTheOpponentsOnceTheyRacedLongEnough) {
    // Two cars at the start: after 10 s of the one opponent at 0.6 the
    // default is the mean of its time-weighted and its present strength.
    state.NumCarsAtStart = 2;
    cars->NumCars = 2;
    Strength(1) = 0.6f;  // in the player's place: it keeps 0.6
    Run(99, 0.1f);
    EXPECT_NEAR(state.OppPerformance, 0.7f, 1e-6f);
    Run(3, 0.1f);
    EXPECT_NEAR(state.OppPerformance, 0.6f, 1e-5f);
}

}  // namespace
}  // namespace bm
