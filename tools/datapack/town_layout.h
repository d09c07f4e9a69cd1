#pragma once
// The plan of the pack's "Town" scenario, shared by everything that builds
// it: a town of 3 x 3 blocks on level ground. Two-lane streets (8 m of
// carriageway) cross it twice each way, meeting in four-way junctions and in
// T junctions with a one-way ring of three lanes (10.8 m) that runs round
// the town counter-clockwise seen from above (east on its south side).
// Pavements 3.5 m wide and 15 cm high line every street. A railway runs
// north to south through the middle of the town on the line x = 0, crossing
// the ring and the two east-west streets on level crossings; a helicopter
// route circles over the town. The free race's track runs through the
// streets and round part of the ring.
//
// Game units, ten to the metre; y is up, x east, z north.

#include <array>
#include <cstdint>
#include <vector>

#include "tools/datapack/demo_layout.h"

namespace bm::datapack {

// The map: kTownCells x kTownCells cells of 1024 units about the origin.
inline constexpr int32_t kTownCells = kDemoCells;
inline constexpr float kTownHalfExtent = 1024.0f * kTownCells / 2.0f;

inline constexpr float kStreetHalf = 40.0f;  // two lanes of 4 m
inline constexpr float kRingHalf = 54.0f;    // three lanes of 3.6 m
inline constexpr float kRingLane = 36.0f;    // the ring's lanes lie at -36, 0 and 36
inline constexpr float kPavementWidth = 35.0f;
inline constexpr float kKerbHeight = 1.5f;     // the pavements' and yards' height over the road
inline constexpr float kInnerStreet = 450.0f;  // the two-lane streets at x, z = +-450
inline constexpr float kRingLine = 1350.0f;    // the ring's centre line at +-1350
inline constexpr float kRingCorner = 250.0f;   // the radius of the ring's corners (centre line)
inline constexpr float kCornerKerb = 80.0f;    // the kerb's radius at a junction's corners
inline constexpr float kTownEdge = kRingLine + kRingHalf + kPavementWidth;  // the outer pavement's edge

// The railway: its corridor (the line's own ground, a little below the
// town) and the rails.
inline constexpr float kRailCorridor = 60.0f;   // half width of the corridor
inline constexpr float kRailFloor = 45.0f;      // the corridor's floor, y = 0, out to here
inline constexpr float kRailHalfGauge = 7.2f;   // 1.435 m between the rails
inline constexpr float kRailTop = 1.5f;         // the rails' head
inline constexpr float kCrossingPanel = 25.0f;  // the crossing's panels, level with the rails, out to here
inline constexpr float kCrossingRamp = 50.0f;   // and the road's ramps up to them from here

// The helicopter's route: a circle over the town.
inline constexpr float kHeliRadius = 900.0f;
inline constexpr float kHeliHeight = 700.0f;

// A node of the road network: a junction (four-way or T) or the end of one
// of the ring's corners.
struct TownNode {
    float position[2] = {};  // x, z
    // The arms of a junction: +x, +z, -x, -z (none for a corner's end).
    bool arms[4] = {};
    // Half widths of the road along x and of the road along z.
    float halfX = 0.0f, halfZ = 0.0f;
    bool junction = false;
};

// A street of the road network from one node to the next: straight, or one
// of the ring's corners (a quarter circle).
struct TownStreet {
    int32_t from = 0, to = 0;
    bool ring = false;  // one way, three lanes, in the street's direction
    bool corner = false;
    float centre[2] = {};                    // a corner's centre
    float trimStart = 0.0f, trimEnd = 0.0f;  // units at each end inside the junctions
    float halfWidth = 0.0f;
};

// A raised block: the kerb's line as a rectangle with rounded corners
// (radius 0: a square corner) whose sides face a street, or the railway's
// corridor.
struct TownBlock {
    float x0 = 0.0f, z0 = 0.0f, x1 = 0.0f, z1 = 0.0f;
    // Corner radii: south-west, south-east, north-east, north-west.
    float radius[4] = {};
    // Sides facing the railway (no kerb face, the ground slopes up to them):
    // south, east, north, west.
    bool corridor[4] = {};
};

// A street lamp on the pavement, its arm reaching over the road.
struct TownLamp {
    float position[2] = {};
    float towards[2] = {};  // unit, towards the road
};

class TownLayout {
public:
    static const TownLayout& Get();

    const std::vector<TownNode>& Nodes() const { return nodes_; }
    const std::vector<TownStreet>& Streets() const { return streets_; }
    const std::vector<TownBlock>& Blocks() const { return blocks_; }
    const std::vector<House>& Houses() const { return houses_; }
    const std::vector<uint32_t>& HouseTints() const { return tints_; }
    const std::vector<TownLamp>& Lamps() const { return lamps_; }
    const std::vector<std::array<float, 2>>& Trees() const { return trees_; }
    // The free race's loop, kTrackSpacing apart; the first point is not
    // repeated.
    const std::vector<TrackPoint>& Track() const { return track_; }
    // The z where the railway crosses a street, and that street's half width.
    const std::vector<std::array<float, 2>>& Crossings() const { return crossings_; }

    // A street's centre line at parameter t (0 at `from`, 1 at `to`), and
    // its unit direction there; its length.
    void StreetPoint(const TownStreet& s, float t, float out[2]) const;
    void StreetDirection(const TownStreet& s, float t, float out[2]) const;
    float StreetLength(const TownStreet& s) const;

    // The ground's height: the town's level (the yards' and pavements'
    // height) out to the outskirts, rising to hills at the map's edges.
    float GroundHeight(float x, float z) const;
    // The height of the railway corridor's floor at a distance from the line.
    static float CorridorHeight(float x);
    // True when a point lies in the town, its ring and pavements.
    static bool InTown(float x, float z, float margin);

private:
    TownLayout();
    void BuildStreets();
    void BuildBlocks();
    void BuildHouses();
    void BuildLamps();
    void BuildTrack();
    void BuildTrees();

    std::vector<TownNode> nodes_;
    std::vector<TownStreet> streets_;
    std::vector<TownBlock> blocks_;
    std::vector<House> houses_;
    std::vector<uint32_t> tints_;
    std::vector<TownLamp> lamps_;
    std::vector<std::array<float, 2>> trees_;
    std::vector<TrackPoint> track_;
    std::vector<std::array<float, 2>> crossings_;
};

}  // namespace bm::datapack
