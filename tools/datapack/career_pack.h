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

// "Demo.trg" of a variant: the gate across the road (two boxes of one name,
// 60 m and 240 m past the start), the garage marker beside the road, the
// road works obstacle and the signal's stop line, and the chunk that gives
// them their fields.
std::vector<uint8_t> DemoTriggers();

// The track point the first gate box stands at.
inline constexpr int32_t kDemoGatePoint = 30;

}  // namespace bm::datapack
