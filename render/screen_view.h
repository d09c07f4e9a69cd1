#pragma once
// The screen view: the safe area of the screen, race view 0 with its
// viewport and camera, the shared projection and the default sun direction.

#include "platform/rect.h"

namespace bm {

// The part of the screen that is sure to be visible, in pixels: the screen
// inset by the border that "ForceSafeArea" leaves (at least 4 pixels).
extern IntRect SafeScreenRect;

// The direction towards the sun (unit length); the scenario loader replaces
// the default with its own.
extern float SunDirection[3];

// Safe area, race view 0 (over the whole screen, its viewport bound on
// CurrentRenderDevice when there is one), the shared projection matrix, the
// view matrix of view 0, the default sun direction and view 0's screen
// rectangle. Called at graphics start-up and after a display change.
void InitScreenView();

}  // namespace bm
