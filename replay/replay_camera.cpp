/*
 * Places the race view for each replay frame. UpdateCamera either runs the orbit camera or
 * dispatches on the mode, and every path writes into the one RenderView passed in. The director
 * carries angles, rates, zoom, anchor and last mode from frame to frame; the orbit camera also
 * reads its previous eye point back from the view, so the view must survive between frames. A
 * change of mode, a jump of the replay or a new trackside anchor counts as a cut, which makes the
 * trackside camera snap to the car instead of swinging over to it.
 */
#include "replay/replay_camera.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>

#include "camera/render_view.h"
#include "physics/level_queries.h"
#include "platform/math3d.h"
#include "platform/random.h"
#include "platform/vec3.h"
#include "racecamera/stunt_path.h"
#include "racecamera/stunt_sequence.h"
#include "racecamera/stunt_view.h"
#include "replay/replay_blend.h"
#include "replay/replay_records.h"
#include "roads/track_position.h"
#include "roads/track_roads.h"

namespace bm {
namespace {

constexpr float kCameraPi = std::numbers::pi_v<float>;
constexpr float kCameraTwoPi = 2.0f * kCameraPi;
// Game units to physics units and back.
constexpr float kCameraToPhysics = 0.1f;
constexpr float kOrbitNearest = 50.0f;
constexpr float kOrbitFarthest = 1000.0f;
// Just short of a quarter turn (1.5708): the view keeps a small horizontal part, from which the
// next frame can recover the heading.
constexpr float kOrbitTopPitch = 1.5698f;
// One turn per 1000 mouse counts.
constexpr float kOrbitTurnPerCount = 0.00628319f;

void Cut(RenderView& view) {
    view.cut = true;
    CameraCutFlag = true;
}

// The distance from the camera to the target is passed on as a direction without being normalized.
void LookAt(RenderView& view, const Vec3& from, const Vec3& at) {
    StoreVec3(from, view.position);
    const Vec3 d = at - from;
    MatrixFromDirection(view.orientation, d.x, d.y, d.z);
}

// The car's distance along the track minus the segment's, brought into
// -L/2 ... L/2 on a closed track.
float Behind(const TrackRoads& track, float carDistance, int32_t segment) {
    float d = carDistance - track.segments[static_cast<size_t>(segment)].distance;
    if (track.closed) {
        const float half = track.RoadLength * 0.5f;
        // Takes the shorter way round. On a closed track of length 10000, a car at 100 and a
        // segment at 9900 give -9800, which becomes 200: the car is 200 past the segment.
        if (d > half) {
            d -= track.RoadLength;
        } else if (d < -half) {
            d += track.RoadLength;
        }
    }
    return d;
}

// A new anchor for a car out of the trackside camera's range: just past the
// next change of curve section ahead of the car, at most 1300 units ahead
// (900 behind when the car goes backwards). The walk visits each segment at
// most once, so a closed track shorter than the limits ends it too.
int32_t NextAnchor(const TrackRoads& track, int32_t anchor, float carDistance) {
    const int32_t count = track.count;
    int32_t s = anchor;
    float d = Behind(track, carDistance, s);
    const bool ahead = d > 0.0f;
    // Positive d means that the car has passed the segment, so walking forward lowers d and the
    // limit ahead is negative.
    float limit = ahead ? -1300.0f : 900.0f;
    for (int32_t steps = 0; steps < count; ++steps) {
        const int32_t before = s;
        if (ahead) {
            if (s + 1 >= count) {
                // An open track ends the walk at its last segment, and that segment becomes the
                // anchor.
                if (!track.closed) break;
                s = 0;
            } else {
                ++s;
            }
        } else {
            if (s <= 0) {
                if (!track.closed) break;
                s = count - 1;
            } else {
                --s;
            }
        }
        d = Behind(track, carDistance, s);
        const bool apexChanged = track.segments[static_cast<size_t>(s)].bigApex !=
                                 track.segments[static_cast<size_t>(before)].bigApex;
        if (ahead) {
            // A section change at d = -400 sets the limit to -500, so the walk goes on for about
            // 100 units more. Another change before that point moves the limit again.
            if (d < 0.0f && apexChanged) limit = d - 100.0f;
            if (d <= limit) break;
        } else {
            if (d > 0.0f && apexChanged) limit = d + 100.0f;
            if (d >= limit) break;
        }
    }
    return s;
}

// The smooth turn of one angle towards its error for a step of dt > 0.
void Steer(float e, float dt, float& rate, float& previous) {
    // The change of the error plus the camera's own rate estimates how fast the target itself
    // turns. Needs dt > 0.
    const float a = (e - previous) / dt + rate;
    const float k = std::pow(0.1f, 2.0f * dt);
    // Without the clamp the damping cancels out and the new rate is 5 * e + a. The clamp limits
    // the change to 20 radians per second squared: at dt = 0.04 at most 0.8 per step.
    const float change = std::clamp(5.0f * e - k * rate + a, -20.0f * dt, 20.0f * dt);
    rate = k * rate + change;
    previous = e;
}

// All three axes must turn slower than one radian per second before Trackside lets the zoom move.
bool Settled(const ReplayDirector& d) {
    return std::all_of(std::begin(d.Rates), std::end(d.Rates), [](float r) { return r > -1.0f && r < 1.0f; });
}

void Trackside(ReplayDirector& dir, int32_t& mode, const ReplayCameraInputs& in, bool cut) {
    RenderView& view = *in.View;
    const TrackRoads& track = *in.Track;
    const float carDistance = in.Car.Track != nullptr ? in.Car.Track->distance : 0.0f;
    const Vec3 car = LoadVec3(in.Car.Position);
    // Both indices are used on the segment array below, so they are brought into the present
    // track's range first. The caller guarantees at least one segment.
    dir.AnchorSegment = std::clamp(dir.AnchorSegment, 0, track.count - 1);
    const int32_t entry = std::clamp(dir.EntrySegment, 0, track.count - 1);
    bool skipRange = false;
    // While a rewind plays on a closed track, the entry segment takes over as soon as the car is
    // in its range. The window is the one tested below, so that test is skipped and no automatic
    // mode is picked.
    if (in.RewindPlayback && track.closed && dir.AnchorSegment != entry) {
        const float d = Behind(track, carDistance, entry);
        if (d > -1400.0f && d < 1000.0f) {
            dir.AnchorSegment = entry;
            cut = true;
            skipRange = true;
        }
    }
    if (!skipRange) {
        const float d = Behind(track, carDistance, dir.AnchorSegment);
        // The car may be up to 1400 units short of the anchor or 1000 past it. The mode is picked
        // before the placement, which depends on it.
        if (d > 1000.0f || d < -1400.0f) {
            if (!in.ModeChosen) mode = PickAutoCameraMode(dir);
            cut = true;
            dir.AnchorSegment = NextAnchor(track, dir.AnchorSegment, carDistance);
        }
    }
    // The placement beside the anchor segment.
    const int32_t s = dir.AnchorSegment;
    const TrackSegment& seg = track.segments[static_cast<size_t>(s)];
    float lateral = 0.0f;
    float height = 0.0f;
    if (mode == kReplayCameraLowTrackside) {
        height = 10.0f;
        // The segment index spreads the low cameras over three places: segment 6 uses the middle,
        // 7 the right edge and 8 the left. An edge value of 800 means 80 units, and the right
        // camera then stands at 70.
        if (s % 3 == 1) {
            lateral = static_cast<float>(seg.rightEdge) * 0.1f - 10.0f;
        } else if (s % 3 == 2) {
            lateral = static_cast<float>(seg.leftEdge) * 0.1f + 10.0f;
        }
    } else {
        height = 18.0f;
        lateral = seg.idealOffset >= 0.0f ? -50.0f : 50.0f;
    }
    // The camera ends up on the side whose sign is opposite to the turn radius: radius 300 turns a
    // lateral of 50 into -50. A radius of 0 leaves the side as chosen.
    if ((seg.turnRadius > 0.0f && lateral > 0.0f) || (seg.turnRadius < 0.0f && lateral < 0.0f))
        lateral = -lateral;
    const Vec3 up = MatrixColumn(seg.orientation, 1);
    Vec3 camera = LoadVec3(seg.position) + MatrixColumn(seg.orientation, 0) * lateral + up * height;
    // Raises the camera by one percent of its distance to the car, so 8 units for a car 800 away.
    if (mode != kReplayCameraLowTrackside && seg.roadFlag == 0) camera += up * (0.01f * Length(car - camera));
    StoreVec3(camera, view.position);
    if (cut) Cut(view);

    // The aim: the angles move on by their rates, then turn towards the car.
    const float dt = in.PreviousFrameTime;
    float& yaw = dir.Angles[0];
    float& pitch = dir.Angles[1];
    float& roll = dir.Angles[2];
    // The rates found in the previous frame are applied first; the ones computed below take effect
    // in the next frame.
    pitch += dt * dir.Rates[1];
    roll += dt * dir.Rates[2];
    yaw = WrapTurn(yaw + dt * dir.Rates[0]);
    const Vec3 t = car - camera;
    const float length = Length(t);
    const float targetPitch = length > 0.0f ? std::asin(std::clamp(t.y / length, -1.0f, 1.0f)) : 0.0f;
    float targetYaw = HeadingOf(t.x, t.z);
    // After a cut the camera already points at the car with no rate and no old error, so Steer
    // starts from rest instead of reacting to the jump.
    if (cut) {
        yaw = targetYaw;
        pitch = targetPitch;
        roll = 0.0f;
        std::fill(std::begin(dir.Rates), std::end(dir.Rates), 0.0f);
        std::fill(std::begin(dir.PreviousErrors), std::end(dir.PreviousErrors), 0.0f);
        dir.Zoom = dir.ZoomTarget = 1.0f;
    }
    // Keeps the error within half a turn. With yaw 6.2 and a target of 0.1, the target becomes
    // 6.383 and the camera turns 0.183 forward rather than almost a full turn back.
    if (targetYaw - yaw > kCameraPi) {
        targetYaw -= kCameraTwoPi;
    } else if (targetYaw - yaw < -kCameraPi) {
        targetYaw += kCameraTwoPi;
    }
    // A frame that took no time (a frozen frame) gives no rate: the step
    // would divide by it.
    if (dt > 0.0f) {
        Steer(targetYaw - yaw, dt, dir.Rates[0], dir.PreviousErrors[0]);
        Steer(targetPitch - pitch, dt, dir.Rates[1], dir.PreviousErrors[1]);
        // The roll's target is level, so its error is simply the negative roll.
        Steer(-roll, dt, dir.Rates[2], dir.PreviousErrors[2]);
    }
    // The pitch is negated for the matrix, which makes the look axis rise by sin(pitch). The axes
    // are stored as columns; with all angles 0 they form the identity.
    const float sa = std::sin(-pitch);
    const float ca = std::cos(-pitch);
    const float sy = std::sin(yaw);
    const float cy = std::cos(yaw);
    const float sr = std::sin(roll);
    const float cr = std::cos(roll);
    const Vec3 side{cr * cy - sr * sy * sa, -sr * ca, -sy * cr - sr * sa * cy};
    const Vec3 upAxis{sy * sa * cr + sr * cy, cr * ca, sa * cr * cy - sr * sy};
    const Vec3 look{sy * ca, -sa, cy * ca};
    const float rows[9] = {side.x, upAxis.x, look.x, side.y, upAxis.y, look.y, side.z, upAxis.z, look.z};
    std::copy(std::begin(rows), std::end(rows), view.orientation);

    // The zoom follows the car's distance once the turn has settled.
    const float wanted = length / in.Car.Radius * 0.5f;
    if (cut) dir.Zoom = dir.ZoomTarget = std::clamp(wanted, 1.0f, 5.0f);
    if (Settled(dir)) {
        // A dead band keeps the zoom from following every small change. With wanted = 3 the band
        // is 1.2 to 4.2: a zoom of 4.5 gets the target 1.8, and a zoom of 1.1 gets 3.6.
        const auto outside = [&](float z) { return z < 0.4f * wanted || z > 1.4f * wanted; };
        if (outside(dir.Zoom) || outside(dir.ZoomTarget))
            dir.ZoomTarget = std::clamp(wanted <= dir.Zoom ? 0.6f * wanted : 1.2f * wanted, 1.0f, 5.0f);
        // The zoom changes by at most a factor of 4 per second, and min and max stop it exactly on
        // the target. A dt of 0 gives a factor of 1.
        const float step = std::pow(2.0f, 2.0f * dt);
        if (dir.ZoomTarget > dir.Zoom) {
            dir.Zoom = std::min(dir.Zoom * step, dir.ZoomTarget);
        } else if (dir.ZoomTarget < dir.Zoom) {
            dir.Zoom = std::max(dir.Zoom / step, dir.ZoomTarget);
        }
    } else {
        // While the camera turns fast the zoom holds still, and an unfinished zoom move is
        // dropped.
        dir.ZoomTarget = dir.Zoom;
    }
    view.projectionDistance = dir.Zoom;
    view.fieldWidth = 2.0f;
}

void RoadCamera(const ReplayCameraInputs& in, bool ahead) {
    RenderView& view = *in.View;
    view.projectionDistance = 1.1f;
    view.fieldWidth = 2.0f;
    // Without a track position the camera stays where it was; the lens values above are still set.
    if (in.Car.Track == nullptr) return;
    const TrackPosition& tp = *in.Car.Track;
    const Vec3 road = LoadVec3(tp.roadPoint);
    const Vec3 side = MatrixColumn(tp.roadFrame, 0);
    const Vec3 up = MatrixColumn(tp.roadFrame, 1);
    const Vec3 forward = MatrixColumn(tp.roadFrame, 2);
    Vec3 camera;
    if (ahead) {
        camera = road + side * (tp.lateral * 0.5f) + up * 15.0f + forward * 50.0f;
    } else {
        // Radius 3 gives 60 units by either rule, so the distance does not jump there. Radius 5
        // gives -100, and a trailer of radius 7 extends that to -240.
        float back = in.Car.Radius <= 3.0f ? -60.0f : -20.0f * in.Car.Radius;
        if (in.Car.HasTrailer) back -= 20.0f * in.Car.TrailerRadius;
        camera = road + side * tp.lateral + up * 30.0f + forward * back;
    }
    LookAt(view, camera, LoadVec3(in.Car.Position));
}

void Circling(ReplayDirector& dir, const ReplayCameraInputs& in) {
    RenderView& view = *in.View;
    // Half a radian per second at normal speed, so a round takes about 12.6 seconds. The play
    // speed scales it, and a speed of 0 stops the circling.
    dir.CircleAngle = WrapTurn(dir.CircleAngle + 0.5f * in.PlaySpeed * in.FrameTime);
    const float a = dir.CircleAngle;
    const float r = 1.15f * in.Car.Radius;
    // A car of radius 5 gives r = 5.75, a circle of 57.5 units and a height of 28.75. The circle
    // is never smaller than 40.
    float rho = r > 4.0f ? 10.0f * r : 40.0f;
    const float h = 0.5f * rho;
    if (in.Car.HasTrailer) {
        const float f = std::sin(a) * in.Car.TrailerRotation[6] + std::cos(a) * in.Car.TrailerRotation[8];
        // The fourth power confines the widening to a narrow part of the circle: f = -1 gives 1,
        // but f = -0.5 only 0.0625. Both trailer rules below meet at radius 6 with 60 units.
        const float e = f < 0.0f ? f * f * f * f : 0.0f;
        rho += in.Car.TrailerRadius > 6.0f ? 10.0f * e * in.Car.TrailerRadius : 60.0f * e;
    }
    const Vec3 camera = LoadVec3(in.Car.Position) + Vec3{rho * std::sin(a), h, rho * std::cos(a)};
    StoreVec3(camera, view.position);
    // This is the vector from the camera to the car divided by rho. The height was fixed before
    // the trailer widened the circle, so the view gets flatter there.
    MatrixFromDirection(view.orientation, -std::sin(a), -h / rho, -std::cos(a));
}

float StuntPath(const ReplayCameraInputs& in) {
    // Both the path and its sequence are needed; otherwise the view is untouched and time runs at
    // normal scale. UpdateCamera has already set the sequence's time.
    if (in.StuntPath == nullptr || in.Stunt == nullptr) return 1.0f;
    StuntCameraKey key;
    EvaluateStuntCameraPath(*in.StuntPath, in.Stunt->Time, key);
    float position[3];
    float orientation[4];
    ComposeStuntCameraView(key, in.Cars, position, orientation);
    return ApplyStuntCameraView(*in.View, position, orientation, key);
}

}  // namespace

float HeadingOf(float x, float z) {
    const float horizontal = std::sqrt(x * x + z * z);
    // Written as a negated test so that a NaN also ends here.
    if (!(horizontal > 0.0f)) return kCameraPi;
    const float heading = std::acos(std::clamp(z / horizontal, -1.0f, 1.0f));
    // acos covers only half a turn, so directions with negative x are mirrored: (1, 0) gives pi /
    // 2 and (-1, 0) gives 3 pi / 2.
    return x < 0.0f ? kCameraTwoPi - heading : heading;
}

int32_t PickAutoCameraMode(ReplayDirector& director) {
    ReplayAutoCamera* table = director.AutoTable;
    // Insertion sort by counter, lowest first. Equal counters keep their order.
    for (int i = 1; i < 4; ++i) {
        const ReplayAutoCamera entry = table[i];
        int j = i;
        while (j > 0 && table[j - 1].Counter > entry.Counter) {
            table[j] = table[j - 1];
            --j;
        }
        table[j] = entry;
    }
    const auto r = static_cast<int32_t>(SimpleRandom() % 5u);
    const int32_t first = table[0].Counter;
    for (int i = 1; i < 4; ++i)
        table[i].Counter -= first;
    // The mode with the lowest counter is taken and pushed back by 2 to 6, while the others move
    // nearer. Counters 1, 2, 3, 4 with r = 0 become 3, 1, 2, 3, so the second entry is next.
    table[0].Counter += r + 2;
    return table[0].Mode;
}

void UpdateOrbitCamera(ReplayDirector& dir, const ReplayCameraInputs& in, bool cut) {
    RenderView& view = *in.View;
    Vec3 eye = LoadVec3(view.position);
    Vec3 anchor = LoadVec3(dir.OrbitAnchor);
    const float d0 = Length(eye - anchor);
    // Eye and anchor move by the same vector, so the camera keeps its angle and distance while the
    // car drives.
    if (dir.FollowMode == 2) {
        eye += LoadVec3(in.Car.Position) - anchor;
        anchor = LoadVec3(in.Car.Position);
    }
    if (!in.DebugKeys && eye.y < anchor.y) eye.y = anchor.y;
    const Vec3 v = eye - anchor;
    const float vl = Length(v);
    float heading = kCameraPi;
    float pitch = kOrbitTopPitch;
    // With the eye on the anchor there is no direction to recover, and the view from above set
    // before this test is used.
    if (vl > 1e-6f) {
        heading = HeadingOf(v.x, v.z);
        pitch = std::asin(std::clamp(v.y / vl, -1.0f, 1.0f));
    }
    float current = d0;
    float d = d0;
    if (dir.OrbitDistance > 0.0f) {
        d = dir.OrbitDistance;
    } else {
        // No distance has been asked for yet: a current of 0 switches the easing below off, and
        // the camera takes its place at once.
        current = 0.0f;
    }
    d = std::clamp(d, kOrbitNearest, kOrbitFarthest);
    bool zoomed = false;
    const uint32_t held = in.Mouse.buttons & 0x0Fu;
    if (held == 0) {
        heading -= in.Mouse.x * kOrbitTurnPerCount;
        pitch -= in.Mouse.y * kOrbitTurnPerCount;
        pitch = std::clamp(pitch, in.DebugKeys ? -kOrbitTopPitch : 0.0f, kOrbitTopPitch);
        eye = anchor + d * Vec3{std::sin(heading) * std::cos(pitch), std::sin(pitch),
                                std::cos(heading) * std::cos(pitch)};
    } else if (held == 1u) {
        const float before = d;
        // The step grows with the distance: 40 counts change it by a tenth, from 200 to 220. This
        // needs the first button alone; with other buttons held the mouse neither turns nor zooms.
        d = std::clamp(d + in.Mouse.y * d * 0.0025f, kOrbitNearest, kOrbitFarthest);
        if (std::fabs(d - before) > 1.1920929e-7f) zoomed = true;
    }
    if (in.Mouse.wheel != 0.0f) {
        zoomed = true;
        // The two factors undo each other: 300 goes in to 250 and back out to 300.
        d = in.Mouse.wheel > 0.0f ? std::max(d * 0.833333f, kOrbitNearest)
                                  : std::min(d * 1.2f, kOrbitFarthest);
    }
    Vec3 look = anchor - eye;
    if (!in.DebugKeys && look.y > 0.0f) look.y = 0.0f;
    MatrixFromDirection(view.orientation, look.x, look.y, look.z);
    const Vec3 forward = MatrixColumn(view.orientation, 2);
    // The free distance behind the anchor, in physics units.
    float free = d * kCameraToPhysics;
    if (in.Level != nullptr) {
        Vec3 start = anchor * kCameraToPhysics;
        float lift = 10.0f;
        // The sphere sweep starts from the anchor, raised by lift if the upward probe reports a
        // hit.
        if (SweepProbeAgainstLevel(*in.Level, start, {0.0f, 1.0f, 0.0f}, lift)) start.y += lift;
        SweepSphereAgainstLevel(*in.Level, start, 0.3f, -forward, free);
    }
    // Obstacles may push the camera in to 20 units, nearer than the 50 the viewer can ask for.
    const float c = std::max(free, 2.0f) * 10.0f;
    float n = 0.0f;
    if (current != 0.0f && !zoomed) {
        // Eases towards c independently of the frame rate: a tenth of the gap is left after a
        // quarter of a second.
        n = c + (current - c) * std::pow(0.0001f, in.FrameTime);
    } else {
        n = std::min(c, d);
    }
    StoreVec3(anchor - forward * n, view.position);
    StoreVec3(anchor, dir.OrbitAnchor);
    // Keeps the wanted distance, not the one an obstacle forced. If 400 is wanted and a wall
    // allows 150, the camera moves back out once the way is clear. After a zoom the distance
    // reached becomes the wanted one.
    dir.OrbitDistance = zoomed ? n : d;
    if (cut) {
        view.projectionDistance = 2.0f;
        Cut(view);
    }
}

float UpdateCamera(ReplayDirector& dir, int32_t& mode, const ReplayCameraInputs& in) {
    if (in.View == nullptr) return 1.0f;
    RenderView& view = *in.View;
    // Must come before the dispatch, since the stunt camera evaluates its path at this time.
    if (in.Stunt != nullptr) in.Stunt->Time = in.PlayPosition - in.Stunt->StartClock;
    view.kind = ViewKind::Plain;
    if (dir.Orbit) {
        UpdateOrbitCamera(dir, in, dir.LastMode != -1 || view.cut);
        // No mode has this value, so the first frame after the orbit camera is a cut.
        dir.LastMode = -1;
        return 1.0f;
    }
    const bool segments = in.Track != nullptr && in.Track->count > 0 &&
                          in.Track->segments.size() >= static_cast<size_t>(in.Track->count);
    // Writes through the reference, so the caller's mode changes too. The cut test below then
    // compares the replaced mode.
    if (!segments && mode >= 1 && mode <= kReplayCameraRoadBehind) mode = kReplayCameraRecorded;
    // A jump of the replay itself (the first frame, a seek) cuts too.
    const bool cut = mode != dir.LastMode || view.cut;
    float timeScale = 1.0f;
    switch (mode) {
        case kReplayCameraRecorded:
            if (in.Recorded != nullptr) {
                std::copy(std::begin(in.Recorded->Position), std::end(in.Recorded->Position), view.position);
                std::copy(std::begin(in.Recorded->Rotation), std::end(in.Recorded->Rotation),
                          view.orientation);
                view.projectionDistance = in.Recorded->Projection;
            }
            view.fieldWidth = 2.0f;
            if (cut) Cut(view);
            break;
        case 1:
        case 2:
        case 3:
        case kReplayCameraLowTrackside:
            // Gets the cut flag instead of being followed by Cut, because it can find further cuts
            // itself when the anchor changes.
            Trackside(dir, mode, in, cut);
            break;
        case kReplayCameraRoadAhead:
        case kReplayCameraRoadBehind:
            RoadCamera(in, mode == kReplayCameraRoadAhead);
            if (cut) Cut(view);
            break;
        case kReplayCameraCircling:
            Circling(dir, in);
            if (cut) Cut(view);
            break;
        case kReplayCameraStuntPath:
            timeScale = StuntPath(in);
            if (cut) Cut(view);
            break;
        default:
            break;
    }
    // Stored after the dispatch, so a mode picked inside Trackside does not count as another
    // change in the next frame.
    dir.LastMode = mode;
    return timeScale;
}

}  // namespace bm
