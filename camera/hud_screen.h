#pragma once
// The HUD part at the end of every camera view record (RenderView): the
// screen's layout geometry. The view set-up fills it through ComputeViewRect
// (platform/view_math.h).
//
// Layout units: the reference screen follows the display aspect a (screen
// width / height): 600·a × 600 units when a ≥ 4/3, else 800 × 800/a. One
// layout unit has the same pixel size in every view of the screen.
//
// The element list (head, tail, update counter) goes before these fields and
// the screen's fade values (alpha, shown, countdown hold) between the unit
// scales and the rectangles once the HUD elements exist.

#include "platform/rect.h"

namespace bm {

struct HudScreen {
    float viewWidth = 0.0f;  // size of the view's viewport in pixels
    float viewHeight = 0.0f;
    float layoutWidth = 0.0f;  // size of the view in layout units
    float layoutHeight = 0.0f;
    float unitScaleX = 0.0f;  // pixels per layout unit
    float unitScaleY = 0.0f;
    // The view inset by 4 pixels on every side and clipped to the screen area
    // of the view set-up, relative to the view's origin: in pixels and in
    // layout units.
    FloatRect innerPixels;
    FloatRect inner;
    // The view intersected with the screen's safe area, relative to the view's
    // origin: in pixels and in layout units.
    FloatRect safePixels;
    FloatRect safe;
};

}  // namespace bm
