/*
 * Picks the cameras that count for kicking in one physics step and gives their positions in metres
 * and their axes.
 */
#include "physics/kick_views.h"

#include "camera/render_view.h"

namespace bm {

KickViews RaceKickViews(std::span<const RenderView> raceViews, int32_t viewCount) {
    KickViews kick;
    kick.scale = 1.1666666f - static_cast<float>(viewCount) * 0.16666667f;
    int32_t first = 1;
    int32_t last = viewCount < KickViews::kMaxViews ? viewCount : KickViews::kMaxViews;
    if (viewCount == 1) first = last = 0;
    // A span shorter than viewCount ends the loop early, so count can stay below it, while scale
    // still follows viewCount.
    for (int32_t i = first; i <= last && static_cast<size_t>(i) < raceViews.size(); ++i) {
        const RenderView& view = raceViews[static_cast<size_t>(i)];
        const float* o = view.orientation;
        KickView& k = kick.views[kick.count++];
        k.position = Vec3{view.position[0], view.position[1], view.position[2]} * 0.1f;
        k.right = {o[0], o[3], o[6]};
        k.up = {o[1], o[4], o[7]};
        k.forward = {o[2], o[5], o[8]};
    }
    return kick;
}

}  // namespace bm
