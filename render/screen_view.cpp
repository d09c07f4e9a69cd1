#include "render/screen_view.h"

#include <algorithm>
#include <cmath>

#include "camera/render_view.h"
#include "camera/view_math.h"
#include "gfx/render_device.h"
#include "platform/config.h"
#include "platform/math3d.h"

namespace bm {

IntRect SafeScreenRect;
float SunDirection[3] = {0.0f, 1.0f, 0.0f};

namespace {

// The border of one axis: the part of the screen outside the safe-area
// percentage, half of it on each side, rounded up, at least 4 pixels.
// Computed in whole numbers so that an exact half pixel count does not round
// up by a float error.
int32_t SafeBorder(int32_t size) {
    const int64_t outside = 100 - std::clamp(Config.ForceSafeArea, 0, 100);
    const int64_t border = (outside * std::max(0, size) + 199) / 200;
    return std::max<int32_t>(4, static_cast<int32_t>(border));
}

}  // namespace

void InitScreenView() {
    const int32_t width = Config.Xres;
    const int32_t height = Config.Yres;

    // 1. Safe area.
    const int32_t borderX = SafeBorder(width);
    const int32_t borderY = SafeBorder(height);
    SafeScreenRect = {borderX, borderY, width - borderX, height - borderY};

    // 2. Race view 0 over the whole screen.
    RenderView& view = RaceViews[0];
    view.deviceViewport = {0, 0, width, height, 0.0f, 1.0f};
    if (CurrentRenderDevice != nullptr) {
        CurrentRenderDevice->SetViewport(Viewport{0, 0, static_cast<uint32_t>(std::max(0, width)),
                                                  static_cast<uint32_t>(std::max(0, height)), 0.0f, 1.0f});
    }
    const auto w = static_cast<float>(width);
    const auto h = static_cast<float>(height);
    view.screenWidth = w;
    view.screenHeight = h;
    view.viewportX = 0.0f;
    view.viewportY = 0.0f;
    view.viewportWidth = w;
    view.viewportHeight = h;

    // 3. High above and behind the world origin, looking at it.
    view.position[0] = 0.0f;
    view.position[1] = 8000.0f;
    view.position[2] = -15000.0f;
    MatrixFromDirection(view.orientation, 0.0f, -8000.0f, 15000.0f);

    // 4. Projection values.
    view.projectionDistance = 1.0f;
    view.fieldWidth = 2.0f;
    view.verticalExtent = 0.75f * view.fieldWidth;
    view.horizontalExtent = h > 0.0f ? view.verticalExtent * w / h : 0.0f;
    view.pixelScaleX = view.horizontalExtent > 0.0f ? w / view.horizontalExtent : 0.0f;
    view.pixelScaleY = h / view.verticalExtent;
    view.mirrored = false;
    view.reduced = false;
    view.map = false;

    // 5. The shared projection (far plane 16384), then view 0's view matrix.
    std::fill(std::begin(ProjectionMatrix), std::end(ProjectionMatrix), 0.0f);
    ProjectionMatrix[0] = view.horizontalExtent > 0.0f ? 2.0f / view.horizontalExtent : 0.0f;
    ProjectionMatrix[5] = 2.0f / view.verticalExtent;
    ProjectionMatrix[10] = 16384.0f / 16383.0f;
    ProjectionMatrix[11] = 1.0f;
    ProjectionMatrix[14] = -16384.0f / 16383.0f;
    BuildViewMatrix(view);

    // 6. Default sun direction.
    const float length = std::sqrt(1.625f);
    SunDirection[0] = -1.0f / length;
    SunDirection[1] = 0.75f / length;
    SunDirection[2] = -0.25f / length;

    // 7. View 0's screen rectangle inside the safe area.
    ComputeViewRect(view, SafeScreenRect);
}

}  // namespace bm
