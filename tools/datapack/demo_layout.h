#pragma once
// The plan of the pack's "Demo" scenario, shared by everything that builds
// it: the closed track (a 1.05 km loop of curves no tighter than 45 m, its
// points 2 m apart on the road surface), the rolling ground with the road's
// corridor levelled into it, and where the scenery stands (lamps, posts,
// guard rails, kerbs, houses, the bus stop, trees, the construction site).
// Game units, ten to the metre; y is up. Built once, the same on every run.

#include <array>
#include <cstdint>
#include <vector>

namespace bm::datapack {

// The terrain: kDemoCells x kDemoCells cells of 1024 units about the origin.
inline constexpr int32_t kDemoCells = 6;
inline constexpr float kDemoHalfExtent = 1024.0f * kDemoCells / 2.0f;

// Across the road, from the centre line: the carriageway, the verges (gravel
// or a kerb on the inside of a tight curve) and the grass shoulder, all at
// the road's height; the ground is levelled under them and rises or falls
// to its own height further out.
inline constexpr float kCarriageway = 40.0f;  // half width: 8 m of asphalt
inline constexpr float kVerge = 52.0f;        // 1.2 m of gravel or kerb beyond it
inline constexpr float kShoulder = 96.0f;     // 4.4 m of mown grass shoulder beyond that
inline constexpr float kShoulderDrop = 3.3f;  // the shoulder falls this far beyond the verge
inline constexpr float kRoadBed = 4.0f;       // the ground lies this far under the road
inline constexpr float kLevelled = 104.0f;    // out to here
inline constexpr float kBlendEnd = 260.0f;    // and reaches its own height here
inline constexpr float kTrackSpacing = 20.0f;

// The road's surface across its section, `offset` from the centre line
// where the road's height is `road`: the carriageway falls 6 cm to each
// edge, the verges are level with its edges, the shoulders fall further to
// the ground beside the road. The track's points lie on the centre line.
float SectionHeight(float road, float offset);

struct TrackPoint {
    float position[3] = {};   // on the road surface, on the centre line
    float direction[2] = {};  // unit heading in x and z
    float curvature = 0.0f;   // 1 / radius (per unit), positive turning left
    float distance = 0.0f;    // along the loop from point 0
};

// The side of the road: +1 left of the driving direction, -1 right.
// "Outside" is the side away from the middle of the loop.
struct RoadSpot {
    int32_t point = 0;    // the track point
    float offset = 0.0f;  // signed distance from the centre line, positive to the left
};

struct PlacedObject {
    int16_t definition = 0;  // index into the scenario's object definitions
    float position[3] = {};
    float angle = 0.0f;  // about the vertical, radians (0 faces +z)
    float scale = 1.0f;
};

// A house of the village by the long straight: a box with a gable roof.
struct House {
    float centre[2] = {};    // x, z
    float halfSize[2] = {};  // along its own x and z
    float angle = 0.0f;
    float wallHeight = 0.0f;
    float roofHeight = 0.0f;
    float base = 0.0f;  // the height of its floor
};

// A run of guard rail along the outside of a curve: the track points it
// spans (first, count, wrapping round the loop) and its side.
struct RailRun {
    int32_t first = 0;
    int32_t count = 0;
    float side = 1.0f;
};

class DemoLayout {
public:
    static const DemoLayout& Get();

    // The loop's points, kTrackSpacing apart; the first is not repeated.
    const std::vector<TrackPoint>& Track() const { return track_; }
    // The left unit vector (x, z) across the road at a point.
    void Left(int32_t point, float out[2]) const;
    // +1 when the left side of the point faces away from the loop's middle.
    float OutsideSide(int32_t point) const;
    // A point on the road surface: across the road by `offset` (positive to
    // the left) and along it by `along` units from the track point.
    void RoadPoint(int32_t point, float offset, float along, float out[3]) const;

    // The ground before the road was laid.
    float NaturalHeight(float x, float z) const;
    // The ground as built: levelled under the road and its shoulders.
    float GroundHeight(float x, float z) const;
    // The nearest place of the centre line: distance in the ground plane,
    // the road's height there and the index of the segment (point i to i+1).
    struct Nearest {
        float distance = 1e9f;
        float roadHeight = 0.0f;
        int32_t segment = -1;
        float offset = 0.0f;  // signed, positive to the left
    };
    Nearest NearestOnTrack(float x, float z) const;

    // The scenery.
    const std::vector<RailRun>& Rails() const { return rails_; }
    const std::vector<RoadSpot>& Lamps() const { return lamps_; }
    const std::vector<RoadSpot>& Posts() const { return posts_; }
    const std::vector<House>& Houses() const { return houses_; }
    // Kerbs instead of gravel on the inside of tight curves, per track point.
    bool KerbAt(int32_t point, float side) const;
    // True where a guard rail runs at that point and side.
    bool RailAt(int32_t point, float side) const;
    // Trees (x, z), away from the road and the houses.
    const std::vector<std::array<float, 2>>& Trees() const { return trees_; }
    // True when a point lies inside a house or its yard (no grass there).
    bool InsideHouseYard(float x, float z, float margin) const;

private:
    DemoLayout();
    void BuildTrack();
    void BuildScenery();

    std::vector<TrackPoint> track_;
    std::vector<RailRun> rails_;
    std::vector<RoadSpot> lamps_;
    std::vector<RoadSpot> posts_;
    std::vector<House> houses_;
    std::vector<std::array<float, 2>> trees_;
    std::vector<uint8_t> kerbs_;  // per point: bit 0 left, bit 1 right
    std::vector<uint8_t> railed_;
    // Segments by a coarse grid for the nearest-point search.
    std::vector<std::vector<int32_t>> grid_;
    float centre_[2] = {};
};

}  // namespace bm::datapack
