#pragma once
// The pack's career: two cases, three missions and two start locations on
// "Demo" in the front end's text database, the mission scripts, and the
// Demo's trigger file with the gate the first mission drives through.

#include <cstdint>
#include <vector>

#include "tests/support/ds_writer.h"
#include "tools/datapack/data_pack.h"

namespace bm::datapack {

// The career rows of tables 13 (track), 15 (scenario), 18 (cases), 50
// (missions) and 113 (locations).
void AddCareerRows(test::DsWriter& ds);

// "Missions\FreeDrive.lc" and "Missions\m02.lc".
void AddMissionFiles(std::vector<PackFile>& files);

// "Demo.trg" of a variant: the gate across the free drive's way (two boxes
// of one name, 30 m and 60 m north of its start: the free drive starts
// behind the loop's first point facing north), the garage marker beside the
// road, the road works obstacle and the signal's stop line, and the chunk
// that gives them their fields.
std::vector<uint8_t> DemoTriggers();

// Where the free drive starts: this far (game units) behind the loop's
// first point; and how far north of it the first gate box stands.
inline constexpr float kFreeDriveStartBack = 60.0f;
inline constexpr float kDemoGateNorth = 300.0f;

}  // namespace bm::datapack
