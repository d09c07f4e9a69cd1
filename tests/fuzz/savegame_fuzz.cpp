// Savegames and the global options file ("GVAS" chunked files): a savegame
// read from memory into a new career, and the same bytes as "Global.opt"
// read through its file.

#include <string>

#include "frontend/game_options.h"
#include "frontend/missions_cases_data.h"
#include "frontend/save_files.h"
#include "frontend/savegame.h"
#include "platform/text/text_database.h"
#include "race/race_setup.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/support/career_tables.h"

namespace bm::fuzz {
namespace {

// Built on the first call and kept for the whole run, so each Game reads the same bytes without
// building the tables again.
const std::vector<uint8_t>& CareerDatabase() {
    static const std::vector<uint8_t> bytes = test::CareerTables().Build();
    return bytes;
}

// The order of the members matters. Setup takes Database in its initializer, so Database has to
// stand above it. Career is made in the constructor body because it should see the database
// already read, and as the last member it is destroyed before the Options and Database it was
// given.
struct Game {
    Game() {
        (void)Database.Read(CareerDatabase());
        Career = std::make_unique<MissionsCasesData>(Database, &Options);
    }
    TextDatabase Database;
    GameOptions Options;
    RaceSetup Setup{Database};
    std::unique_ptr<MissionsCasesData> Career;
};

}  // namespace

void FuzzOne(std::span<const uint8_t> data) {
    // A new game for each input, so that nothing one savegame loaded carries over into the next.
    Game game;
    SaveTargets targets{game.Options, game.Database, *game.Career, game.Setup};
    SaveReader reader;
    if (reader.OpenBytes(data)) (void)ReadSavegame(reader, targets);

    const std::string path = WriteFuzzFile("SavedGame/Global.opt", data);
    // Cuts the 21 characters of "/SavedGame/Global.opt" off the path, leaving the folder that
    // holds SavedGame.
    const SaveFolder folder(path.substr(0, path.size() - std::string("/SavedGame/Global.opt").size()));
    int32_t language = 2;
    (void)LoadGlobalOptions(folder, language);
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    Game game;
    game.Options.PlayerStats64[1] = 77;
    game.Career->Cases[1].DoneState = 1;
    game.Database.GetCell(13, 6, 2).SetInt(1);
    SaveTargets targets{game.Options, game.Database, *game.Career, game.Setup};
    SaveWriter writer;
    writer.Open("unused");
    (void)WriteSavegame(writer, targets);
    writer.EndChunk();
    seeds.emplace_back(writer.Bytes().begin(), writer.Bytes().end());

    // The options seed is written by hand: a single DataInt chunk with two 32-bit values, 0 and 3.
    SaveWriter global;
    global.Open("unused");
    static_cast<void>(global.BeginChunk("DataInt"));  // the name fits
    global.WriteU32(0);
    global.WriteU32(3);
    global.EndChunk();
    seeds.emplace_back(global.Bytes().begin(), global.Bytes().end());
    return seeds;
}

}  // namespace bm::fuzz
