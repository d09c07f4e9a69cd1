#pragma once
// The driving line and the road lights of the driving aid.
//
// The driving line is a translucent ribbon 20 units wide laid along the
// ideal line of the track ahead of the view's car: it fades in behind the
// car, runs 3000 units ahead and fades out over 300 more, coloured by the
// car's speed against each segment's advised speed (green below, yellow at,
// red above). The ribbon is rebuilt for every view in fixed arrays and drawn
// from memory in one call.
//
// The road lights: UpdateDrivingLineColours marks the light group ahead of
// the view's car (and the next one when the road runs on straight enough)
// and gives both the car's colour from its speed advice. A group's state
// word has four bits for each of cars 0 to 7; later cars mark nothing.
//
// Main thread only.

#include <cstdint>

#include "passes/skid_pass.h"
#include "vehicles/car_parts.h"

namespace bm {

struct CarCore;
struct CarHandling;
struct CarMotion;
struct RaceState;
struct RenderView;
struct TrackRoads;
struct WorldPassCars;

// Per channel (a × (256 − k) + b × k + 128) >> 8 with k = floor(t × 256 +
// 0.5); t in [0, 1].
uint32_t LerpColour(uint32_t a, uint32_t b, float t);

// The window along the track around the reference point 200 units ahead of
// the car: ahead (full opacity), the fade-out after it, the fade-in behind
// the reference point, and the opacity scale of the whole ribbon.
struct DrivingLineWindow {
    float reference = 0.0f;
    float ahead = 3000.0f;
    float fadeOut = 300.0f;
    float fadeIn = 200.0f;
    float alpha = 1.0f;
};
// False when the track has too few segments or the ribbon fades out as a
// whole (near the end of an open track).
[[nodiscard]] bool ComputeDrivingLineWindow(const TrackRoads& track, float carDistance,
                                            DrivingLineWindow& out);

// The car the line is laid for: its distance along the track, its current
// segment and its speed (m/s, like the advised speeds).
struct DrivingLineCar {
    float distance = 0.0f;
    int32_t segment = 0;
    float speed = 0.0f;
};

inline constexpr int32_t kDrivingLinePairs = 257;
inline constexpr int32_t kDrivingLineQuads = kDrivingLinePairs - 1;

// The ribbon: vertex pairs (left u 0, right u 1) and six indices per quad.
struct DrivingLineRibbon {
    SkidVertex vertices[kDrivingLinePairs * 2];
    uint16_t indices[kDrivingLineQuads * 6];
    int32_t pairs = 0;
};

// Builds the ribbon; false when nothing is drawn (fewer than two pairs).
// The walks along the track take at most 256 steps together, so a track of
// segments without length ends them too.
[[nodiscard]] bool BuildDrivingLine(const TrackRoads& track, const DrivingLineCar& car,
                                    DrivingLineRibbon& out);

// The driving line of the current view (none in mirror, environment-cube
// and shadow views, with the race's driving-line switch off, without track
// segments, in race mode 8 on "Autobahn", and without cars (null)).
void DrawDrivingLine(const RenderView& view, const RaceState& race, const WorldPassCars* cars);

// ---- Road lights ----------------------------------------------------------------------

// The last car whose light groups were coloured: the race's views own it
// and set it to -1 before their views.
struct RoadLightColouring {
    int32_t lastColouredCar = -1;
};

// The colour of a speed value (1 at the advised speed): opaque, red and
// green from 2.5 × (r − 1), no blue; 1.2 gives red 255, green 128.
uint32_t RoadLightColour(double speedValue);

// Marks the light groups of a car at a track segment and colours them.
// Nothing for cars outside 0 ... 7 or a track without groups.
void ColourRoadLights(TrackRoads& track, int32_t car, int32_t carSegment, double speedValue);

// With the road-light option on (2): the light groups around the view's car,
// once per car and frame (colouring remembers the last car coloured).
void UpdateDrivingLineColours(const RenderView& view, RoadLightColouring& colouring,
                              CarPartsList<const CarCore, const CarHandling, const CarMotion> cars);

}  // namespace bm
