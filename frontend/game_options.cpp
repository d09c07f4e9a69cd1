#include "frontend/game_options.h"

#include <algorithm>
#include <iterator>

namespace bm {
namespace {

constexpr int32_t kRaceOptionDefaults[kRaceOptionCount] = {
    1, 1, 2, 0, 3, 5, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 4, 0, 0, 0, 0,
};

constexpr int32_t kGameOptionDefaults[kGameOptionCount] = {
    0, 0, 0, 1, 1, 0, 1, 0, 0, 1, 60, 20, 100, 50, 1, 0, 1, 1, 1,
};

}  // namespace

GameOptions::GameOptions() {
    std::fill(std::begin(PreviewValues), std::end(PreviewValues), 0u);
    std::copy(std::begin(kRaceOptionDefaults), std::end(kRaceOptionDefaults), RaceOptions);
    std::copy(std::begin(kGameOptionDefaults), std::end(kGameOptionDefaults), GameValues);
    std::fill(std::begin(PlayerStats), std::end(PlayerStats), 0);
    PlayerStats[kPlayerStatWaypointRecord] = 24;
    std::fill(std::begin(PlayerStats64), std::end(PlayerStats64), 0);
    std::fill(std::begin(PlayerStatsFloat), std::end(PlayerStatsFloat), 0.0f);
    std::fill(std::begin(Collectables), std::end(Collectables), 0);
    std::fill(std::begin(SplitSels), std::end(SplitSels), 2);
    NextMissionCarSlot = 0;
    std::fill(std::begin(CarsToSteal), std::end(CarsToSteal), 0);
    std::fill(std::begin(StolenCars), std::end(StolenCars), 0);
    DamageBonus = 0;
}

int32_t CareerDayTimeBase(const GameOptions& options) {
    return (std::clamp(options.RaceOptions[kRaceOptStartHour], 0, 10) + 9) * 100;
}

PlayerStatistics StatisticsView(GameOptions& options) {
    PlayerStatistics view;
    view.DamageCaused = &options.PlayerStats64[0];
    view.DamageCausedMission = &options.PlayerStats64[1];
    view.Distance = &options.PlayerStatsFloat[0];
    view.DistanceCarPark = &options.PlayerStatsFloat[1];
    view.DistanceManual = &options.PlayerStatsFloat[2];
    view.DistanceMission = &options.PlayerStatsFloat[3];
    view.OpponentsWrecked = &options.PlayerStats[kPlayerStatOpponentsWrecked];
    view.TrafficHit = &options.PlayerStats[kPlayerStatTrafficHit];
    view.Ramps = &options.PlayerStats[kPlayerStatRamps];
    view.Airborne = &options.PlayerStats[kPlayerStatAirborne];
    view.ShotsFired = &options.PlayerStats[kPlayerStatShotsFired];
    view.KnockedObjects = &options.PlayerStats[kPlayerStatKnockedObjects];
    return view;
}

}  // namespace bm
