#include "frontend/game_options.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace bm
