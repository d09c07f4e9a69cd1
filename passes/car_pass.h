#pragma once
// The cars and their trailers in a world pass: their preparation before each
// pass (PrepareVehicles: each car's and each trailer's models into the draw
// list, Car::PrepareRender and Trailer::PrepareRender) and, inside the pass
// after the ground and before the objects, the ground decals of every car in
// view (SubmitCarsForRender): a textured shadow quad on the ground under the
// car and, for a car whose lights shine at night or whose high beam is lit,
// a bright fan on the ground ahead of it; then the shadow quad of every
// trailer (SubmitTrailersForRender). The cone of the car the view follows is
// not drawn here: the world programs light its beam. The traffic cars get
// the same two decals (DrawTrafficLightCones); their models are queued with
// the vehicles (traffic/traffic_lights.h).
//
// Main thread only.

#include <cstdint>

#include "passes/vehicle_views.h"
#include "traffic/traffic_lights.h"

namespace bm {

struct Car;
struct RenderView;
struct TrafficCar;
struct TrafficRecord;
struct Trailer;
struct WorldPassInputs;

// One vertex of the car decals (40 bytes: position, colour, a word left 0,
// texture coordinates, 12 bytes left 0), the layout of the skid marks.
struct CarDecalVertex {
    float position[3] = {};
    uint32_t colour = 0;  // ARGB
    uint32_t unused = 0;
    float u = 0.0f;
    float v = 0.0f;
    uint32_t padding[3] = {};
};
static_assert(sizeof(CarDecalVertex) == 40);

// What the decals of a car depend on besides the car.
struct CarDecalInputs {
    int32_t viewCar = -1;      // the car the view follows: no cone from here
    bool nightLights = false;  // the race's NightLights: every car drives with its lights on
    bool nightScene = false;   // the scenario's night variant
    bool coneTexture = false;  // "LightCone.tga" is loaded
};

// A car's two decals: the shadow (five vertices, four triangles fanned
// around the fifth) and the cone (six vertices, four triangles).
struct CarDecals {
    bool shadow = false;
    CarDecalVertex shadowVertices[5];
    bool cone = false;
    CarDecalVertex coneVertices[6];
    float coneIntensity = 0.0f;  // "TrafficLightConeIntensity"
};
inline constexpr uint16_t kCarShadowIndices[12] = {0, 1, 4, 1, 3, 4, 3, 2, 4, 0, 4, 2};
inline constexpr uint16_t kCarConeIndices[12] = {0, 4, 2, 4, 5, 2, 4, 1, 5, 1, 3, 5};

// The decals of a car: none when no front or rear wheel touches the ground
// or the car has no body model.
CarDecals BuildCarDecals(const Car& car, const CarDecalInputs& inputs);

// Draws a car's decals in the current view.
void DrawCarShadowAndLightCone(const Car& car, const CarDecalInputs& inputs);

// A trailer's shadow: five vertices in the layout of the car decals (four
// triangles fanned around the fifth, kCarShadowIndices). None unless the
// trailer has a type and all four ground probes hit the ground.
struct TrailerShadow {
    bool shadow = false;
    CarDecalVertex vertices[5];
};
TrailerShadow BuildTrailerShadow(const Trailer& trailer);

// Draws a trailer's shadow in the current view (the trailer's shadow draw,
// kept with the passes that own the device states it sets).
void DrawShadow(const Trailer& trailer);

// The vehicles before a pass of the view: every trailer's Visible mark is
// cleared, every active car's head sway follows its motion values, every
// active car with its body in the world that the view draws
// (VehicleDrawnInView with the race's side of the view) is prepared (the
// others get ViewCulled -1 and QueuedForDraw 0) and marks its trailer
// Visible, then the loose props near the view and every trailer are
// prepared, and then the train cars and the shown helicopters. A car the
// view does not draw leaves out its trailer too. The default race side
// draws every car (a view without a race).
void PrepareVehicles(const RenderView& view, const WorldPassInputs& inputs, const VehicleViewRace& race = {});

// The traffic's drawing frame of a view: whether the race's traffic has
// started, a replay plays, the race is dark, and the view's camera.
TrafficDrawFrame TrafficDrawFrameOf(const RenderView& view, const WorldPassInputs& inputs);

// The fields of a car that decide in which views it is drawn.
VehicleDrawFacts VehicleDrawFactsOf(const Car& car);

// The decals of every active car that the last preparation found in view or
// whose trailer it marked Visible.
void SubmitCarsForRender(const RenderView& view, const WorldPassInputs& inputs);

// The shadow of every trailer in use (only cars tow, and a car's trailer
// always lays its shadow).
void SubmitTrailersForRender();

// What the decals of a traffic car depend on besides the car.
struct TrafficDecalInputs {
    bool dark = false;         // the race's night flag: the cone shines with the headlights off
    bool nightScene = false;   // the scenario's night variant: the cone at full strength
    bool coneTexture = false;  // "LightCone.tga" is loaded
};

// A traffic car's two decals in the ground frame of its first four wheels'
// contact points: the shadow over its main model's extents and, in the dark
// or with its headlights on, the cone ahead of it (5 or 7.5 widths long).
// None for a car without a type or main model, not active, or with one of
// those wheels off the ground.
CarDecals BuildTrafficDecals(const TrafficCar& car, const TrafficDecalInputs& inputs);

// The decals of every active traffic car among the first ActiveTrafficCount
// within TrafficViewRange of the view, once the traffic has started (none
// without a record).
void DrawTrafficLightCones(const TrafficRecord* record, const RenderView& view,
                           const WorldPassInputs& inputs);

}  // namespace bm
