#pragma once
// The track of a race: the placed track objects of its ".tob" file, sorted by
// level-grid cell, and the track roads of its ".trk" file - the driven line
// as a chain of segments with edges, the ideal line of the computer drivers
// and the driving-line light groups.
//
// Thread rule: loaded on the race loading thread while the main thread
// waits; afterwards read (and the light groups animated) by the main thread.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bm {

// Units: positions and distances along the track in game units (ten to the
// metre), speeds in metres per second.
struct TrackSegment {
    float position[3] = {0.0f, 0.0f, 0.0f};  // start of the segment
    float distance = 0.0f;                   // along the track
    float roadRadius = 0.0f;  // signed curve radius of the road data (0 straight), smoothed at load
    // Row by row; the columns are the side, up and forward axes.
    float orientation[9] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    float idealOffset = 0.0f;    // of the ideal line along the side axis
    float idealDistance = 0.0f;  // along the ideal line
    int16_t leftEdge = 0;        // tenths of a unit along the side axis
    int16_t rightEdge = 0;
    int16_t thirdExtent = 0;       // narrowing limit, tenths of a unit; 0 none
    int16_t extraValue = 0;        // 76-byte records only
    float advisedSpeed = 1000.0f;  // m/s; 1000 = no limit
    uint16_t bigApex = 0;          // index of the next big-curve apex ahead
    uint16_t sharpApex = 0;        // index of the next sharp-curve apex ahead
    int16_t curveGrade = 0;        // 0 none, 1 gentle, 2 medium, 3 sharp, 5 S-bend; negative: other direction
    int16_t roadFlag = 0;          // non-zero: a drivable road surface
    float turnRadius = 0.0f;       // computed from the geometry, metres, signed, 0 straight
    uint8_t blocked = 0;           // 1 while an obstacle stands on it (roads/obstacle_segments.h)
    // Speed marks (80-byte records only): low byte the most, high byte the
    // least speed in m/s, 0 and 255 none; a stop byte that is not 0 stops the
    // computer drivers here.
    uint16_t speedMarks = 0;
    uint8_t stopByte = 0;

    // Component i of the side, up and forward axes.
    float SideAxis(int i) const { return orientation[i * 3 + 0]; }
    float UpAxis(int i) const { return orientation[i * 3 + 1]; }
    float ForwardAxis(int i) const { return orientation[i * 3 + 2]; }
};

inline constexpr int32_t kTrackLightsPerGroup = 8;

struct TrackLightGroup {
    uint16_t segment = 0;
    uint16_t value = 0;
    uint16_t firstLight = 0;
    uint16_t lightCount = 0;
    uint32_t value2 = 0;
    uint32_t lightStates = 0;                              // eight 4-bit states
    std::array<uint32_t, kTrackLightsPerGroup> colours{};  // ARGB
    std::array<float, kTrackLightsPerGroup> timers{};
    std::array<float, kTrackLightsPerGroup> fades{};
    std::array<float, kTrackLightsPerGroup> values{};
    float largestLightSize = 0.0f;
};

struct TrackLight {
    float position[3];
    float orientation[9];  // row by row
    float size;
    uint32_t flags;  // bit 0 side; bits 20 .. 31 the index of the light's group
};
static_assert(sizeof(TrackLight) == 56);

inline constexpr uint32_t kTrackLightGroupShift = 20;
inline constexpr int32_t kMaxTrackLightGroups = 1 << (32 - kTrackLightGroupShift);

struct TrackRoads {
    // The usable segments and the records after them (one on a closed
    // track, two on an open one): indices up to count stay readable.
    std::vector<TrackSegment> segments;
    int32_t count = 0;  // usable segments
    bool closed = false;
    std::string path;           // of the loaded ".trk" file (a second load of it is skipped)
    float RoadLength = 0.0f;    // distance at segment count
    float RoadLengthKi = 0.0f;  // ideal-line distance at segment count
    std::vector<TrackLightGroup> lightGroups;
    std::vector<TrackLight> lights;

    bool loaded() const { return count > 0; }
};

// Frees the segments, light groups and lights, zeroes the counts and forgets
// the loaded path.
void FreeTrackRoads(TrackRoads& track);

inline constexpr int32_t kMaxTrackObjects = 8192;

struct TrackObject {
    int16_t definition = -1;    // object definition of the scenario, -1 none
    uint16_t keptValue16 = 0;   // passed on unchanged
    uint16_t variant = 0xFFFF;  // low half of the assigned segment (the loose-object variant), 0xFFFF none
    float position[3] = {0.0f, 0.0f, 0.0f};
    float rotation[9] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f,
                         0.0f, 0.0f, 0.0f, 1.0f};  // row by row; forward is the third column
    uint32_t keptValue32 = 0;                      // passed on unchanged
    float quaternion[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    int32_t segment = -1;  // track segment the object is assigned to, -1 none
    uint16_t staticShadow = 0;
    uint16_t cleared = 0;  // read and then cleared
    float scale = 1.0f;
    float bounds[6] = {};  // minimum x, y, z, maximum x, y, z in metres (the race load computes them)
};

// A level-grid cell's range of track objects.
struct TrackObjectCell {
    uint16_t first = 0;
    uint16_t count = 0;
};

// The track objects, sorted by level-grid cell (cells of 1024 units centred
// on the origin), with each cell's range.
struct TrackObjects {
    std::vector<TrackObject> objects;
    int32_t columns = 0;
    int32_t rows = 0;
    std::vector<TrackObjectCell> cells;  // columns x rows, row by row

    // The cell of a world position, clamped to the grid; -1 without a grid.
    int32_t CellOf(float x, float z) const;
    // The column or row of a coordinate, not clamped (may lie outside).
    static float GridCoordinate(float value, int32_t cellsAcross);
};

// Frees the track objects and forgets the grid (scenario unload).
void FreeTrackObjects(TrackObjects& objects);

// What the track load needs of the loaded scenario: its object definitions,
// the static-shadow test and the start placement. The scenario load
// implements it; tests give their own.
class TrackScenario {
public:
    virtual ~TrackScenario() = default;
    // Number of object definitions (valid indices are 0 .. count - 1).
    virtual int32_t ObjectDefinitionCount() const = 0;
    // The kind of a valid definition (the static-shadow rule reads it).
    virtual int16_t ObjectDefinitionKind(int32_t definition) const = 0;
    // True when a valid definition shows the direction-arrow model (the model
    // of the definition named "Richtungspf").
    virtual bool IsDirectionArrow(int32_t definition) const = 0;
    // True when the point lies in the scenario's static shadow.
    virtual bool IsInStaticShadow(const float point[3]) const = 0;
    // The scenario's start placement (position; orientation row by row).
    virtual void GetStartPlacement(float position[3], float orientation[9]) const = 0;
    virtual void SetStartPlacement(const float position[3], const float orientation[9]) = 0;
};

}  // namespace bm
