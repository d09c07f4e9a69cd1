#pragma once
// The view of the pass benchmarks: a projection distance of 1 over a field
// 2 wide (90 degrees across), the given size as viewport, screen and device
// viewport; the projection and frustum planes worked out from the view's
// position and orientation, and the view made the current one.

#include <cstdint>

#include "camera/render_view.h"
#include "camera/view_math.h"
#include "render/frame_constants.h"

namespace bm::bench {

inline void FinishBenchView(RenderView& view, float width, float height) {
    view.projectionDistance = 1.0f;
    view.fieldWidth = 2.0f;
    view.viewportWidth = view.screenWidth = width;
    view.viewportHeight = view.screenHeight = height;
    view.deviceViewport = {0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height), 0.0f, 1.0f};
    UpdateProjection(view, ProjectionMatrix, false);
    UpdateFrustumPlanes(view);
}

}  // namespace bm::bench
