#pragma once
// The cars' exhaust flames and muzzle fire in a view (after the world pass;
// the mirror views draw them too): each exhaust point with a nitro flame or
// a backfire flash draws the flame model's part 0 (the nitro flame) and part
// 1 (the flash) along its dummy, sized by the levels of
// vehicles/exhaust_flames.h; each car with a gun mount draws the fire model at
// its muzzle, scaled by the muzzle fire's level. Only cars that are active,
// not wrecked, queued for drawing in this view's preparation, with a body
// model and within the distance of the view position.
//
// Main thread only.

#include <cstdint>

#include "vehicles/car_assets.h"
#include "vehicles/car_core.h"
#include "vehicles/car_motion.h"
#include "vehicles/car_parts.h"
#include "vehicles/car_race_state.h"
#include "vehicles/car_render_state.h"

namespace bm {

struct RenderView;
struct WorldPassInputs;

// The race's flame model ("stdstuff\flame.mox") and fire model
// ("stdstuff\fire.mox"); -1 when not loaded.
struct FlameModels {
    int32_t flame = -1;
    int32_t fire = -1;
};

// The parts of the cars the flames read: whether a car shows (active, not
// wrecked, queued for drawing), its pose, body model, exhaust points and gun
// mount.
struct ExhaustFlameCars : CarPartsList<const CarCore, const CarMotion, const CarAssets, const CarRaceState,
                                       const CarRenderState> {
    using CarPartsList::CarPartsList;
    using OneCar =
        CarParts<const CarCore, const CarMotion, const CarAssets, const CarRaceState, const CarRenderState>;
};

void DrawCarExhaustFlames(ExhaustFlameCars cars, const RenderView& view, const WorldPassInputs& inputs,
                          const FlameModels& models, float maxDistance);

}  // namespace bm
