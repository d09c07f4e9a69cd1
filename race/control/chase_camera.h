#pragma once
// A plain chase camera for race view 0 until the race cameras exist: behind
// and above the car the view follows, at fixed offsets along the car's own
// axes, looking at a point a little ahead of the car. The view keeps its
// viewport; its projection and frustum are worked out anew.
//
// Main thread only.

#include <cstdint>

namespace bm {

struct Car;
struct RenderView;

// Offsets in game units along the car's axes.
inline constexpr float kChaseBack = 75.0f;       // eye behind the car's origin
inline constexpr float kChaseUp = 28.0f;         // eye above it
inline constexpr float kChaseLookAhead = 30.0f;  // the point looked at, ahead of the origin
inline constexpr float kChaseLookUp = 8.0f;      // and above it

// Places the view behind the car (its previous position kept for the
// motion blur) over a viewport of width x height pixels.
void PlaceChaseCamera(RenderView& view, const Car& car, int32_t width, int32_t height);

}  // namespace bm
