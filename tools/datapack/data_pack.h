#pragma once
// The generated data pack: a small game data tree of our own (the "stdstuff"
// folder, the scenario "Demo" with a day and a night variant, the first
// opening video, the main theme of the music and the car "Kestrel" with its
// table rows in "FrontEnd2\FrontEnd.ds") made from the fixture
// writers of tests/support. Every run makes the same bytes. The
// stamp "stdstuff\DataPack.txt" names the pack's version; a game folder is
// only written when it holds no game data yet or an older pack.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace bm::datapack {

// Raised whenever the pack's content changes.
inline constexpr int32_t kDataPackVersion = 12;
inline constexpr char kStampPath[] = "stdstuff/DataPack.txt";

struct PackFile {
    std::string path;  // relative, "/" separated
    std::vector<uint8_t> bytes;
};

// Every file of the pack except the stamp, in writing order.
std::vector<PackFile> BuildDataPack();

// The stamp's text for a version.
std::string StampText(int32_t version);

// The version of the stamp in a folder; nullopt when there is none (or it
// is no stamp of the pack).
std::optional<int32_t> ReadStamp(const std::string& folder);

enum class UpdateResult {
    Written,   // the pack was written
    UpToDate,  // the folder holds this version of the pack already
    NotOurs,   // the folder holds data the pack did not write: left alone
    Failed,    // a file could not be written
};

// Writes the pack into a folder, replacing files of the same names. An
// unfinished stamp (version 0) is written first and the real one last, so
// that an interrupted run is taken for an older pack next time.
bool WriteDataPack(const std::string& folder);

// The rule of the play command: writes the pack when the folder holds an
// older pack, or when it holds neither a "stdstuff" folder nor any file of
// the pack; leaves every other folder alone.
UpdateResult UpdateDataPack(const std::string& folder);

}  // namespace bm::datapack
