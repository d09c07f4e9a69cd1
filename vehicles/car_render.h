#pragma once
// Preparing the cars for a render pass: each car decides whether it is near
// enough and inside the pass's view and puts its models into the frame's
// model draw list (the body, a rim per wheel, the driver and the driver's
// head) with its shade value, its nearest scenario light and its brake-light
// colour (Car::PrepareRender, vehicles/car.h). The outcome of the tests is
// left in the car (ViewCulled, QueuedForDraw), which the race rules read to
// learn whether a car was in view; it is worked out from the view alone, the
// same with any render device and without one.
//
// Main thread only.

#include <cstdint>

namespace bm {

struct RenderView;

// How far cars are drawn, by the view-distance level (0, 1 or 2; 3 minus
// "ViewDist"): 4000 game units at levels 0 and 1, 2500 at level 2.
float CarDrawLimit(int32_t viewDistLevel);

// What a render pass tells each car it prepares.
struct CarRenderContext {
    const RenderView* View = nullptr;  // the pass's view (never null when preparing)
    float DrawLimit = 4000.0f;         // CarDrawLimit of the settings
    bool Preview = false;              // the front end's car preview: no scenario lights, no trailer marks
    bool InRaceMenu = false;           // the in-race menu is open: a placed car does not blink
    bool ReplayPlaying = false;        // a replay plays: a placed car does not blink
};

// The first and last draw-list entries a car queued in its last
// preparation (-1 none), for callers that look at what went into the list.
struct CarDrawEntries {
    int32_t Body = -1;
    int32_t FirstRim = -1;
    int32_t RimCount = 0;
    int32_t Driver = -1;
    int32_t Head = -1;
};

// A float moved by n units in the last place on its bit pattern (n may be
// negative); the sort keys of a car's parts are spaced this way so that they
// sort next to the body.
float OffsetByUlps(float value, int32_t n);

// The ARGB word of the brake lights at a brightness (0 ... 1): the integer
// part of brightness x 255 in the red channel.
uint32_t BrakeLightColour(float brightness);

}  // namespace bm
