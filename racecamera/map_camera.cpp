/*
 * Moves a camera that looks straight down over the level and finds the road under its aim point.
 * Input changes position, centre and glide; the clamp step must follow it, as it sets the
 * projection, advances a glide and derives the final x and z from the centre. Sideways movement is
 * therefore carried by the centre, while the height lives in the view itself. In navigation mode
 * the centre may lie away from the camera near the map's edge, and picking aims its ray at that
 * centre.
 */
#include "racecamera/map_camera.h"

#include <algorithm>
#include <cmath>

#include "camera/render_view.h"
#include "physics/level_queries.h"
#include "platform/vec3.h"
#include "roads/hermite.h"
#include "roads/road_net.h"

namespace bm {

namespace {

constexpr float kFarPlane = 16384.0f;
constexpr float kCell = 512.0f;
constexpr float kRampRate = 3.0f;
constexpr float kGlideTime = 3.0f;
constexpr float kMapVertical = 1.5f;

// One unit less than the far plane above the lowest terrain, so that ground at Hmin stays just
// inside it.
float HighestHeight(const MapLimits& l) {
    return l.Hmin + kFarPlane - 1.0f;
}

// Ten cells give 4096. Two cells give 0, which pins the centre to the middle.
float HalfExtent(int32_t cells) {
    return static_cast<float>(cells - 2) * kCell;
}

// Held inside -limit ... limit, the lower bound first.
float HoldInside(float v, float limit) {
    // With a negative limit the second test wins and the result is the limit itself, whatever v
    // was. This happens when the view is wider than the map.
    if (v + limit < 0.0f) v = -limit;
    if (v - limit >= 0.0f) v = limit;
    return v;
}

float Ramp(float value, bool negative, bool positive, float step) {
    if (negative) return std::max(std::min(value, 0.0f) - step, -1.0f);
    if (positive) return std::min(std::max(value, 0.0f) + step, 1.0f);
    return 0.0f;
}

// The point of the ray at a height.
Vec3 AtHeight(const Vec3& origin, const Vec3& direction, float y) {
    // Needs a direction that is not level; PickMapLocation turns away a ray that does not point
    // down.
    return origin + direction * ((y - origin.y) / direction.y);
}

Vec3 Point(const HermiteSegment& curve, float t) {
    float p[3];
    HermitePoint(curve, t, p);
    return {p[0], p[1], p[2]};
}

}  // namespace

void ResetMapCamera(MapCameraState& s, RenderView& map, const float carPosition[3], const MapLimits& limits,
                    MapCameraHost& host) {
    // 1.
    const float rows[9] = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, -1.0f, 0.0f, 1.0f, 0.0f};
    // The columns are the view's axes: right is +x, up is +z and forward is -y.
    std::copy_n(rows, 9, map.orientation);
    const float top = HighestHeight(limits);
    map.position[0] = carPosition[0];
    map.position[1] = std::min(std::max(top, map.projectionDistance + limits.Hmax + 1.0f), top);
    map.position[2] = carPosition[2];
    std::copy_n(map.position, 3, map.previousPosition);
    std::copy_n(map.position, 3, map.alternatePosition);
    // 2.
    s.Centre[0] = carPosition[0];
    s.Centre[1] = carPosition[2];
    // A glide left over from an earlier use of the map would otherwise pull the view off the car.
    s.GlideTime = 0.0f;
    s.GlideSlot = 0;
    // 2. and 3.
    host.ResetMapScreen();
}

bool PickMapLocation(const RoadNet& roads, const float origin[3], const float centre[2], float hmin,
                     SelectedMapLocation& picked) {
    const Vec3 o{origin[0], origin[1], origin[2]};
    const Vec3 aim = Vec3{centre[0], hmin, centre[1]} - o;
    const float length = std::sqrt(aim.x * aim.x + aim.y * aim.y + aim.z * aim.z);
    if (!(length > 0.0f) || !(aim.y < 0.0f)) return false;
    const Vec3 d = aim * (1.0f / length);
    // The pick radius grows with height, so the target keeps a usable size on screen: 5000 units
    // up it is 200 units.
    const float r = (origin[1] - hmin) * 0.02f + 100.0f;
    int32_t best = -1;
    // Scores are squared distances, so the radius is squared too. Starting from it rejects roads
    // farther away, and the strict comparison below keeps the earlier segment on a tie.
    float bestScore = r * r;
    float bestT = 0.0f;
    Vec3 bestPoint;
    const std::span<const RoadSegment> segments = roads.segments();
    for (size_t i = 0; i < segments.size(); ++i) {
        const RoadSegment& seg = segments[i];
        if (seg.kind != 0 || seg.level < 0) continue;
        // The box grows by the pick radius, because the ray may pass beside a road and still pick
        // it.
        const Vec3 lo{seg.bounds[0] - r, seg.bounds[1] - r, seg.bounds[2] - r};
        const Vec3 hi{seg.bounds[3] + r, seg.bounds[4] + r, seg.bounds[5] + r};
        float entry = 0.0f;
        if (!SegmentIntersectsBox(o, d, lo, hi, entry)) continue;
        float a = 0.0f, b = 1.0f;
        // Ten halvings narrow the curve parameter to 1/1024. If the ray's point lies ahead of the
        // curve point along the tangent, the nearest point is further on and the lower end moves
        // up.
        for (int k = 0; k < 10; ++k) {
            const float t = 0.5f * (a + b);
            const Vec3 c = Point(seg.curve, t);
            float tangent[3];
            HermiteTangent(seg.curve, t, tangent);
            // Taking the ray at the curve point's own height makes the distance a horizontal one.
            const Vec3 p = AtHeight(o, d, c.y);
            const Vec3 off = p - c;
            if (off.x * tangent[0] + off.y * tangent[1] + off.z * tangent[2] >= 0.0f) {
                a = t;
            } else {
                b = t;
            }
        }
        const Vec3 c = Point(seg.curve, a);
        const Vec3 off = AtHeight(o, d, c.y) - c;
        const float score = LengthSquared(off);
        if (score < bestScore) {
            bestScore = score;
            best = static_cast<int32_t>(i);
            bestT = a;
            bestPoint = c;
        }
    }
    if (best < 0) return false;
    picked.Segment = best;
    picked.T = bestT;
    picked.Point[0] = bestPoint.x;
    picked.Point[1] = bestPoint.y;
    picked.Point[2] = bestPoint.z;
    picked.Flash = 1.0f;
    return true;
}

bool UpdateMapCamera(MapCameraState& s, RenderView& map, std::span<const MapSlotInput> slots,
                     float followedHeight, int32_t followedCar, float frameTime, const RoadNet* roads,
                     const MapLimits& limits, MapCameraHost& host) {
    // 1.
    const float h = map.position[1] - followedHeight;
    int32_t zoom = 0;
    uint32_t held = 0;
    // 2.
    for (const MapSlotInput& in : slots) {
        // Leaves at once: later slots are not read and the camera does not move, but changes
        // already made by earlier slots stay.
        if (in.SkipPressed || (in.Pressed & kMapKeyBack) != 0) {
            host.PlayConfirmSound();
            if (!host.BackLeavesRace()) {
                host.OpenEngineMenu(in.Port);
            } else {
                host.LeaveRaceFromMenu();
            }
            return false;
        }
        // Steering by hand ends a glide. The centre key is tested later, so pressing both in one
        // frame starts the glide.
        if ((in.Pressed & (kMapKeyUp | kMapKeyDown | kMapKeyLeft | kMapKeyRight)) != 0) {
            s.GlideTime = 0.0f;
            s.GlideSlot = in.Slot;
        }
        if ((in.Held & kMapKeyZoomIn) != 0) --zoom;
        if ((in.Held & kMapKeyZoomOut) != 0) ++zoom;
        held |= in.Held;
        if ((in.Pressed & kMapKeyCentre) != 0) {
            s.GlideTime = kGlideTime;
            s.GlideSlot = in.Slot;
        }
        if ((in.Pressed & kMapKeyPick) != 0 && s.NavigationMode && roads != nullptr) {
            SelectedMapLocation picked;
            if (PickMapLocation(*roads, map.position, s.Centre, limits.Hmin, picked)) {
                // Picking within 100 units of the selected point clears the selection instead of
                // replacing it. The target is updated after either change, once the state is
                // final.
                if (s.Selected.Segment >= 0 && DistanceSquared(picked.Point, s.Selected.Point) < 10000.0f) {
                    s.Selected = SelectedMapLocation{};
                } else {
                    s.Selected = picked;
                }
                host.UpdateNaviTarget(followedCar);
            }
        }
        if ((in.Pressed & kMapKeyLegend) != 0) host.ToggleLegend();
        if ((in.Pressed & kMapKeyInfo) != 0) host.ToggleInfo();
    }
    // 3.
    const bool up = (held & kMapKeyUp) != 0 && (held & kMapKeyDown) == 0;
    const bool down = (held & kMapKeyDown) != 0 && (held & kMapKeyUp) == 0;
    const bool left = (held & kMapKeyLeft) != 0 && (held & kMapKeyRight) == 0;
    const bool right = (held & kMapKeyRight) != 0 && (held & kMapKeyLeft) == 0;
    // 4.
    const float step = frameTime * kRampRate;
    s.KeyRamp[0] = Ramp(s.KeyRamp[0], left, right, step);
    s.KeyRamp[1] = Ramp(s.KeyRamp[1], down, up, step);
    // 5.
    const float x = s.KeyRamp[0];
    const float z = s.KeyRamp[1];
    // Two players zooming the same way are no faster than one.
    const float y = std::clamp(static_cast<float>(zoom), -1.0f, 1.0f);
    // 6.
    float relative[2] = {};
    // Keeps the offset between centre and camera while panning. Outside navigation mode it is 0
    // and the centre follows the camera exactly.
    if (s.NavigationMode) {
        relative[0] = s.Centre[0] - map.position[0];
        relative[1] = s.Centre[1] - map.position[2];
    }
    // 7. The view's right axis is its first column, its up axis the second.
    const float* o = map.orientation;
    map.position[0] += (o[0] * x + o[1] * z) * frameTime * h;
    map.position[2] += (o[6] * x + o[7] * z) * frameTime * h;
    // For the orientation set on reset this element is -1, so zooming out raises the camera.
    map.position[1] -= o[5] * y * frameTime * h;
    // 8.
    s.Centre[0] = map.position[0] + relative[0];
    s.Centre[1] = map.position[2] + relative[1];
    return true;
}

void ClampMapCamera(MapCameraState& s, RenderView& map, const MapLimits& limits, const float* glideCarXZ,
                    float frameTime, float startProj) {
    // 1.
    map.position[1] = std::max(map.position[1], map.projectionDistance + limits.Hmax + 1.0f);
    map.position[1] = std::min(map.position[1], HighestHeight(limits));
    // 2.
    map.projectionDistance = startProj;
    map.fieldWidth = 2.0f;
    map.verticalExtent = kMapVertical;
    map.horizontalExtent =
        map.viewportHeight > 0.0f ? kMapVertical * map.viewportWidth / map.viewportHeight : 2.0f;
    map.pixelScaleX = map.horizontalExtent > 0.0f ? map.viewportWidth / map.horizontalExtent : 0.0f;
    map.pixelScaleY = map.viewportHeight / kMapVertical;
    // 3.
    const float lx = HalfExtent(limits.CellsX);
    const float lz = HalfExtent(limits.CellsZ);
    s.Centre[0] = HoldInside(s.Centre[0], lx);
    s.Centre[1] = HoldInside(s.Centre[1], lz);
    // 4.
    if (s.GlideTime > 0.0f) {
        s.GlideTime = std::max(s.GlideTime - frameTime, 0.0f);
        if (glideCarXZ == nullptr) {
            s.GlideTime = 0.0f;
            s.GlideSlot = 0;
        } else {
            // The target gets the same limits as the centre, so a car beyond them still lets the
            // glide arrive.
            const float tx = HoldInside(glideCarXZ[0], lx);
            const float tz = HoldInside(glideCarXZ[1], lz);
            const float dx = s.Centre[0] - tx;
            const float dz = s.Centre[1] - tz;
            const float d = std::sqrt(dx * dx + dz * dz);
            // One percent of the distance is left after a second, whatever the frame rate: from
            // 1000 units, a 0.1 s frame leaves about 631.
            const float left = std::pow(0.01f, frameTime) * d;
            // Within 0.1 unit the glide snaps to its target. The second test also keeps a zero
            // distance out of the division below.
            if (left <= 0.1f || !(d > 0.0f)) {
                s.GlideTime = 0.0f;
                s.GlideSlot = 0;
                s.Centre[0] = tx;
                s.Centre[1] = tz;
            } else {
                s.Centre[0] = tx + dx / d * left;
                s.Centre[1] = tz + dz / d * left;
            }
        }
    }
    // 5.
    const float a = (map.position[1] - limits.Hmin) / map.projectionDistance * 0.5f;
    const float halfWidth = a * map.horizontalExtent;
    const float halfDepth = a * kMapVertical;
    map.position[0] = HoldInside(s.Centre[0], lx - halfWidth);
    map.position[2] = HoldInside(s.Centre[1], lz - halfDepth);
    std::copy_n(map.position, 3, map.previousPosition);
    // 6.
    if (!s.NavigationMode) {
        s.Centre[0] = map.position[0];
        s.Centre[1] = map.position[2];
    }
}

}  // namespace bm
