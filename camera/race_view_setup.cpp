/*
 * Lays out the cameras for a race: either one full view or two to four split views, plus a map
 * view. RaceViews[0] is the full view and supplies the screen size, so a split race needs that
 * size set before the call. Split views go into the entries after it, entry i + 1 following car i.
 * The rectangles are chosen first, PlaceSplitView then fills each view, and the last steps reset
 * state shared by all views and copy the full view's camera to MapView.
 */
#include "camera/race_view_setup.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "camera/view_math.h"
#include "platform/math3d.h"

namespace bm {

namespace {

struct ViewRect {
    int32_t x, y, width, height;
};

// Writes viewport, field width and screen size into the view before the two closing calls, which
// work from the view itself. The camera starts at the origin looking along +z.
void PlaceSplitView(RenderView& view, const ViewRect& r, int32_t screenW, int32_t screenH, int32_t car,
                    float fieldWidth, const IntRect& safe) {
    view.deviceViewport = {r.x, r.y, r.width, r.height, 0.0f, 1.0f};
    view.projectionDistance = kSplitProjection;
    view.fieldWidth = fieldWidth;
    view.screenWidth = static_cast<float>(screenW);
    view.screenHeight = static_cast<float>(screenH);
    view.mirrored = false;
    view.reduced = false;
    view.map = false;
    view.followedCar = car;
    std::fill(std::begin(view.position), std::end(view.position), 0.0f);
    std::fill(std::begin(view.alternatePosition), std::end(view.alternatePosition), 0.0f);
    MatrixFromDirection(view.orientation, 0.0f, 0.0f, 1.0f);
    view.viewportX = static_cast<float>(r.x);
    view.viewportY = static_cast<float>(r.y);
    view.viewportWidth = static_cast<float>(r.width);
    view.viewportHeight = static_cast<float>(r.height);
    UpdateProjection(view, nullptr, false);
    ComputeViewRect(view, safe);
}

}  // namespace

void SetUpRaceViews(const RaceViewSetup& setup) {
    // 1.
    RenderView& first = RaceViews[0];
    first.projectionDistance = setup.StartProj;
    std::fill(std::begin(LastCameraMode), std::end(LastCameraMode), -1);

    // 2. A split race of a single car is drawn as a single-player race.
    const int32_t cars = std::clamp(setup.CarCount, 1, 4);
    // The clamp keeps this between 1 and 4, matching the four entries of rects: a CarCount of 0
    // gives 1, and 6 gives 4.
    ViewCount = setup.SplitScreen ? cars : 1;

    if (ViewCount == 1) {
        // 3.
        first.followedCar = setup.PlayerCar;
    } else {
        // 4.
        const int32_t w = static_cast<int32_t>(first.screenWidth);
        const int32_t h = static_cast<int32_t>(first.screenHeight);
        ViewRect rects[4] = {};
        float field = kSplitFieldQuadrants;
        // Three cars also place four views; the fourth fills the quadrant left over.
        int32_t set = 4;
        if (ViewCount == 2) {
            set = 2;
            if (setup.SideBySide) {
                rects[0] = {0, 0, w / 2, h};
                rects[1] = {w / 2, 0, w / 2, h};
                field = kSplitFieldSideBySide;
            } else {
                rects[0] = {0, 0, w, h / 2};
                rects[1] = {0, h / 2, w, h / 2};
                field = kSplitFieldTopBottom;
            }
        } else {
            const ViewRect quadrants[4] = {{0, 0, w / 2, h / 2},
                                           {w / 2, 0, w / 2, h / 2},
                                           {0, h / 2, w / 2, h / 2},
                                           {w / 2, h / 2, w / 2, h / 2}};
            std::copy(std::begin(quadrants), std::end(quadrants), std::begin(rects));
            // InputPort counts from 1 and picks the quadrant: ports 1, 2 and 4 give top left, top
            // right and bottom right, so the search below hands bottom left to rects[3].
            if (ViewCount == 3) {
                bool taken[4] = {};
                for (int32_t i = 0; i < 3; ++i) {
                    const int32_t port = setup.InputPort[i];
                    if (port < 1 || port > 4) continue;  // keeps the view's own quadrant
                    rects[i] = quadrants[port - 1];
                    taken[port - 1] = true;
                }
                for (int32_t q = 0; q < 4; ++q) {
                    if (!taken[q]) {
                        rects[3] = quadrants[q];
                        break;
                    }
                }
            }
        }
        // 5.
        for (int32_t i = 0; i < set; ++i)
            PlaceSplitView(RaceViews[i + 1], rects[i], w, h, i, field, setup.SafeRect);
    }

    // 6. (and the cancel hint's place in the corner of the safe area)
    for (RenderView& view : RaceViews) {
        view.kind = ViewKind::Chase;
        view.cut = true;
        view.shadowView = false;
        std::fill(std::begin(view.renderValues), std::end(view.renderValues), 0.0f);
        // Reads the safe area that ComputeViewRect fills, so this must follow the split placement.
        view.hintAnchor[0] = view.hud.safe.right - kCancelHintSize;
        view.hintAnchor[1] = view.hud.safe.top + kCancelHintSize;
    }

    // 7.
    CopyCamera(first, MapView);
    // These resets must come after CopyCamera, or the copy could overwrite them.
    std::fill(std::begin(MapView.velocity), std::end(MapView.velocity), 0.0f);
    std::fill(std::begin(MapView.velocitySamples), std::end(MapView.velocitySamples), 0.0f);
    MapView.kind = ViewKind::Plain;
    MapView.cut = false;
    MapView.mirrored = false;
    MapView.reduced = false;
    MapView.map = true;
    MapView.shadowView = false;
}

}  // namespace bm
