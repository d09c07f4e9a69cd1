#pragma once
// The ground, streets and buildings of the pack's "Town" scenario on the
// plan of town_layout.h: the fields round the town, the carriageways with
// their markings and the junctions, the raised pavements with their kerbs,
// the yards and the houses with windows that glow at night, the railway
// (its corridor, ballast, sleepers and rails, and the level crossings),
// and by night the lamps' light on the streets; the level's textures and
// objects (the street lamps with their lights, the oaks); the road
// network, the free race's track, the waypoints and the railway's and the
// helicopter's lines.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/datapack/data_pack.h"
#include "tools/datapack/pack_terrain.h"

namespace bm::datapack {

// The level of a variant with its objects.
DemoLevel BuildTownLevel(bool night);

// The level's textures into "Textures" below base (which ends with "/").
void AddTownGroundTextures(std::vector<PackFile>& files, const std::string& base);

// The visible surface's height at a place: the streets, the pavements and
// yards, the railway's corridor and the fields.
float TownSurfaceHeight(float x, float z);

// "Tracks\Roads.net": every street a segment between its junctions with
// its lanes (two each way, or the ring's three one way) and the lane
// connections through every junction; after them the railway's and the
// helicopter's lines as segments that neither cars nor traffic use.
std::vector<uint8_t> TownRoadNet();
// Track 0 (".trk", ".tob") and the waypoint routes ("Town.wyp"): the first
// (free mode's track 1) round the loop with a point every kTownRouteStep
// track points; the second, the way of the car that flees in the chase,
// from kTownChaseLead of those points ahead of the loop's start on round
// the rest of the loop.
inline constexpr size_t kTownRouteStep = 20;
inline constexpr size_t kTownChaseLead = 3;
std::vector<uint8_t> TownTrack();
std::vector<uint8_t> TownTrackObjects();
std::vector<uint8_t> TownWaypoints();
// The railway's and the helicopter's track files: the road network's links
// of their lines in order ("Tracks\Bahn.spl", "Tracks\Heli.spl").
std::vector<uint8_t> TownRailTrack();
std::vector<uint8_t> TownHeliTrack();

// All of the scenario "Town": its day (V1) and night (V2) variants, with
// the lists of its train (three cars on the railway) and its helicopter,
// and their model folders below "Trains" ("Lok", "Wagen", "Heli").
void AddTownScenario(std::vector<PackFile>& files);

}  // namespace bm::datapack
