#pragma once
// A savegame: the whole career in one chunked file (frontend/save_files.h).
// It holds the game options record, the player statistics, the progress of
// every case, the player's car colours and which tracks, cases, cars and
// locations are released or have been driven. Chunks, in written order:
//
//   chunk               payload                           from
//   "PreviewData"       keys 0-3, u64                     preview values (0: completion %)
//   "GameOptions"       keys 0-18, u32                    GameOptions::GameValues
//   "RaceOptions"       keys 0-21, u32                    GameOptions::RaceOptions
//   "PlayerStats"       keys 0-16, u32                    GameOptions::PlayerStats
//   "PlayerStats64"     keys 0-2, u64                     GameOptions::PlayerStats64
//   "PlayerStatsFloat"  keys 0-3, float                   GameOptions::PlayerStatsFloat
//   "Collectables"      keys 0-11, u32                    GameOptions::Collectables
//   "StolenCars"        keys 0-41, u32                    GameOptions::StolenCars
//   "SplitSels"         keys 0-3, u32                     GameOptions::SplitSels
//   "UserCarColor"      raw u32                           cells 1.. of row 25 of table 30
//   "CaseProgress2"     raw u32                           the career's case records
//   "ReleasedTracks"    raw u32 cell indexes              row 6 of table 13
//   "DrivenTracks"      raw u32 cell indexes              row 8 of table 13
//   "ReleasedCases"     raw u32 cell indexes              row 4 of table 18
//   "ReleasedCars"      raw u32 cell indexes              row 5 of table 23
//   "DrivenCars"        raw u32 cell indexes              row 8 of table 23
//   "ReleasedLocations" raw u32 cell indexes              row 6 of table 113
//
// "CaseProgress2": the record count n, the career's progress value, its
// progress flag, its StartCarIndex; then per record 15 values: case id,
// start marker, done state, started flag, mission index, chosen car, second
// flag, statistics 1, 0, 3, 2, day override, three zeros.
//
// A savegame is read whole or not at all: a damaged chunk, or a file that
// ends before its last chunk ("ReleasedLocations", which ends every
// savegame), refuses the file before anything of it reaches the game.
//
// Thread rule: main thread only.

#include <cstdint>
#include <string>

#include "frontend/save_files.h"

namespace bm {

class MissionsCasesData;
class RaceSetup;
class TextDatabase;
struct GameOptions;

// The chunk that ends every savegame.
inline constexpr const char* kSaveEndChunk = "ReleasedLocations";

// The live objects a savegame is written from and read into.
struct SaveTargets {
    GameOptions& Options;
    TextDatabase& Database;
    MissionsCasesData& Career;
    RaceSetup& Setup;
};

// Writes the chunks into an open writer (the completion percentage first
// becomes preview value 0); false when the writer holds no file.
[[nodiscard]] bool WriteSavegame(SaveWriter& writer, SaveTargets& game);
// Reads the chunks of an open reader into the game. The reader's chunks are
// checked first: a damaged file changes nothing and gives false.
[[nodiscard]] bool ReadSavegame(SaveReader& reader, SaveTargets& game);

// Loads the savegame of the name (the unnamed one for an empty name or
// "*UnnamedSavegame*"). False when it cannot be read or is damaged; nothing
// is changed then, and damagedFile (when given) receives the path of a
// damaged file.
[[nodiscard]] bool LoadSavegame(const SaveFolder& folder, const SaveName& name, SaveTargets& game,
                                std::string* damagedFile = nullptr);
// Saves into the savegame of the name, replacing the file whole, then
// records the name in "Config.ini" of the data folder ([SaveGame] LastName;
// an empty name removes the key), also after a failed write. A name whose
// file name would be too long is refused (false) before anything is written.
[[nodiscard]] bool SaveSavegame(const SaveFolder& folder, const SaveName& name, SaveTargets& game);

class FrontEnd;
// The same over the front end's options, database, career and race setup;
// false when the front end has no career yet.
[[nodiscard]] bool LoadSavegame(const SaveFolder& folder, const SaveName& name, FrontEnd& frontEnd,
                                std::string* damagedFile = nullptr);
[[nodiscard]] bool SaveSavegame(const SaveFolder& folder, const SaveName& name, FrontEnd& frontEnd);

}  // namespace bm
