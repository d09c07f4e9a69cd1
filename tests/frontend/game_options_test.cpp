#include "frontend/game_options.h"

#include <gtest/gtest.h>

#include <set>

#include "frontend/mission_loader.h"

namespace bm {
namespace {

TEST(GameOptionsTest, NewCareerDefaults) {
    const GameOptions o;
    EXPECT_EQ(o.RaceOptions[kRaceOptLaps], 3);
    EXPECT_EQ(o.RaceOptions[kRaceOptOpponents], 5);
    EXPECT_EQ(o.RaceOptions[kRaceOptTraffic], 2);
    EXPECT_EQ(o.RaceOptions[kRaceOptOppStrength], 1);
    EXPECT_EQ((o.RaceOptions[kRaceOptStartHour] + 9) * 100, 1300);
    EXPECT_EQ(o.RaceOptions[kRaceOptRacesWon], 1);
    EXPECT_EQ(o.RaceOptions[kRaceOptNitro], 1);
    EXPECT_EQ(o.RaceOptions[kRaceOptDamage], 1);
    EXPECT_EQ(o.RaceOptions[kRaceOptOpponentCars], 1);
    EXPECT_EQ(o.RaceOptions[kRaceOptPicture0 + 3], 0);
    EXPECT_EQ(o.GameValues[kGameOptEffectsVolume], 60);
    EXPECT_EQ(o.GameValues[kGameOptEngineVolume], 20);
    EXPECT_EQ(o.GameValues[kGameOptSpeakerVolume], 100);
    EXPECT_EQ(o.GameValues[kGameOptMusicVolume], 50);
    EXPECT_EQ(o.GameValues[kGameOptViewMode], 1);
    EXPECT_EQ(o.GameValues[kGameOptIdealLine], 1);
    EXPECT_EQ(o.PlayerStats[kPlayerStatWaypointRecord], 24);
    EXPECT_EQ(o.PlayerStats[0], 0);
    for (int slot = 0; slot < kControllerSlotCount; ++slot)
        EXPECT_EQ(o.SplitSels[slot], 2);
    for (int i = 0; i < kGarageSlotCount; ++i) {
        EXPECT_EQ(o.CarsToSteal[i], 0);
        EXPECT_EQ(o.StolenCars[i], 0);
    }
}

// Each counter has an entry of its own: two counters in one entry would
// add one into the other.
TEST(GameOptionsTest, EveryPlayerStatisticHasAnEntryOfItsOwn) {
    const int entries[] = {kPlayerStatMissionStarts,  kPlayerStatRedHerring,        kPlayerStatRaces,
                           kPlayerStatCaseOneRaces,   kPlayerStatDecidedObjectives, kPlayerStatResultPoints,
                           kPlayerStatWaypointRecord, kPlayerStatOpponentsWrecked,  kPlayerStatTrafficHit,
                           kPlayerStatRamps,          kPlayerStatAirborne,          kPlayerStatShotsFired,
                           kPlayerStatKnockedObjects};
    std::set<int> seen;
    for (const int entry : entries) {
        EXPECT_GE(entry, 0);
        EXPECT_LT(entry, kPlayerStatCount);
        EXPECT_TRUE(seen.insert(entry).second) << "entry " << entry << " counts twice";
    }
}

}  // namespace
}  // namespace bm
