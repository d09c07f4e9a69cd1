#pragma once
// The kick zones of a physics step. Kickable objects become kick candidates
// only near a body that moves in view of a camera: inside the kick zone of
// one of the step's kick views, a box before the camera that widens with the
// depth (its size by the kind of the body, scaled down when the screen is
// split; physics/level_shape.cpp).

#include <cstdint>
#include <span>

#include "platform/vec3.h"

namespace bm {

struct RenderView;

// A camera of a kick zone: its position in metres and its axes.
struct KickView {
    Vec3 position;
    Vec3 right;
    Vec3 up;
    Vec3 forward;
};

// The kick zones of one physics step, built by the step's caller; without
// views no body is in a kick zone.
struct KickViews {
    static constexpr int32_t kMaxViews = 4;
    KickView views[kMaxViews];
    int32_t count = 0;
    // The zones' scale: 1 with one view on screen, 0.5 with four.
    float scale = 1.0f;
};

// The kick views of the race views on screen (raceViews of which viewCount
// are drawn): the first when one view is drawn, else the players' views 1
// to viewCount (at most four), with the scale 1.1666666 − viewCount / 6.
KickViews RaceKickViews(std::span<const RenderView> raceViews, int32_t viewCount);

}  // namespace bm
