/*
 * Follows all the cheat words at once, with one counter per word in a shared progress object. When
 * a word is complete, MatchCheatWord passes its id to ApplyCheat and clears every counter.
 * ApplyCheat checks the game's state first, then writes the front end's tables, changes the cars
 * at once or sets a race flag. A word typed at the wrong moment is used up without effect.
 */
#include "frontend/cheat_words.h"

#include <cctype>
#include <cstring>

#include "control/race_traffic.h"
#include "frontend/data_lists.h"
#include "frontend/front_end.h"
#include "platform/random.h"
#include "race/race_info.h"
#include "race/race_loader.h"
#include "race/race_state.h"
#include "race/replay_state.h"
#include "traffic/traffic_record.h"
#include "vehicles/car.h"
#include "vehicles/car_data.h"
#include "vehicles/deformation_history.h"

namespace bm {
namespace {

struct CheatWord {
    const char* word;
    int32_t id;
};

// A word's place here is also its index in CheatWordProgress::matched, so the table and
// kCheatWordCount must change together. The ids have gaps and need not follow that order.
constexpr CheatWord kCheatWords[kCheatWordCount] = {
    {"zintraboke", 1}, {"merphoscali", 2}, {"yult", 3},       {"dravkimo", 4}, {"quobrin", 5},
    {"thaxmoril", 6},  {"fenduk", 8},      {"crubsvelk", 11}, {"plimtor", 12},
};

constexpr int32_t kTrackTable = 13;
constexpr int32_t kReleasedCarsStat = 9;
constexpr int32_t kReleasedTracksStat = 11;
constexpr int32_t kTitleScreens = 3;
constexpr float kRefillTime = 2.0f;

// Sets cell i of row `set` to 1 for every cell i >= 1 of row 1 whose cell of
// row `test` reads at least `least`.
void ReleaseAll(TextDatabase& database, int32_t table, int32_t test, int32_t least, int32_t set) {
    DbTable& t = database.GetTable(table);
    const int32_t n = t.GetRow(1).CellCount();
    for (int32_t i = 1; i < n; ++i) {
        if (t.GetCell(test, i).GetInt() >= least) t.GetCell(set, i).SetInt(1);
    }
}

template <typename Effect>
void ForPlayerCars(Effect effect) {
    CarArray& cars = Cars();
    for (int32_t i = 0; i < cars.NumCars && i < kMaxCars; ++i) {
        Car& car = cars[i];
        if (car.Active != 0 && (car.Flags & kCarComputerDriven) == 0) effect(car);
    }
}

}  // namespace

CheatWordProgress& CurrentCheatWordProgress() {
    static CheatWordProgress progress;
    return progress;
}

bool MatchCheatWord(uint8_t c) {
    CheatWordProgress& p = CurrentCheatWordProgress();
    // The uint8_t argument keeps std::tolower within its valid range for characters above 127.
    const auto lower = static_cast<char>(std::tolower(c));
    bool advanced = false;
    for (int32_t k = 0; k < kCheatWordCount; ++k) {
        const char* word = kCheatWords[k].word;
        int32_t& matched = p.matched[k];
        // The counter is the index of the next expected character. It never rests on the
        // terminator, because completing a word resets it.
        if (word[matched] == lower) {
            ++matched;
            advanced = true;
            if (word[matched] == 0) {
                ApplyCheat(kCheatWords[k].id);
                p = CheatWordProgress{};
                return true;
            }
        } else {
            matched = 0;
            // The mismatching character may itself begin the word: after "y", a second "y" sets
            // the counter back to 1, so "yyult" still completes "yult".
            if (word[0] == lower) {
                matched = 1;
                advanced = true;
            }
        }
    }
    return advanced;
}

void ApplyCheat(int32_t id) {
    // 1.
    if (CurrentFrontEnd == nullptr || CurrentFrontEnd->FrontEndState < kTitleScreens) return;
    TextDatabase& database = CurrentFrontEnd->Database;
    // 2. and 3.
    if (id == 1) {
        // Row 5 is what statistic 9 counts, so its stored text must be computed again; row 6 and
        // statistic 11 go together likewise for the tracks.
        ReleaseAll(database, kCarTable, 7, 1, 5);
        FormatFrontEndStat(*CurrentFrontEnd, kReleasedCarsStat);
        return;
    }
    if (id == 2) {
        ReleaseAll(database, kTrackTable, 1, 1, 6);
        FormatFrontEndStat(*CurrentFrontEnd, kReleasedTracksStat);
        return;
    }
    // 4.
    if (RaceReady.load(std::memory_order_acquire) == 0) return;
    RaceCheatFlags& flags = CurrentRaceCheats();
    switch (id) {
        case 3:
            if (CurrentReplayState().ReplayPlaying == 0)
                ForPlayerCars([](Car& car) { car.Repair(ReplayMomentOf(CurrentReplayState())); });
            break;
        case 4:
            ForPlayerCars([](Car& car) { car.NoDamage = 1; });
            break;
        case 5:
            flags.RapidFire = 1;
            break;
        case 6:
            flags.UnlimitedNitro = 1;
            // Only the missing part is refilled: with RaceInfo.Nitro at 5 and 3 left in the car,
            // NitroRefillLeft becomes 2. Without nitro in the race, just the flag is set.
            if (RaceInfo.Nitro > 0.0f) {
                ForPlayerCars([](Car& car) {
                    if (car.NitroAmount < RaceInfo.Nitro) {
                        car.NitroRefillLeft = RaceInfo.Nitro - car.NitroAmount;
                        car.NitroRefillTimer = kRefillTime;
                    }
                });
            }
            break;
        case 8: {
            // Every traffic car a new dirt level from 0.2 up to 0.5.
            TrafficRecord& traffic = RaceTraffic();
            for (int32_t i = 0; i < traffic.LoadedTrafficCount; ++i) {
                if (TrafficCar* car = traffic.CarAt(i)) car->DirtLevel = RandomFloat(0.2f, 0.5f);
            }
            break;
        }
        case 11:
            if (RaceInfo.SplitScreen == 0) flags.GunEveryRace = 1;
            break;
        case 12:
            flags.RespawnOff = 1;
            break;
        default:
            break;
    }
}

}  // namespace bm
