#pragma once
// The race views at race load: how many views are drawn, how the screen is
// split between the players, which car each view follows and each view's
// projection values; and the copy of one view's camera into another.
//
// Thread rule: SetUpRaceViews runs on the race loading thread before the
// race's first frame; every other reader and writer of the views runs on the
// main thread.

#include <cstdint>

#include "camera/render_view.h"
#include "platform/rect.h"

namespace bm {

// What the set-up reads of the race, the options and the screen.
struct RaceViewSetup {
    bool SplitScreen = false;   // the race's split-screen flag
    int32_t CarCount = 1;       // cars of the race
    int32_t PlayerCar = 0;      // the player's car (the single view follows it)
    int32_t InputPort[4] = {};  // the input port of the cars in slots 0 ... 3 (-1: none)
    bool SideBySide = false;    // two players left and right instead of above each other
    float StartProj = 2.0f;     // the projection distance of the single view
    IntRect SafeRect;           // the screen's safe area for the view rectangles
};

// The projection distance and field width of the split-screen views.
inline constexpr float kSplitProjection = 1.25f;
inline constexpr float kSplitFieldTopBottom = 1.5f;
inline constexpr float kSplitFieldSideBySide = 3.0f;
inline constexpr float kSplitFieldQuadrants = 2.0f;

// The edge of the race frame's cancel hint in layout units.
inline constexpr float kCancelHintSize = 32.0f;

// Sets up the five race views and the map view. Race view 0 must hold the
// screen size, viewport and projection values of the screen set-up. Leaves
// every LastCameraMode entry at -1 and ViewCount
// at 1, or the car count (at most 4) in split screen with more than one car.
void SetUpRaceViews(const RaceViewSetup& setup);

}  // namespace bm
