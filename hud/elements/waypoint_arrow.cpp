/*
 * Keeps a target from frame to frame and turns it into arrow models in the scene and a distance
 * text. Update reads the source, steps the fades and takes over the candidate; PreRender then
 * places the current arrow, the fading old one or both, and Draw writes the number. They share the
 * targets, the flags and the two fade values, so Update has to come before the other two in a
 * frame. Update may also delete the element.
 */
#include "hud/elements/waypoint_arrow.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "camera/render_view.h"
#include "hud/core/vec_text.h"
#include "platform/math3d.h"
#include "race/race_interfaces.h"

namespace bm {
namespace {

constexpr float kJumpSquared = 10000.0f;  // a target further than 100 units away is a new one
constexpr float kFadeRate = 2.0f;         // the arrows fade in and out over half a second
constexpr float kSlide = 0.6f;            // units the arrows slide along the view
constexpr float kArrowScale = 0.005f;
constexpr float kFlattenRange = 150.0f;
constexpr uint32_t kTextColour = 0x00E2892Fu;  // red 226, green 137, blue 47

float SquaredDistance(const float a[3], const float b[3]) {
    const float x = a[0] - b[0], y = a[1] - b[1], z = a[2] - b[2];
    return x * x + y * y + z * z;
}

// The view's axis k (0 right, 1 up, 2 forward): column k of its rows.
void ViewAxis(const RenderView& view, int k, float out[3]) {
    out[0] = view.orientation[k];
    out[1] = view.orientation[3 + k];
    out[2] = view.orientation[6 + k];
}

// The point s in front of the camera, half a unit below its centre line.
void PointAhead(const RenderView& view, float s, float out[3]) {
    float forward[3];
    float up[3];
    ViewAxis(view, 2, forward);
    ViewAxis(view, 1, up);
    for (int i = 0; i < 3; ++i)
        out[i] = view.position[i] + s * forward[i] - 0.5f * up[i];
}

}  // namespace

int32_t ChooseArrowCandidate(std::span<const ArrowCandidate> candidates, const float carPosition[3]) {
    int32_t taken = -1;
    float takenDistance = 0.0f;
    const float car[3] = {carPosition[0] * 0.1f, carPosition[1] * 0.1f, carPosition[2] * 0.1f};
    for (size_t i = 0; i < candidates.size(); ++i) {
        const ArrowCandidate& c = candidates[i];
        const float metres[3] = {c.position[0] * 0.1f, c.position[1] * 0.1f, c.position[2] * 0.1f};
        const float d = SquaredDistance(metres, car);
        bool take = taken < 0;
        if (!take) {
            // With a plain target at 5 m, a waypoint objective at 50 m and a plain target at 1 m,
            // the second replaces the first and the third is refused. The strict comparison keeps
            // the earlier of two equally near ones.
            const bool takenWaypoint = candidates[static_cast<size_t>(taken)].waypointObjective;
            take = (c.waypointObjective && !takenWaypoint) ||
                   (d < takenDistance && (c.waypointObjective || !takenWaypoint));
        }
        if (take) {
            taken = static_cast<int32_t>(i);
            takenDistance = d;
        }
    }
    return taken;
}

void ArrowOrientation(const float target[3], const float carPosition[3], const float carForward[3],
                      const float viewForward[3], const float viewUp[3], float s, float out[9]) {
    float d[3] = {target[0] - carPosition[0], target[1] - carPosition[1], target[2] - carPosition[2]};
    // The length is taken before the height is reduced. A target 75 units away keeps half its
    // height difference, and from 150 units on it keeps all of it.
    const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // Near the target the arrow flattens.
    if (length < kFlattenRange) d[1] *= length / kFlattenRange;
    // The car's forward axis hardly matters far away but dominates close to the target. With the
    // target at the car's own position d is zero, and the forward axis alone still gives a
    // direction.
    const float direction[3] = {d[0] + 30.0f * carForward[0], d[1] + 30.0f * carForward[1],
                                d[2] + 30.0f * carForward[2]};
    const float up[3] = {s * viewForward[0] - 2.5f * viewUp[0], s * viewForward[1] - 2.5f * viewUp[1],
                         s * viewForward[2] - 2.5f * viewUp[2]};
    MatrixFromDirectionUp(out, direction, up);
}

void FormatArrowDistance(float metres, char (&text)[32]) {
    // 12.5 becomes 13. Infinity and NaN end as 0 below, since casting them to int is undefined;
    // the clamp keeps large finite values within an int, and the text well within its 32
    // characters.
    const double rounded = std::floor(static_cast<double>(metres) + 0.5);
    // A distance beyond what an int holds is not a place on the map.
    const int value = std::isfinite(rounded) ? static_cast<int>(std::clamp(rounded, -1e9, 1e9)) : 0;
    std::snprintf(text, sizeof text, "%i m", value);
}

void HudWaypointArrow::Reset() {
    HudElement::Reset();
    std::fill_n(target, 3, 0.0f);
    std::fill_n(oldTarget, 3, 0.0f);
    // The distance needs no reset: Draw uses it only while one of these flags leads to a visible
    // text, and Update writes it in the same call that sets hasTarget.
    hasTarget = oldFading = false;
    newFade = oldFade = 0.0f;
}

void HudWaypointArrow::Update(float dt) {
    const HudScreen* screen = owner();
    if (screen == nullptr || source_ == nullptr) return;
    const WaypointArrowFrame& f = source_->Read(view());
    // 1. The fade.
    StepFade(*screen, f.enabled, dt);
    if (hidden && alpha == 0.0f) {
        delete this;
        // The element is gone here, so nothing below may run.
        return;
    }
    // 3. The arrows' fades.
    if (hasTarget) newFade = std::min(newFade + kFadeRate * dt, 1.0f);
    // The fades step before the target is handled, so a jump found below leaves oldFade at exactly
    // 0 until the next Update. PreRender takes that 0 as its cue to work out the old arrow's
    // orientation, so swapping the two steps would lose it.
    if (oldFading) {
        oldFade += kFadeRate * dt;
        if (oldFade > 1.0f) {
            oldFade = 0.0f;
            oldFading = false;
        }
    }
    // 4. The target.
    if (f.hasCandidate) {
        // A first target fades in alone, as there is no old arrow to send away.
        if (!hasTarget) {
            newFade = 0.0f;
            hasTarget = true;
        } else if (SquaredDistance(f.candidate, target) > kJumpSquared) {
            // The old place has to be saved before the copy below overwrites it. A move of 60
            // units along x and 80 along z squares to exactly 10000 and still counts as the same
            // target, which the arrow follows without a new fade.
            std::copy_n(target, 3, oldTarget);
            oldFading = true;
            oldFade = 0.0f;
            newFade = 0.0f;
        }
        std::copy_n(f.candidate, 3, target);
    } else if (hasTarget) {
        // Without a candidate the current arrow becomes the old one and fades out; newFade is set
        // back when the next target arrives.
        std::copy_n(target, 3, oldTarget);
        oldFading = true;
        oldFade = 0.0f;
        hasTarget = false;
    }
    // 5. The distance.
    if (hasTarget) {
        // Game units become metres by the factor 0.1: an offset of 30 and 40 units is 5 m. After
        // the target is lost the last distance stays, so the fading text keeps its number.
        const float t[3] = {target[0] * 0.1f, target[1] * 0.1f, target[2] * 0.1f};
        const float c[3] = {f.carPosition[0] * 0.1f, f.carPosition[1] * 0.1f, f.carPosition[2] * 0.1f};
        distance = std::sqrt(SquaredDistance(t, c));
    }
}

void HudWaypointArrow::PreRender() {
    const RenderView* v = view();
    if (v == nullptr || source_ == nullptr || (!hasTarget && !oldFading)) return;
    const WaypointArrowFrame& f = source_->Read(v);
    if (!f.enabled || f.scene == nullptr || f.model < 0) return;
    float viewForward[3];
    float viewUp[3];
    ViewAxis(*v, 2, viewForward);
    ViewAxis(*v, 1, viewUp);
    // With a near plane of 2 the arrow rests 2.857 units ahead. A new arrow comes in from 3.457,
    // and an old one leaves towards 2.257, which is still beyond the near plane.
    const float base = f.nearPlane * 1.4285715f;
    std::array<HudSceneModel, 2> models{};
    size_t count = 0;
    if (hasTarget) {
        HudSceneModel& m = models[count++];
        const float s = base + (1.0f - newFade) * kSlide;
        m.model = f.model;
        PointAhead(*v, s, m.position);
        ArrowOrientation(target, f.carPosition, f.carForward, viewForward, viewUp, s, m.orientation);
        m.scale = kArrowScale;
        m.alpha = alpha * newFade;
    }
    if (oldFading) {
        HudSceneModel& m = models[count++];
        const float s = base - oldFade * kSlide;
        // The old arrow keeps the way it pointed when it began to fade.
        if (oldFade == 0.0f)
            ArrowOrientation(oldTarget, f.carPosition, f.carForward, viewForward, viewUp, s,
                             oldArrowOrientation);
        m.model = f.model;
        PointAhead(*v, s, m.position);
        std::copy_n(oldArrowOrientation, 9, m.orientation);
        m.scale = kArrowScale;
        m.alpha = (1.0f - oldFade) * alpha;
    }
    // The early return guarantees at least one arrow, and the span covers only the entries filled
    // above.
    f.scene->DrawSceneModels(f.raceView, f.nearPlane, std::span<const HudSceneModel>(models.data(), count));
}

void HudWaypointArrow::Draw() {
    float a = 0.0f;
    if (hasTarget) {
        // The text starts at half strength instead of zero, because a new target's number replaces
        // the old one at once: at alpha 1 it goes from 0.5 to 1 as newFade runs from 0 to 1.
        a = (newFade + 1.0f) * alpha * 0.5f;
    } else if (oldFading) {
        a = (1.0f - oldFade) * alpha;
    }
    if (!(a > 0.0f)) return;
    char text[32];
    FormatArrowDistance(distance, text);
    // The strength becomes the colour's top byte, rounded to the nearest: 0.5 gives 128.
    // kTextColour has a zero top byte, so the two combine without overlap.
    const auto alphaByte = static_cast<uint32_t>(std::clamp(std::floor(a * 255.0f + 0.5f), 0.0f, 255.0f));
    DrawVecTextShadowed(HudFontOf(HudFontId::VecFontBold), text, (left + right) * 0.5f, (top + bottom) * 0.5f,
                        20.0f, (alphaByte << 24) | kTextColour, kVecTextCentre | kVecTextMiddle, false);
}

}  // namespace bm
