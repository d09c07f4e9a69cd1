#pragma once
// The generated data pack: the game data tree of our own (the "stdstuff"
// folder, the scenarios "Demo" and "Town" with a day and a night variant
// each, the first opening video, the main theme of the music and the car
// "Kestrel" with its table rows in "FrontEnd2\FrontEnd.ds") made from the
// fixture writers of tests/support. Every run makes the same bytes. What
// each part holds is made by the files beside this one: the textures
// (pack_textures.h), the ground and roads (pack_terrain.h), the objects and
// trees (pack_objects.h), the sky and light of a variant (pack_sky.h), the
// sounds, music and video (pack_sounds.h) and the data scripts
// (pack_scripts.h), all on the plan of demo_layout.h; the town on the plan
// of town_layout.h (town_level.h); the car (car_pack.h) and the traffic
// (traffic_pack.h).
//
// The stamp "stdstuff\DataPack.txt" names the pack's version and lists
// every file of the pack with its size and hash, so that a pack whose files
// were deleted or damaged is written again; a game folder is only written
// when it holds no game data yet or a pack of ours.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace bm::datapack {

// Raised whenever the pack's content changes.
inline constexpr int32_t kDataPackVersion = 75;
inline constexpr char kStampPath[] = "stdstuff/DataPack.txt";

struct PackFile {
    std::string path;  // relative, "/" separated
    std::vector<uint8_t> bytes;
};

// Every file of the pack except the stamp, in writing order. Made once a
// process (every build makes the same bytes) and kept to its end.
const std::vector<PackFile>& BuildDataPack();

// The damage model's tuning file "damage" in the game folder.
void AddDamageFile(std::vector<PackFile>& files);

// The same files made anew.
std::vector<PackFile> MakeDataPack();

// The 64-bit FNV-1a hash of the bytes, which the stamp lists.
uint64_t PackHash(const std::vector<uint8_t>& bytes);

// The stamp's text: the version line, then a line "size hash path" for
// every file (hash in 16 hex digits).
std::string StampText(int32_t version, const std::vector<PackFile>& files);

// The version of the stamp in a folder; nullopt when there is none (or it
// is no stamp of the pack).
std::optional<int32_t> ReadStamp(const std::string& folder);

// The files the stamp of a folder lists that are missing or differ from it
// in size or hash (paths as listed); empty when all are in place.
std::vector<std::string> DamagedPackFiles(const std::string& folder);

enum class UpdateResult {
    Written,   // the pack was written
    UpToDate,  // the folder holds this version of the pack already, whole
    NotOurs,   // the folder holds data the pack did not write: left alone
    Failed,    // a file could not be written
};

// Writes the pack into a folder, replacing files of the same names. An
// unfinished stamp (version 0) is written first and the real one last, so
// that an interrupted run is taken for an older pack next time.
[[nodiscard]] bool WriteDataPack(const std::string& folder);

// Writes the pack into a new folder beside the given one and renames it into
// the folder's place, so that a reader of the folder never meets half a pack
// (tests running side by side, or a build writing it meanwhile). With
// replace, a folder there before is removed; without, a folder that holds
// this version's pack already (another process was quicker) is kept, and
// one that holds another version is replaced. True when the folder holds
// this version's pack at the end.
[[nodiscard]] bool PlaceDataPackFolder(const std::string& folder, bool replace);

// The rule of the play command: writes the pack when the folder holds an
// older pack or this version with files missing or damaged, or when it
// holds neither a "stdstuff" folder nor any file of the pack; leaves every
// other folder alone.
[[nodiscard]] UpdateResult UpdateDataPack(const std::string& folder);

}  // namespace bm::datapack
