/*
 * Fills the option and statistics arrays with their defaults, and starts a new career on top of
 * them. A reset works across the options, the text database's tables, the race setup and the
 * career, in a fixed order: later steps read what earlier ones restored, such as the start hour.
 * The options are overwritten in place instead of being reallocated, so pointers into them, like
 * those held by a statistics view, stay valid across a reset.
 */
#include "frontend/game_options.h"

#include <algorithm>
#include <iterator>
#include <memory>

#include "frontend/data_lists.h"
#include "frontend/front_end.h"
#include "platform/text/text_database.h"

namespace bm {
namespace {

// Values are matched to options by position alone, so an entry inserted in the middle shifts the
// default of every option after it. The same holds for the table below.
constexpr int32_t kRaceOptionDefaults[kRaceOptionCount] = {
    1, 1, 2, 0, 3, 5, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 4, 0, 0, 0, 0,
};

constexpr int32_t kGameOptionDefaults[kGameOptionCount] = {
    0, 0, 0, 1, 1, 0, 1, 0, 0, 1, 60, 20, 100, 50, 1, 0, 1, 1, 1,
};

// Table and row numbers in the text database; changing one here without the data file makes a
// reset read or overwrite other cells.
constexpr int32_t kNewGameTable = 145;
constexpr int32_t kCarsToStealRow = 1;
constexpr int32_t kCarColourTable = 30;
constexpr int32_t kPlayerCarColourRow = 25;
constexpr int32_t kDefaultCarColourRow = 80;
constexpr int32_t kDrivenRow = 8;

}  // namespace

GameOptions::GameOptions() {
    std::fill(std::begin(PreviewValues), std::end(PreviewValues), 0u);
    std::copy(std::begin(kRaceOptionDefaults), std::end(kRaceOptionDefaults), RaceOptions);
    std::copy(std::begin(kGameOptionDefaults), std::end(kGameOptionDefaults), GameValues);
    std::fill(std::begin(PlayerStats), std::end(PlayerStats), 0);
    // Must follow the fill above, which would set this record back to 0.
    PlayerStats[kPlayerStatWaypointRecord] = 24;
    std::fill(std::begin(PlayerStats64), std::end(PlayerStats64), 0);
    std::fill(std::begin(PlayerStatsFloat), std::end(PlayerStatsFloat), 0.0f);
    std::fill(std::begin(Collectables), std::end(Collectables), 0);
    std::fill(std::begin(SplitSels), std::end(SplitSels), 2);
    NextMissionCarSlot = 0;
    std::fill(std::begin(CarsToSteal), std::end(CarsToSteal), 0);
    std::fill(std::begin(StolenCars), std::end(StolenCars), 0);
}

void ResetGameState(FrontEnd& frontEnd, const char* name) {
    // Dereferenced without a check: the caller must make sure that Options exists.
    GameOptions& options = *frontEnd.Options;
    TextDatabase& db = frontEnd.Database;
    // 1. The defaults.
    options = GameOptions();
    // 2. The garage: the cars to steal of the new-game table.
    const DbRow& defaults = db.GetTable(kNewGameTable).GetRow(kCarsToStealRow);
    // Cells are offset by one from the slots: slot 0 reads cell 1. Negative cells become 0, and so
    // do all slots when the database failed to load, since its cells then read as 0.
    for (int32_t slot = 0; slot < kGarageSlotCount; ++slot)
        options.CarsToSteal[slot] = std::max(CellToInt(defaults, slot + 1), 0);
    // 3. The player's car colours from the default colours.
    DbTable& colours = db.GetTable(kCarColourTable);
    const DbRow& defaultColours = colours.GetRow(kDefaultCarColourRow);
    DbRow& playerColours = colours.GetRow(kPlayerCarColourRow);
    for (int32_t i = 1; i < defaultColours.CellCount(); ++i)
        SetRowCellInt(playerColours, i, CellToInt(defaultColours, i));
    // 4. and 5. Nothing driven yet.
    for (const int32_t table : {kCareerCarTable, kCareerTrackTable}) {
        // The same row number is used in both tables. Clearing starts at cell 1, so cell 0 keeps
        // its content.
        DbRow& driven = db.GetTable(table).GetRow(kDrivenRow);
        for (int32_t i = 1; i < driven.CellCount(); ++i)
            SetRowCellInt(driven, i, 0);
    }
    // 6. The savegame's name.
    frontEnd.SaveGame.Name = name != nullptr ? name : "";
    // 7. and 8. The race setup and the career.
    frontEnd.Setup.Reset();
    // The career object is created once and reused by later resets; Reset() runs in both cases,
    // before the clock and the start car are set, so that these land on a fresh career.
    if (frontEnd.Career == nullptr)
        frontEnd.Career = std::make_unique<MissionsCasesData>(db, frontEnd.Options.get());
    MissionsCasesData& career = *frontEnd.Career;
    career.Reset();
    // 9. The career clock runs from the start hour of the options.
    career.ShiftDayTime(CareerDayTimeBase(options));
    // 10. The first released car starts the career.
    career.StartCarIndex = career.FindFirstReleasedCar();
    // Has to come after Setup.Reset() above, so that the choice is made on the setup already
    // reset.
    frontEnd.Setup.ChosenCar = career.StartCarIndex;
    // 11. The front end's race and music state.
    frontEnd.RaceHalted = false;
    // With no speakers and a fade of 1, FrontEnd::StepMusicFade has nothing to do and makes no
    // volume call until a script clip plays.
    frontEnd.RaceMenu.InRaceMenu = 0;
    frontEnd.SpeakerCount = 0;
    frontEnd.MusicFade = 1.0f;
}

int32_t CareerDayTimeBase(const GameOptions& options) {
    // Gives the hour times 100, from 900 to 1900. A stored 3 yields (3 + 9) * 100 = 1200; a stored
    // 12 is first clamped to 10 and yields 1900.
    return (std::clamp(options.RaceOptions[kRaceOptStartHour], 0, 10) + 9) * 100;
}

PlayerStatistics StatisticsView(GameOptions& options) {
    // The view holds pointers, not copies: counting through it changes the options themselves, and
    // it must not outlive them. The four distances take the first four float entries by plain
    // index, so their order in PlayerStatsFloat is fixed by these lines.
    PlayerStatistics view;
    view.DamageCaused = &options.PlayerStats64[kPlayerStat64DamageCaused];
    view.DamageCausedMission = &options.PlayerStats64[kPlayerStat64DamageCausedMission];
    view.Distance = &options.PlayerStatsFloat[0];
    view.DistanceCarPark = &options.PlayerStatsFloat[1];
    view.DistanceManual = &options.PlayerStatsFloat[2];
    view.DistanceMission = &options.PlayerStatsFloat[3];
    view.OpponentsWrecked = &options.PlayerStats[kPlayerStatOpponentsWrecked];
    view.TrafficHit = &options.PlayerStats[kPlayerStatTrafficHit];
    view.TrafficDestroyed = &options.PlayerStats[kPlayerStatTrafficDestroyed];
    view.Ramps = &options.PlayerStats[kPlayerStatRamps];
    view.Airborne = &options.PlayerStats[kPlayerStatAirborne];
    view.ShotsFired = &options.PlayerStats[kPlayerStatShotsFired];
    view.KnockedObjects = &options.PlayerStats[kPlayerStatKnockedObjects];
    return view;
}

}  // namespace bm
