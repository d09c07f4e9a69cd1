/*
 * Places a car's view for one frame: mirror, idle orbit, bumper, hood, rear, cockpit, chase or
 * stunt camera. The update first settles which mode applies, starting from the player's setting
 * and letting water, wrecks, drones, the race's end and stunts override it in turn. One placement
 * routine then writes position, orientation and base projection, and speed zoom and flash zoom are
 * divided into the projection afterwards. Smoothing state lives in the car's camera state and the
 * last mode in the frame, so the chase camera can tell a continued shot from a fresh one.
 */
#include "racecamera/race_camera.h"

#include <algorithm>
#include <cmath>

#include "camera/render_view.h"
#include "physics/level_queries.h"
#include "platform/math3d.h"
#include "platform/vec3.h"
#include "racecamera/stunt_path.h"

namespace bm {

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.28318531f;
// The chase pitch range, -15 to 45 degrees in radians.
constexpr float kMinPitch = -0.2617994f;
constexpr float kMaxPitch = 0.7853982f;
constexpr float kStickDeadZone = 0.2f;
constexpr float kStickHold = 1.5f;
// Low enough that the water tests fail for a car that ignores water.
constexpr float kNoWater = -5000.0f;
constexpr float kWaterClearance = 3.0f;
constexpr float kToPhysics = 0.1f;
constexpr float kFromPhysics = 10.0f;

// m · p: a point given in the axes of m (its columns).
Vec3 Turn(const float m[9], const Vec3& p) {
    return {m[0] * p.x + m[1] * p.y + m[2] * p.z, m[3] * p.x + m[4] * p.y + m[5] * p.z,
            m[6] * p.x + m[7] * p.y + m[8] * p.z};
}
// a / |a|, or the fallback when a has no length.
Vec3 Unit(const Vec3& a, const Vec3& fallback) {
    const float l = Length(a);
    // The negated test also catches NaN, so a broken vector yields the fallback instead of
    // spreading.
    if (!(l > 0.0f) || !std::isfinite(l)) return fallback;
    return a * (1.0f / l);
}

// The car's orientation with some of its columns negated.
void FlipColumns(const float in[9], bool right, bool forward, float out[9]) {
    // Negating one column gives a mirror image; negating right and forward together is a half turn
    // about the up axis.
    for (int r = 0; r < 3; ++r) {
        out[r * 3 + 0] = right ? -in[r * 3 + 0] : in[r * 3 + 0];
        out[r * 3 + 1] = in[r * 3 + 1];
        out[r * 3 + 2] = forward ? -in[r * 3 + 2] : in[r * 3 + 2];
    }
}

// orientation · E: the turn E applied in the frame's own axes.
void TurnLocally(float orientation[9], float a, float b, float c) {
    float e[9];
    MatrixFromEuler(a, b, c, e);
    MultiplyMatrix3(e, orientation, orientation);
}

// The submerged share of the car's body: the water surface (game units)
// against the body's bottom and top (metres).
float SubmergedFraction(CameraCar car, float water) {
    // The result is not clamped: below 0 the car is clear of the water, above 1 it is under. With
    // bottom 10 m, top 12 m and water at 112 units, it is (11.2 + 0.3 - 10) / 2 = 0.75.
    const CarHandling& carHandling = car;
    const CarMotion& carMotion = car;
    const float bottom = (carMotion.Pos[1] + carHandling.Bounds[1]) * kToPhysics;
    const float top = (carMotion.Pos[1] + carHandling.Bounds[4]) * kToPhysics;
    if (!(top > bottom)) return 0.0f;
    return ((water / 10.0f + 0.3f) - bottom) / (top - bottom);
}

// Sweeps a sphere through the level (game units in, game units out): how
// far along the unit direction it gets of the given distance.
float Sweep(const LevelGeometry* level, const Vec3& start, float radius, const Vec3& direction,
            float distance, bool* hit) {
    // The sweep works in metres and shortens d in place; the radius is already in metres. Without
    // a level the full distance comes back.
    float d = distance * kToPhysics;
    bool h = false;
    if (level != nullptr && d > 0.0f)
        h = SweepSphereAgainstLevel(*level, start * kToPhysics, radius, direction, d);
    if (hit != nullptr) *hit = h;
    return d * kFromPhysics;
}

// The collision of a camera with the level between the car's target point
// and the camera: the distance moves in fast, out slowly, and jumps in when
// even the smoothed point lies behind a wall.
void Collide(const CarMotion& car, const CarCameraGeometry& g, float dt, const LevelGeometry* level,
             bool cutOnPull, CarCameraState& cam, Vec3& position) {
    const Vec3 up = MatrixColumn(car.Rot, 1);
    // The extra height counts in full for an upright car, half on its side and not at all on its
    // roof.
    const Vec3 target = LoadVec3(car.Pos) + up * (g.TargetHeight + (up.y + 1.0f) / 2.0f * g.TargetExtra);
    const Vec3 toCamera = position - target;
    float d = Length(toCamera);
    if (!(d > 0.0f) || !std::isfinite(d)) return;
    const Vec3 u = toCamera * (1.0f / d);
    d = Sweep(level, target, 0.4f, u, d, nullptr);
    // A negative stored distance means a fresh shot: neither branch below applies and the swept
    // distance is taken as it is.
    const float p = cam.CollisionDistance;
    float smoothed = d;
    if (p > d) {
        // With 60 stored, 40 free and a 0.1 s frame this gives about 50.
        smoothed = std::pow(0.001f, dt) * (p - d) + d;
        bool hit = false;
        // The smoothed point is still beyond the free distance, so it is swept again with a
        // thinner sphere. A hit there means a wall would hide the car, and the camera jumps in.
        const float reached = Sweep(level, target, 0.2f, u, smoothed, &hit);
        if (hit) {
            smoothed = reached;
            if (cutOnPull) CameraCutFlag = true;
        }
    } else if (p >= 0.0f) {
        // Slower than moving in: from 40 toward 60, a 0.1 s frame reaches about 47. The result
        // stays short of the swept distance, so no second sweep is needed.
        smoothed = std::pow(0.01f, dt) * (p - d) + d;
    }
    position = target + u * smoothed;
    cam.CollisionDistance = smoothed;
}

struct Look {
    float x, y;
};

// The mirror's picture is flipped left to right by its orientation: one
// axis of the car's is reversed (forward, to look back; while the driver
// looks back, right), which is what the mirror view's frustum planes and
// its culling of clockwise triangles expect.
void PlaceMirror(RenderView& view, CameraCar car, const CarCameraGeometry& g) {
    const CarControl& carControl = car;
    const CarHandling& carHandling = car;
    const CarMotion& carMotion = car;
    const bool back = carControl.LookBack != 0;
    FlipColumns(carMotion.Rot, back, !back, view.orientation);
    const Vec3 up = MatrixColumn(carMotion.Rot, 1);
    const Vec3 forward = MatrixColumn(carMotion.Rot, 2);
    // The mount is chosen by the viewing direction: the front one while looking back, otherwise
    // the rear one.
    const float along = back ? carHandling.MountFront[2] : carHandling.MountRear[2];
    StoreVec3(LoadVec3(carMotion.Pos) + up * g.BumperHeight + forward * along, view.position);
}

void PlaceIdleOrbit(RenderView& view, CameraCar car, const CarCameraGeometry& g, const RaceCameraFrame& f) {
    const CarHandling& carHandling = car;
    const CarMotion& carMotion = car;
    CarCameraState& cam = car;
    const float r = 1.15f * carHandling.BoundingRadius;
    const Vec3 right = MatrixColumn(view.orientation, 0);
    Vec3 offset = LoadVec3(cam.IdleOffset);
    // Nudging the offset sideways along last frame's view and scaling it back to length r makes
    // the camera circle the car. The push is proportional to r, so large and small cars are
    // circled at the same rate, about 0.4 radians per second.
    offset.x += right.x * (0.4f * r * f.FrameTime);
    offset.z += right.z * (0.4f * r * f.FrameTime);
    offset = Unit(offset, {0.0f, 0.0f, -1.0f}) * r;
    StoreVec3(offset, cam.IdleOffset);
    const Vec3 up = MatrixColumn(carMotion.Rot, 1);
    Vec3 position = LoadVec3(carMotion.Pos) + offset + up * (0.33f * r);
    const Vec3 look = LoadVec3(carMotion.Pos) + up * 2.0f - position;
    MatrixFromDirection(view.orientation, look.x, look.y, look.z);
    // On the orbit's first frame the last mode is still a real one, and the smoothing restarts.
    // The -1 stored at the end marks the orbit as running and makes the next normal mode count as
    // a change.
    if (*f.LastMode >= 0) cam.CollisionDistance = -1.0f;
    Collide(car, g, f.FrameTime, f.Level, false, cam, position);
    StoreVec3(position, view.position);
    view.projectionDistance = 1.1f;
    view.fieldWidth = 2.0f;
    *f.LastMode = -1;
}

// The chase camera's yaw behind a car that tows a coupled trailer: turned by
// the angle between the car and the trailer, and on by the hitch's lead
// over the camera distance, so that the camera looks along the pair from
// behind the trailer instead of into its side. 0 without a trailer.
float TrailerYaw(CameraCar car, const CameraTrailer* trailer, float base) {
    const CarAssets& carAssets = car;
    const CarMotion& carMotion = car;
    if (trailer == nullptr) return 0.0f;
    const Vec3 right = MatrixColumn(carMotion.Rot, 0);
    const Vec3 forward = MatrixColumn(carMotion.Rot, 2);
    const Vec3 trailerForward = LoadVec3(trailer->Forward);
    const float u = std::clamp(Dot(right, trailerForward), -1.0f, 1.0f);
    const float s = std::asin(u);
    float a = std::fabs(s);
    // The arcsine reaches 90 degrees at most, so a trailer folded further round is recognised by
    // its opposed forward axis.
    if (Dot(forward, trailerForward) < 0.0f) a = kPi - a;
    const float lead =
        base > 0.0f ? std::clamp(u * (-10.0f * carAssets.TrailerHitch[2]) / base, -1.0f, 1.0f) : 0.0f;
    // The yaw goes against the trailer's turn. For u = 0.5, a hitch at -2 m and base 50, the lead
    // is 0.2 and the yaw is -(0.524 + 0.201) = -0.725.
    const float sign = s > 0.0f ? 1.0f : (s < 0.0f ? -1.0f : 0.0f);
    return -sign * (a + std::asin(lead));
}

// Modes 0, 4 and 5: the car's orientation at the bumper or the hood.
void PlaceFixed(RenderView& view, CameraCar car, const CarCameraGeometry& g, int32_t mode, Look look,
                const RaceCameraFrame& f) {
    const CarControl& carControl = car;
    const CarHandling& carHandling = car;
    const CarMotion& carMotion = car;
    const bool back = carControl.LookBack != 0;
    // The rear camera faces backward at all times, bumper and hood only while the driver looks
    // back.
    const bool reversed = mode == kCameraRear || (back && (mode == kCameraBumper || mode == kCameraHood));
    FlipColumns(carMotion.Rot, reversed, reversed, view.orientation);
    const Vec3 up = MatrixColumn(carMotion.Rot, 1);
    // Taken from the view, not the car, so when reversed the same offset carries the camera to the
    // car's other end.
    const Vec3 viewForward = MatrixColumn(view.orientation, 2);
    const bool bumper = mode == kCameraBumper;
    const float height = bumper ? g.BumperHeight : g.HoodHeight;
    float along = bumper ? carHandling.MountFront[2] : g.HoodForward;
    // Looking back past a coupled trailer: from behind its rear end.
    if (back && mode != kCameraRear && f.Trailer != nullptr) along -= 10.0f * f.Trailer->RearEnd;
    StoreVec3(LoadVec3(carMotion.Pos) + up * height + viewForward * along, view.position);
    // A small sway from acceleration and turning. The clamps keep hard impacts from throwing the
    // picture about.
    if (mode == kCameraHood && !back) {
        TurnLocally(view.orientation, std::clamp(carMotion.AccelLocal[0] * 0.08f, -0.03f, 0.03f),
                    std::clamp(carMotion.AngVel[1] * 0.015f, -0.05f, 0.05f),
                    std::clamp(carMotion.AccelLocal[2] * 0.06f, -0.03f, 0.03f));
    }
    if (mode == kCameraBumper || mode == kCameraHood) {
        float l[9];
        // The stick is a sideways and vertical part against a forward part of 1, so full
        // deflection on one axis turns the view 45 degrees.
        MatrixFromDirection(l, look.x, f.InvertLook ? -look.y : look.y, 1.0f);
        MultiplyMatrix3(l, view.orientation, view.orientation);
    }
    const RaceCameraSettings& p = f.Projection;
    view.projectionDistance = mode == kCameraHood ? p.StartProjH : p.StartProj;
    view.fieldWidth = 2.0f;
    view.kind = mode == kCameraBumper ? ViewKind::Bumper
                : mode == kCameraHood ? ViewKind::Hood
                                      : ViewKind::Plain;
}

void PlaceCockpit(RenderView& view, CameraCar car, Look look, const RaceCameraFrame& f,
                  RaceCameraResult& out) {
    const CarHandling& carHandling = car;
    const CarMotion& carMotion = car;
    StoreVec3(LoadVec3(carMotion.Pos) + Turn(carMotion.Rot, LoadVec3(carHandling.HeadPos)), view.position);
    float yaw = 0.0f;
    float lookDown = 0.0f;
    // A car without a controller port keeps a straight look.
    if (f.Port >= 0) {
        yaw = look.x * 1.1f;
        if (f.TwoViewsStacked) yaw *= 0.66f;
        lookDown = look.y * 0.5f;
        if (f.InvertLook) lookDown = -lookDown;
        // Negative values count in proportion to the sideways look. With look.y at -1 the pitch
        // stays 0.15 straight ahead but becomes 0.4 at look.x = 0.5.
        if (lookDown < 0.0f) lookDown *= std::fabs(look.x);
    }
    const float pitch = 0.15f - lookDown;
    out.CockpitShown = true;
    // Reported without the sway, which is added to the view alone.
    out.CockpitPitch = pitch;
    std::copy_n(carMotion.Rot, 9, view.orientation);
    TurnLocally(view.orientation, pitch + std::clamp(carMotion.AccelLocal[0] * 0.08f, -0.03f, 0.03f),
                yaw + std::clamp(carMotion.AngVel[1] * 0.03f, -0.1f, 0.1f),
                std::clamp(carMotion.AccelLocal[2] * 0.06f, -0.03f, 0.03f));
    view.projectionDistance = 0.7f;
    view.fieldWidth = 1.25f;
    view.kind = ViewKind::Plain;
}

float DeadZone(float v) {
    // Subtracting the dead zone lets the output start from 0 instead of jumping: 0.2 gives 0, 0.5
    // gives 0.3 and 1 gives 0.8.
    if (v > 0.0f) return std::max(v - kStickDeadZone, 0.0f);
    return std::min(v + kStickDeadZone, 0.0f);
}

// Modes 1 and 2.
void PlaceChase(RenderView& view, CameraCar car, const CarCameraGeometry& g, int32_t mode, Look look,
                float water, float submerged, const RaceCameraFrame& f) {
    const CarControl& carControl = car;
    const CarCore& carCore = car;
    const CarDrivetrain& carDrivetrain = car;
    const CarHandling& carHandling = car;
    const CarMotion& carMotion = car;
    const CarRaceState& carRaceState = car;
    CarRespawnState& carRespawnState = car;
    CarCameraState& cam = car;
    const float dt = f.FrameTime;
    const bool halted = f.Halted;
    const bool back = carControl.LookBack != 0;
    // The caller stores the new mode after placing the view, so this still compares with the
    // previous frame.
    const bool unchanged = mode == *f.LastMode;
    const Vec3 carPos = LoadVec3(carMotion.Pos);
    const Vec3 carUp = MatrixColumn(carMotion.Rot, 1);
    const Vec3 carForward = MatrixColumn(carMotion.Rot, 2);
    const float speed = carMotion.Speed;
    const float headingSpeed = Dot(LoadVec3(carMotion.Vel), carForward);

    // 7. Sizes and the distance base.
    float height = g.ChaseHeight;
    float distance = g.ChaseDistance;
    const float x = 1.0f - cam.FarBlend;
    // A smooth step running against FarBlend: at blend 0 the far camera has its full extra height
    // and distance, at blend 1 it matches the near one.
    const float far = (3.0f - 2.0f * x) * x * x;
    if (mode == kCameraFarChase) {
        height *= 1.0f + 0.35f * far;
        distance *= 1.0f + 0.25f * far;
    }
    float base;
    if (unchanged) {
        // Uses the projection as last frame left it, zoom included. A projection distance of 0.9
        // keeps the distance unchanged and 0.7 shortens it to 89 percent, so the car keeps its
        // size better as the view widens.
        base = 0.5f * distance * (view.projectionDistance + 0.9f) * 1.1111112f;
    } else {
        // After a mode change the view still holds another camera's projection, so the zoom is
        // estimated from speed and boost instead.
        float s = f.Projection.NoVarProj ? 0.0f : std::min(speed * 0.011235955f, 1.0f);
        if (!f.Projection.NoVarProj) s *= s;
        s = std::max(s, cam.BoostBlend * cam.BoostBlend);
        const float t = std::clamp((speed - 2.0f) * 0.1f, 0.0f, 1.0f);
        const float zoom = f.Projection.StartProj / (1.0f + t * t * s * 0.4f);
        base = 0.5f * distance * (zoom + 0.9f) * 1.1111112f;
        // A zoom factor of 0 and a collision distance of -1 make both smoothers start at their
        // target, so nothing drifts in from the camera before.
        cam.ZoomFactor = 0.0f;
        cam.StickFactor = 0.0f;
        cam.StickHold = 0.0f;
        cam.ChasePitch = 0.0f;
        cam.CollisionDistance = -1.0f;
    }

    // 8. The ground frame from the four wheel contact points.
    const float fh = carHandling.MountFront[0];
    const float rh = carHandling.MountRear[0];
    auto wheel = [&](float side, int32_t w, bool front) {
        const float y = (front ? carHandling.MountFront[1] - carHandling.TyreRadiusFront
                               : carHandling.MountRear[1] - carHandling.TyreRadiusRear) +
                        carMotion.SuspensionTravel[w];
        return Turn(carMotion.Rot, {side, y, front ? carHandling.MountFront[2] : carHandling.MountRear[2]});
    };
    const Vec3 fl = wheel(-fh, 0, true), fr = wheel(fh, 1, true), rl = wheel(-rh, 2, false),
               rr = wheel(rh, 3, false);
    const Vec3 mf = (fl + fr) * 0.5f;
    const Vec3 mr = (rl + rr) * 0.5f;
    // Two triangles, each from one axle's middle to the wheels of the other axle, give a normal
    // that all four wheels share in.
    Vec3 n = Cross(rr - mf, rl - mf) + Cross(fl - mr, fr - mr);
    n = Unit(n, {0.0f, 1.0f, 0.0f});
    // Points the normal upward even for a car on its roof, and the extra 0.2 limits the tilt on
    // steep ground.
    n.y = std::fabs(n.y) + 0.2f;
    n = Unit(n, {0.0f, 1.0f, 0.0f});
    const float m = std::max({carMotion.AngVel[1] / 4.0f, carMotion.AngVel[0], carMotion.AngVel[2]});
    // Fast spinning slows the following, and a car past its side stops it altogether, so a
    // tumbling car does not throw the camera around.
    const float k = std::clamp(1.0f - 0.159f * m, 0.0f, 1.0f) * std::max(carUp.y, 0.0f);
    if (unchanged) {
        const Vec3 stored = LoadVec3(cam.GroundNormal);
        n = halted ? stored : stored + (n - stored) * (k * dt * 2.0f);
    }
    n = Unit(n, {0.0f, 1.0f, 0.0f});
    StoreVec3(n, cam.GroundNormal);
    // Right and third span the ground plane, with third pointing along the car's heading. The
    // car's own right axis stands in when its forward axis is parallel to the normal.
    const Vec3 right = Unit(Cross(n, carForward), MatrixColumn(carMotion.Rot, 0));
    const Vec3 third = Cross(right, n);

    // 9. The look stick.
    if (std::fabs(look.x) > kStickDeadZone || std::fabs(look.y) > kStickDeadZone) {
        cam.StickFactor = std::min(cam.StickFactor + 4.0f * dt, 1.0f);
        cam.StickHold = kStickHold;
    } else {
        cam.StickHold = std::max(cam.StickHold - dt, 0.0f);
        if (cam.StickHold <= 0.0f) {
            // Once fully in use, the factor stays at 1 while the car is halted or at speed 3 or
            // less, so the chosen angle remains until the car drives off.
            if (cam.StickFactor < 1.0f || (!halted && speed > 3.0f))
                cam.StickFactor = std::max(cam.StickFactor - dt, 0.0f);
            cam.StickHold = 0.0f;
        }
    }

    // 10. Offset and pitch.
    Vec3 offset;
    if (!halted && cam.SetBackState < 2) {
        // Measured mostly from the previous car position; full stick use mixes in 20 percent of
        // the present one.
        const float gs = 0.2f * cam.StickFactor;
        offset = LoadVec3(cam.ChaseAnchor) - (carPos * gs + LoadVec3(carMotion.PrevPos) * (1.0f - gs));
        const float moved = Length(carPos - LoadVec3(carMotion.PrevPos));
        // Pitch returns to level with distance driven and with time. At stick factor 1 the time
        // part drops out, so the pitch fades through movement alone.
        cam.ChasePitch = std::atan(std::tan(cam.ChasePitch) / (1.0f + 0.01f * moved)) *
                         std::pow(std::max(cam.StickFactor, 0.1f), dt);
    } else {
        offset = LoadVec3(cam.ChaseAnchor) - carPos;
    }
    if (!halted) {
        // At full stick and a 0.01 s frame this is 0.5 units against an anchor 25 units away, a
        // turn of about 0.02 radians. The sign flips while looking back because that picture is
        // turned round.
        float side = DeadZone(look.x) * 1.25f * cam.StickFactor * dt * 50.0f;
        if (back) side = -side;
        float pitchStep = DeadZone(look.y) * 1.25f * cam.StickFactor * dt;
        if (f.InvertLook) pitchStep = -pitchStep;
        cam.ChasePitch += pitchStep * 0.7853982f;
        offset = offset + MatrixColumn(view.orientation, 0) * side;
        cam.ChasePitch = std::clamp(cam.ChasePitch, kMinPitch, kMaxPitch);
    }

    // 11. Direction.
    const uint8_t wasReverse = cam.AutoReverse;
    if (carDrivetrain.Gear < 0 && f.ReverseCamera) {
        // Once set, the flag holds for as long as reverse gear stays in, even if the conditions
        // here no longer apply.
        if (!back && (carControl.ReverseState != 1 || headingSpeed < -5.0f)) cam.AutoReverse = 1;
    } else {
        cam.AutoReverse = 0;
    }
    // Just under 1 makes the swing to the other side begin gently, since the correction below is
    // weighted by one minus this factor. A full 1 could keep a slow car's camera from swinging at
    // all.
    if (cam.AutoReverse != wasReverse) cam.StickFactor = 0.99999f;
    float a = Dot(offset, right);
    float b = Dot(offset, third);
    const float ab = std::sqrt(a * a + b * b);
    if (ab > 0.0f && std::isfinite(ab)) {
        a /= ab;
        b /= ab;
    } else {
        a = 0.0f;
        // Without a usable offset the camera goes straight behind the car.
        b = -1.0f;
    }
    if (!halted && cam.SetBackState < 2) {
        float target = TrailerYaw(car, f.Trailer, base);
        // A half turn puts the camera on the other side, in front of the reversing car.
        if (cam.AutoReverse != 0 && !back) target = std::fmod(target, kTwoPi) - kPi;
        float yaw = target;
        if (unchanged) {
            float current = std::acos(std::clamp(-b, -1.0f, 1.0f));
            if (a < 0.0f) current = -current;
            // The wrap lets the camera take the shorter way round across the half turn.
            float error = std::fmod(current - target + kPi, kTwoPi) - kPi;
            if (std::fabs(error) < 0.0005f) error = 0.0f;
            const float v = (1.0f - cam.StickFactor) * k;
            // With the stick unused and k at 1, the error shrinks by kCamErrMul to the power dt.
            // With the stick in full use v is 0 and the present angle is kept.
            yaw = target + error * (std::pow(kCamErrMul, dt) * v + 1.0f - v);
        }
        a = std::sin(yaw);
        b = -std::cos(yaw);
    }
    const float cp = std::cos(cam.ChasePitch);
    const float sp = std::sin(cam.ChasePitch);
    // Joins yaw in the ground plane with pitch toward the normal into one direction from car to
    // camera.
    Vec3 direction = Unit(right * (cp * a) + n * sp + third * (cp * b), carForward * -1.0f);

    // 12. Distance and anchor.
    float camDistance = base;
    if (cam.SetBackState < 2) {
        // The camera drops back as the car speeds up: a heading speed of 40 adds 3 units. Movement
        // that brings it closer counts half.
        float ahead = 0.075f * headingSpeed;
        if (back) ahead = -ahead;
        if (ahead < 0.0f) ahead *= 0.5f;
        camDistance += ahead;
    }
    Vec3 pivot;
    if (cam.SetBackState == 0) {
        // The anchor keeps a fixed 25 units, so it carries a direction to the next frame without
        // the changing camera distance.
        StoreVec3(carPos + direction * 25.0f, cam.ChaseAnchor);
        pivot = carPos + direction * camDistance;
    } else if (cam.SetBackState == 1) {
        pivot = carPos + direction * camDistance;
        // The first set-back frame freezes the anchor at the camera's place. From then on it stays
        // in the world while the car moves on.
        StoreVec3(pivot, cam.ChaseAnchor);
        cam.SetBackState = 2;
    } else {
        Vec3 anchor = LoadVec3(cam.ChaseAnchor);
        const float h = anchor.y - carPos.y;
        // The frozen camera climbs at full rate below 150 units above the car, at 1/11 of it at
        // 160 and not at all above 200.
        const float w = h < 150.0f ? 1.0f : h <= 200.0f ? 1.0f / (h - 149.0f) : 0.0f;
        if (!halted) {
            const float viewUpY = MatrixColumn(view.orientation, 1).y;
            const Vec3 start = anchor + Vec3{0.0f, viewUpY * height, 0.0f};
            float metres = w * dt;
            // Stops the climb at a ceiling by shortening the step. The start includes the view
            // height because the camera stands that far from the anchor.
            if (f.Level != nullptr && metres > 0.0f)
                SweepSphereAgainstLevel(*f.Level, start * kToPhysics, 0.4f, {0.0f, 1.0f, 0.0f}, metres);
            anchor.y += kFromPhysics * metres;
            StoreVec3(anchor, cam.ChaseAnchor);
        }
        pivot = anchor;
        direction = Unit(anchor - carPos, direction);
    }

    // 14 (the orientation first: the water test of 13 needs the camera's up).
    const bool mirrored = back && cam.SetBackState == 0;
    if (!mirrored) {
        MatrixFromDirection(view.orientation, -direction.x, -direction.y, -direction.z);
    } else {
        // Looking back turns the horizontal view round and, below, reflects the position through
        // the car. The anchor keeps its side, so releasing the key returns to the view behind.
        MatrixFromDirection(view.orientation, direction.x, -direction.y, direction.z);
    }
    const Vec3 viewUp = MatrixColumn(view.orientation, 1);
    Vec3 position = pivot + viewUp * height;
    if (mirrored) {
        position.x = 2.0f * carPos.x - pivot.x + viewUp.x * height;
        position.z = 2.0f * carPos.z - pivot.z + viewUp.z * height;
    }
    // 13. Water and set-back.
    const bool finished = (carCore.Flags & kCarOutOfRace) != 0;
    // Starts a set-back once, for a car still racing and not wrecked. The state set here freezes
    // the anchor on the next chase frame; the mirrored flag was fixed before it, so this frame
    // stays consistent.
    if (!finished && carRaceState.Wrecked == 0 && cam.SetBackState == 0 &&
        (submerged > 0.75f || position.y < water + kWaterClearance)) {
        carRespawnState.SetBackPending = 1;
        cam.SetBackState = 1;
    }
    // Lifts the camera clear of the surface in the same frame as the test.
    position.y = std::max(position.y, water + kWaterClearance);
    if (!mirrored) {
        float tilt = f.Projection.CamDown;
        // The far camera tilts by 0.22 at its full distance and eases to CamDown as it closes in.
        // The tilt comes after placement, so it changes the aim and not the camera's position.
        if (mode == kCameraFarChase) tilt = (1.0f - far) * f.Projection.CamDown + far * 0.22f;
        TurnLocally(view.orientation, tilt, 0.0f, 0.0f);
    }
    // Skipped once the anchor is frozen, since the collision would pull the camera toward the
    // departing car.
    if (cam.SetBackState < 2) Collide(car, g, dt, f.Level, true, cam, position);
    StoreVec3(position, view.position);
    view.projectionDistance = f.Projection.StartProj;
    view.fieldWidth = 2.0f;
    view.kind = ViewKind::Chase;
}

void ApplySpeedZoom(RenderView& view, CameraCar car, int32_t mode, const RaceCameraSettings& p, float dt) {
    const CarMotion& carMotion = car;
    CarCameraState& cam = car;
    const bool hood = mode == kCameraHood;
    const float pStart = hood ? p.StartProjH : p.StartProj;
    const float sStart = hood ? p.StartSpeedH : p.StartSpeed;
    const float pEnd = hood ? p.EndProjH : p.EndProj;
    const float sEnd = hood ? p.EndSpeedH : p.EndSpeed;
    // A full boost counts as 27.7778 of extra speed for the zoom.
    const float speed = carMotion.Speed + cam.BoostBlend * 27.7778f;
    // With the end speed not above the start speed the share is a step.
    float s;
    if (sEnd > sStart) {
        s = std::clamp((speed - sStart) / (sEnd - sStart), 0.0f, 1.0f);
    } else {
        s = speed >= sEnd ? 1.0f : 0.0f;
    }
    s *= s;
    // Fades the zoom in between speeds 2 and 12. It uses the real speed, so boosting at a
    // standstill does not zoom.
    const float t = std::clamp((carMotion.Speed - 2.0f) * 0.1f, 0.0f, 1.0f);
    const float ratio = pEnd > 0.0f && pStart > 0.0f ? pStart / pEnd : 1.0f;
    // At full share the division below turns the start projection into the end one: from 1.0 to
    // 0.7 the factor is 1.43. Halfway between the speeds the squared share gives about 1.11.
    const float z = 1.0f + t * t * s * (ratio - 1.0f);
    // A factor of 0 marks a fresh start and takes the target directly. Otherwise a tenth of the
    // difference is left after a second.
    cam.ZoomFactor = cam.ZoomFactor > 0.0f ? std::pow(0.1f, dt) * (cam.ZoomFactor - z) + z : z;
    if (cam.ZoomFactor > 0.0f && std::isfinite(cam.ZoomFactor)) view.projectionDistance /= cam.ZoomFactor;
}

}  // namespace

void ApplySetBackFlashZoom(RenderView& view, float flashTimer) {
    if (!(flashTimer > 0.0f)) return;
    const float g = std::min(flashTimer, 2.0f);
    // Rises and falls around 1 s: timer values of 2 or more give no zoom, 1 divides the projection
    // by 4 and 0.5 by about 1.56.
    const float e = g <= 1.0f ? g * g : (2.0f - g) * (2.0f - g);
    view.projectionDistance /= (1.0f + e) * (1.0f + e);
}

CarCameraGeometry CameraGeometryOf(const CarHandling& car) {
    const float* v = car.CameraValues;
    // The values are matched to the geometry's members by position, so both orders must change
    // together; the last becomes a flag.
    return {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7] != 0.0f};
}

void UpdateRaceCamera(RenderView& view, CameraCar car, const RaceCameraFrame& f, RaceCameraResult& out) {
    const CarAssets& carAssets = car;
    const CarControl& carControl = car;
    const CarCore& carCore = car;
    const CarMotion& carMotion = car;
    const CarRaceState& carRaceState = car;
    const CarScriptFields& carScriptFields = car;
    CarStepState& carStepState = car;
    CarCameraState& cam = car;
    const CarCameraGeometry g = CameraGeometryOf(car);
    const float dt = f.FrameTime;
    out = RaceCameraResult{};
    // 1. The mirror.
    if (view.mirrored) {
        PlaceMirror(view, car, g);
        out.Mode = -1;
        return;
    }
    // 2.
    int32_t mode = f.Port >= 0 ? f.Setting : kCameraNearChase;
    view.kind = ViewKind::Plain;
    const Look look = f.LookStickLock ? Look{0.0f, 0.0f} : Look{f.LookX, f.LookY};
    // 3. The idle orbit.
    if (f.IdleCamera && mode != kCameraRear) {
        PlaceIdleOrbit(view, car, g, f);
        out.Mode = -1;
        return;
    }
    // 4. Forced modes.
    const bool back = carControl.LookBack != 0;
    // The cockpit has no backward view of its own, so looking back borrows the bumper camera.
    if (mode == kCameraCockpit && back) mode = kCameraBumper;
    const float water = carScriptFields.NoWaterCheck != 0 ? kNoWater : carCore.WaterLevel;
    const float submerged = SubmergedFraction(car, water);
    cam.ForceFarTimer = std::max(cam.ForceFarTimer - dt, 0.0f);
    // Holds the outside view for a second after the car comes out of the water, which stops
    // flickering between cameras at the surface.
    if (submerged > 0.25f) cam.ForceFarTimer = 1.0f;
    if (mode != kCameraNearChase && mode != kCameraFarChase) {
        if (cam.ForceFarTimer > 0.0f || cam.SetBackState != 0 || carRaceState.Wrecked != 0 || f.HandedOver) {
            // The inside cameras do not maintain an anchor, so one is put just behind the car's
            // previous position for the chase camera to start from.
            if (cam.SetBackState == 1)
                StoreVec3(LoadVec3(carMotion.PrevPos) - MatrixColumn(carMotion.Rot, 2), cam.ChaseAnchor);
            mode = kCameraFarChase;
        }
    }
    // Keeps the far camera drawn in for 1.5 s after the script field clears; the blend itself
    // takes half a second each way.
    cam.FarHold = carScriptFields.NoChase2Camera != 0 ? kStickHold : std::max(cam.FarHold - dt, 0.0f);
    if (mode == kCameraFarChase) {
        cam.FarBlend = cam.FarHold > 0.0f ? std::min(cam.FarBlend + 2.0f * dt, 1.0f)
                                          : std::max(cam.FarBlend - 2.0f * dt, 0.0f);
    } else {
        // Outside the far mode the blend jumps to its end value, so entering that mode does not
        // begin with a drift.
        cam.FarBlend = carScriptFields.NoChase2Camera != 0 ? 1.0f : 0.0f;
    }
    // The order of these overrides matters: a finished car replaces the drone's hood view, and a
    // running stunt replaces both.
    if (carAssets.IsDrone != 0 && mode != kCameraBumper) mode = kCameraHood;
    const bool finished = (carCore.Flags & kCarOutOfRace) != 0;
    if (finished && mode != kCameraNearChase && mode != kCameraFarChase && mode != kCameraRear)
        mode = kCameraNearChase;
    bool stunt = false;
    if (f.GameClock != nullptr && StuntCameraRunning(f.Stunt))
        stunt = AdvanceStuntCamera(*f.GameClock, dt, f.Halted, f.Stunt);
    if (stunt) mode = kCameraStunt;
    // Tested last, so it also catches chase modes forced above, while a stunt camera passes
    // through.
    if (carScriptFields.NoChaseForTrucks != 0 && g.Truck &&
        (mode == kCameraNearChase || mode == kCameraFarChase))
        mode = kCameraHood;

    switch (mode) {
        case kCameraBumper:
        case kCameraHood:
        case kCameraRear:
            PlaceFixed(view, car, g, mode, look, f);
            break;
        case kCameraCockpit:
            PlaceCockpit(view, car, look, f, out);
            break;
        case kCameraStunt: {
            // 15.
            StuntCameraKey key;
            EvaluateStuntCameraPath(ActiveStuntCameraPath(), f.Stunt.Sequence->Time, key);
            float p[3], q[4];
            ComposeStuntCameraView(key, f.CarPoses, p, q);
            out.TimeScale = ApplyStuntCameraView(view, p, q, key);
            out.SetTimeScale = true;
            view.kind = ViewKind::Plain;
            StuntCameraFade(*f.Stunt.Sequence, carStepState.BlackoutTimer);
            break;
        }
        default:
            // A setting that matches no camera falls back to the near chase.
            mode = mode == kCameraFarChase ? kCameraFarChase : kCameraNearChase;
            PlaceChase(view, car, g, mode, look, water, submerged, f);
            break;
    }

    // 16. Common end.
    if (carControl.NitroActive != 0 && cam.SetBackState == 0) {
        // Boost builds up over about 1.5 s and fades within 1 s.
        cam.BoostBlend = std::min(cam.BoostBlend + 0.66f * dt, 1.0f);
    } else {
        cam.BoostBlend = std::max(cam.BoostBlend - dt, 0.0f);
    }
    // Stored after placement because the chase camera compares against the old value. The idle
    // orbit leaves -1 here, so returning from it also counts as a cut.
    if (mode != *f.LastMode) {
        *f.LastMode = mode;
        CameraCutFlag = true;
    }
    if (mode == kCameraCockpit || mode == kCameraStunt) {
        // These cameras set their own projection. The 0 lets the speed zoom start at its target
        // when another camera takes over.
        cam.ZoomFactor = 0.0f;
    } else {
        ApplySpeedZoom(view, car, mode, f.Projection, dt);
    }
    // The set-back's grey flash zooms the car's own cameras in and out again.
    if (mode <= kCameraRear) ApplySetBackFlashZoom(view, carControl.SetBackTimer);
    out.Mode = mode;
}

}  // namespace bm
