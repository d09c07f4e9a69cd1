// The car's state after the physics step: its pose and motion, its wheels,
// the ground under them with its grip, the speed shown and the steering
// feedback; and the way back, the car's pose and motion into its body.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/units.h"
#include "race/race_tunables.h"
#include "vehicles/car.h"
#include "vehicles/wheel_ground.h"

namespace bm {
namespace {

constexpr float kGravity = 9.81f;          // m/s², the motion values' g
constexpr float kMotionSmoothing = 0.15f;  // seconds, the motion values' time constant

// The car's convention: Rot's columns are the right, up and forward axes;
// the body's rotation has them as rows.
void RotOfBody(const Mat3& rotation, float rot[9]) {
    // After the transpose the right axis lies in Rot[0], Rot[3] and Rot[6], which is how
    // UpdateFeltMotion reads it.
    const Mat3 t = Transposed(rotation);
    std::memcpy(rot, t.m, sizeof t.m);
}

}  // namespace

// The newest sample moves along until it lies 0.2 s or more after the one before it; only then is
// another appended. With samples at 0 and 0.1 s, a call at 0.25 s overwrites the second and the
// next call appends a third.
void PositionHistory::Record(const float position[3], float time) {
    const Sample sample{position[0], position[1], position[2], time};
    if (Count < 2) {
        Samples[Count++] = sample;
        return;
    }
    if (Samples[Count - 1].time - Samples[Count - 2].time < 0.2f) {
        Samples[Count - 1] = sample;
        return;
    }
    if (Count == kPositionHistorySize) {
        std::memmove(Samples, Samples + 1, sizeof(Sample) * (kPositionHistorySize - 1));
        --Count;
    }
    Samples[Count++] = sample;
}

void Car::Update(const CarUpdateContext& context) {
    const float dt = context.FrameTime;
    const bool computer = (Flags & kCarComputerDriven) != 0;

    // 1. Pose and the position history.
    std::memcpy(PrevPos, Pos, sizeof Pos);
    // The last pose has to be saved before Rot is overwritten, since UpdateFeltMotion takes the
    // turn rates from the difference of the two.
    std::memcpy(PrevRot, Rot, sizeof Rot);
    Pos[0] = Body.position.x * kGameUnitsPerMetre;
    Pos[1] = Body.position.y * kGameUnitsPerMetre;
    Pos[2] = Body.position.z * kGameUnitsPerMetre;
    RotOfBody(Body.rotation, Rot);
    PositionHistory.Record(Pos, context.ReplayClock);

    // 2. Velocity, acceleration and spin.
    const Vec3 velocity = Body.velocity;
    // Vel still holds the value from before this update, so it may be overwritten only after the
    // difference is taken. With a frame time of 0 the change is used undivided.
    const Vec3 change = velocity - LoadVec3(Vel);
    const Vec3 accel = dt > 0.0f ? change * (1.0f / dt) : change;
    AccelWorld[0] = accel.x, AccelWorld[1] = accel.y, AccelWorld[2] = accel.z;
    Vel[0] = velocity.x, Vel[1] = velocity.y, Vel[2] = velocity.z;
    const Vec3 local = Mul(Body.rotation, accel);
    AccelLocal[0] = local.x, AccelLocal[1] = local.y, AccelLocal[2] = local.z;
    AccelLat = local.x;
    AccelLong = local.z;
    std::memcpy(PrevAngVel, AngVel, sizeof AngVel);
    const Vec3 spin = Mul(Body.rotation, Body.angularVelocity);
    AngVel[0] = -spin.x, AngVel[1] = -spin.y, AngVel[2] = spin.z;
    PrevSpeed = Speed;
    Speed = Length(velocity);

    // 3.
    Flags &= ~kCarWheelContactBits;
    WheelsOnGround = 0;
    SteerFeedback = 0.0f;
    GripCopy = Grip;
    float frontForce = 0.0f;
    float impact = 0.0f;
    const float fakedBrakeGrip = Tunables().FakedBrakeGrip;

    // 4. Per wheel.
    for (int32_t i = 0; i < WheelCount; ++i) {
        Wheel& wheel = Wheels[i];
        // Only the impulse above 12 per second of step time counts: at a dt of 0.01 the first 0.12
        // is taken off. The hardest hit of all wheels remains.
        if (wheel.bottomed) impact = std::max(impact, wheel.bumpStopImpulse - 12.0f * dt);
        WheelSpin[i] = wheel.spinRate;
        WheelAngle[i] = wheel.spinAngle;
        SuspensionTravel[i] = wheel.length * kGameUnitsPerMetre;
        SuspLength[i] = wheel.contactLength * kGameUnitsPerMetre;
        WheelLoad[i] = wheel.load;
        WheelGroundVel[i][0] = wheel.contactVelocity.x;
        WheelGroundVel[i][1] = wheel.contactVelocity.y;
        WheelGroundVel[i][2] = wheel.contactVelocity.z;
        wheel.rollingResistance = 0.0f;
        bm::GroundContact& ground = this->GroundContact[i];
        const float rim = wheel.radius * wheel.spinRate;
        if (!wheel.onGround) {
            SlipLong[i] = rim;
            SlipLat[i] = 0.0f;
            SlipLongN[i] = SlipLatN[i] = 0.0f;
            ground.Colour = ground.ShadedColour = 0x808080;
            ground.Valid = 0;
            SkidAmount[i] = 0.0f;
            TyreState[i] = 1;
        } else {
            ++WheelsOnGround;
            if (i < 4) Flags |= 1u << static_cast<uint32_t>(i);
            const Vec3 v = wheel.contactVelocity;
            // Rim speed and ground speed have opposite signs when the wheel rolls cleanly, so they
            // cancel: -20 and 20 give a slip of 0.
            SlipLong[i] = rim + Dot(v, wheel.rollDir);
            SlipLat[i] = Dot(v, wheel.lateralDir);
            const Vec3 n = wheel.contactNormal;
            // The part of the velocity along the contact normal is taken out, so that rising and
            // sinking on the ground does not count as slip.
            const Vec3 flat = v - n * Dot(v, n);
            SlipLongN[i] = rim + Dot(flat, wheel.rollDir);
            SlipLatN[i] = Dot(flat, wheel.lateralDir);
            const float rimSpeed = TyreRadius(i) * 0.1f * wheel.spinRate;
            const float slipLong = std::fabs(SlipLong[i]);
            // With equal radii, a rim at -30 over ground at 20 slips by -10: ratio 3, state 1. A
            // rim at -5 slips by 15: ratio 0.33, state 2 if the longitudinal skid is above 1,
            // otherwise 0. The 2 only avoids a division by zero.
            const float ratio = slipLong > 0.0f ? std::fabs(rimSpeed / SlipLong[i]) : 2.0f;
            // A tyre that slips by 1 m/s or less rolls; beyond that the rim
            // runs ahead of the ground (spinning) or behind it with the
            // brake biting (sliding).
            if (slipLong <= 1.0f) {
                TyreState[i] = 0;
            } else if (wheel.longitudinalSkid > 1.0f && ratio <= 1.0f) {
                TyreState[i] = 2;
            } else {
                TyreState[i] = ratio > 1.0f ? 1 : 0;
            }
            const float slip = std::sqrt(SlipLong[i] * SlipLong[i] + SlipLat[i] * SlipLat[i]);
            // Slip counts from 0.25 m/s and is full at 15.25 m/s. A slip of 7.75 with a skid of 1
            // gives 0.5 x 0.75 = 0.375.
            SkidAmount[i] = std::clamp((slip - 0.25f) * 0.06666667f, 0.0f, 1.0f) *
                            std::min(std::max(wheel.lateralSkid, wheel.longitudinalSkid) * 0.75f, 1.0f);
        }
        if (i < 2) {
            // Below a rim speed of 1 m/s the side force fades out, so standing front wheels add
            // nothing to the steering feedback.
            const float f = std::min(std::fabs(wheel.radius * wheel.spinRate), 1.0f);
            const float force = wheel.lateralSkid * f;
            frontForce += SlipLat[i] >= 0.0f ? -force : force;
        }
        std::memcpy(WheelContactPrev[i], WheelContact[i], sizeof WheelContact[i]);
        // The contact point is worked out in the body's frame and then turned into the world.
        // Wheels in the air need it too, so this stands before the continue below.
        const Vec3 hub = wheel.attachment + wheel.suspensionAxis * (wheel.length - wheel.radius);
        const Vec3 contact = (Body.position + MulTransposed(Body.rotation, hub)) * kGameUnitsPerMetre;
        WheelContact[i][0] = contact.x, WheelContact[i][1] = contact.y, WheelContact[i][2] = contact.z;

        // The ground's material and its grip and drag; a contact off the
        // level's geometry has the default surface (full grip, no drag).
        if (!wheel.onGround) continue;
        SetWheelGrip(i, wheel, ground, context, computer, fakedBrakeGrip);
    }

    // 5. Balanced on one side: half grip.
    const uint32_t contact = Flags & kCarWheelContactBits;
    // 0x5 is wheels 0 and 2 alone, 0xA wheels 1 and 3. The halving must follow the wheel loop,
    // because SetWheelGrip overwrites the grip.
    if (contact == 0x5u || contact == 0xAu) {
        for (int32_t i = 0; i < WheelCount; ++i)
            Wheels[i].grip *= 0.5f;
    }

    // 6. Landing shake.
    if (impact > 0.0f) {
        // A heavier car or a towed trailer damps the shake. A total mass of 1000 gives 22 here, so
        // an impact of 121 adds 11 / 22 - 0.2 = 0.3, the most one step can add, and one up to
        // 19.36 adds nothing.
        const float mass = (Body.mass + context.TowedTrailerMass) * 0.022f;
        if (mass > 0.0f) ImpactShake += std::clamp(std::sqrt(impact) / mass - 0.2f, 0.0f, 0.3f);
    }

    // 7. Ground speed, odometer and the speed shown.
    Vec3 ground{};
    if (WheelsOnGround > 0) {
        for (int32_t i = 0; i < WheelCount; ++i)
            if (Wheels[i].onGround) ground = ground + Wheels[i].contactVelocity;
        // The contact velocities leave out the rims' spin, so spinning wheels do not raise the
        // speed shown or the odometer.
        ground = ground * (1.0f / static_cast<float>(WheelsOnGround));
    } else {
        ground = velocity;
    }
    const float groundSpeed = Length(ground);
    if ((Flags & (kCarOutOfRace | kCarHeldAtStart)) == 0) Odometer += groundSpeed * dt;
    // The cast drops the fraction: 27.7 m/s is 99.72 km/h and shows as 99.
    SpeedDisplay = static_cast<int32_t>(groundSpeed * (context.SpeedInMph ? 2.2371364f : 3.6f));

    // 8. Steering feedback.
    UpdateSteerFeedback(frontForce);

    // 9. The motion the driver feels, smoothed so that the head does not
    // jitter.
    UpdateFeltMotion(dt);
}

// The ground's grip under a wheel on the ground: the surface's grip and
// drag, the car's own grip, the computer driver's factor, a hard contact,
// the faked brake grip and the rear wheels' slide.
void Car::SetWheelGrip(int32_t i, Wheel& wheel, bm::GroundContact& ground, const CarUpdateContext& context,
                       bool computer, float fakedBrakeGrip) {
    WheelSurface surface;
    ground.ContactId = wheel.groundId;
    ground.U = wheel.groundParams[0];
    ground.V = wheel.groundParams[1];
    // GroundMaterialUnderWheel fills in SurfaceId from the id and the weights just stored, so it
    // has to succeed before the surface is looked up. Otherwise the surface keeps its default
    // values.
    if (context.Ground != nullptr && wheel.groundId >= 0 &&
        GroundMaterialUnderWheel(ground, *context.Ground)) {
        surface = context.Ground->Surface(ground.SurfaceId);
    } else {
        ground.Valid = 0;
    }
    const uint16_t dragPercent = surface.Drag;
    // In a waypoint race a drag below 80 percent is ignored, and the wheel keeps the 0 that Update
    // gave it.
    if (!context.WaypointRace || dragPercent >= 80)
        wheel.rollingResistance = static_cast<float>(dragPercent) * 0.01f;
    float g = static_cast<float>(i < 2 ? surface.FrontGrip : surface.RearGrip) * 0.01f;
    // Squaring makes poor ground count for more: 80 percent becomes 0.64, while 100 percent stays
    // 1.
    if (!context.WaypointRace) g *= g;
    g *= WheelGrip[i];
    if (computer) g *= KiGripFactor;
    // This blends towards full grip: a timer of 0 changes nothing, 0.5 turns 0.6 into 0.8, and 1
    // gives 1 on any surface. The brake and slide factors come later and still act on the result.
    g = (1.0f - HardContactTimer) * g + HardContactTimer;
    // While the brake is down the factor moves from 1 to the faked grip with the ramp: a grip of
    // 0.8 at half ramp gives 0.9.
    if (!computer && BrakeHeld) g *= BrakeDown ? 1.0f + (fakedBrakeGrip - 1.0f) * BrakeRamp : fakedBrakeGrip;
    if (i >= 2) {
        if (RearSlideFactor > 0.0f) {
            // A slide takes precedence over the handbrake. With FabuGrp at 0.6 and a slide factor
            // of 0.5 the grip is multiplied by 0.8.
            g *= 1.0f - (1.0f - CarData.FabuGrp) * RearSlideFactor;
        } else if (Handbrake > 0.5f) {
            g *= 0.78f;
        }
    }
    wheel.grip = g;
}

void Car::UpdateSteerFeedback(float frontForce) {
    // The loads and grips used here are those left by the wheel loop and the halving of step 5, so
    // this runs after both.
    const float norm = FrontWeight * MassCopy * Grip * 12.0f;
    float v = norm != 0.0f ? (Wheels[0].load * Wheels[0].grip + Wheels[1].load * Wheels[1].grip) *
                                 frontForce * 0.5f / norm
                           : 0.0f;
    if (WheelSpin[0] + WheelSpin[1] < 0.0f) v = -v;
    float r;
    if (v >= 0.0f) {
        r = std::sqrt(v);
        // Beyond 1 the feedback falls off again: a v of 4 has the root 2 and gives 0.25, less the
        // dead zone of 0.05. The negative branch mirrors this.
        if (r > 1.0f) r = 1.0f / (r * r);
        r = std::max(r - 0.05f, 0.0f);
    } else {
        r = -std::sqrt(-v);
        if (r < -1.0f) r = -1.0f / (r * r);
        r = std::min(r + 0.05f, 0.0f);
    }
    SteerFeedback = r - 0.1f * AngVel[1];
}

void Car::UpdateFeltMotion(float dt) {
    // 9. The motion the driver feels, smoothed so that the head does not
    // jitter: the push of the acceleration (g) and the turn rates of the
    // axes from the last pose.
    if (dt > 0.0f) {
        const Vec3 right{Rot[0], Rot[3], Rot[6]}, up{Rot[1], Rot[4], Rot[7]}, forward{Rot[2], Rot[5], Rot[8]};
        const Vec3 prevUp{PrevRot[1], PrevRot[4], PrevRot[7]},
            prevForward{PrevRot[2], PrevRot[5], PrevRot[8]};
        const Vec3 turnForward = (forward - prevForward) * (1.0f / dt);
        const Vec3 turnUp = (up - prevUp) * (1.0f / dt);
        // The change of one axis measured along another is a turn rate: a forward axis that moves
        // 0.02 towards the right in 0.02 s is a yaw rate of 1 rad/s.
        const float target[5] = {-AccelLocal[2] / kGravity, -AccelLocal[0] / kGravity, -Dot(turnForward, up),
                                 Dot(turnForward, right), Dot(turnUp, right)};
        // The factor stays below 1 however long the step, so the values never overshoot: a dt of
        // 0.05 closes a quarter of the gap.
        const float k = dt / (kMotionSmoothing + dt);
        for (int32_t i = 0; i < 5; ++i)
            MotionValues[i] += (target[i] - MotionValues[i]) * k;
    }
}

void Car::PushStateToBody() {
    Body.position = Vec3{Pos[0], Pos[1], Pos[2]} * 0.1f;
    Body.velocity = LoadVec3(Vel);
    // This copy stays untransposed: its columns are the car's axes, so it also turns the spin from
    // the car's frame into the world.
    Mat3 rot;
    std::memcpy(rot.m, Rot, sizeof rot.m);
    Body.rotation = Transposed(rot);
    // The car keeps its spin with the first two components negated.
    Body.angularVelocity = Mul(rot, Vec3{-AngVel[0], -AngVel[1], AngVel[2]});
    Body.centreOfMass = Vec3{CentreOfGravity[0], CentreOfGravity[1], CentreOfGravity[2]} * 0.1f;
    // The orientation is taken from the rotation just set, so that both describe the same pose.
    QuaternionFromRotation(Body.rotation, Body.orientation);
    for (int32_t i = 0; i < WheelCount; ++i) {
        Wheels[i].spinAngle = WheelAngle[i];
        Wheels[i].spinRate = WheelSpin[i];
    }
    Body.UpdateDerived();
}

float Car::TyreRadius(int32_t wheel) const {
    return wheel < 2 ? TyreRadiusFront : TyreRadiusRear;
}

// The caller sets ContactId, U and V first. On failure only Mesh, Triangle and Valid are written;
// the material fields keep their old values.
bool GroundMaterialUnderWheel(GroundContact& contact, const WheelGround& ground) {
    GroundTriangle triangle;
    // The id holds the mesh above the low 16 bits and the triangle in them: 0x00030005 is triangle
    // 5 of mesh 3.
    contact.Mesh = contact.ContactId >= 0 ? contact.ContactId >> 16 : -1;
    contact.Triangle = contact.ContactId >= 0 ? contact.ContactId & 0xFFFF : -1;
    if (contact.ContactId < 0 || !ground.Triangle(contact.ContactId, triangle)) {
        contact.Valid = 0;
        return false;
    }
    // Barycentric weights in steps of 1/256.
    const auto u = static_cast<int32_t>(std::clamp(contact.U, 0.0f, 1.0f) * 256.0f);
    const auto v = static_cast<int32_t>(std::clamp(contact.V, 0.0f, 1.0f) * 256.0f);
    // The first corner gets what the others leave: U 0.5 and V 0.25 give 128, 64 and 64. The lower
    // bound keeps it from going negative when U and V add up to more than 1.
    const int32_t w0 = std::max(256 - u - v, 0);
    auto interpolate = [&](const uint8_t values[3]) {
        return (values[0] * w0 + values[1] * u + values[2] * v) / 256;
    };
    int32_t surface = triangle.BaseSurface;
    uint32_t colour = ground.Surface(surface).Colour;
    for (int32_t c = 0; c < 3; ++c) {
        if ((triangle.BlendMode & (1u << c)) == 0) continue;
        const uint8_t values[3] = {triangle.Channel[0][c], triangle.Channel[1][c], triangle.Channel[2][c]};
        // This sharpens the transition: values up to 112 give no cover, 128 about half, and 144 or
        // more full cover.
        const int32_t w = std::clamp(interpolate(values) * 8 - 896, 0, 255);
        const uint32_t top = ground.Surface(triangle.BlendSurface[c]).Colour;
        uint32_t blended = 0;
        for (int shift = 0; shift <= 16; shift += 8) {
            const auto a = static_cast<int32_t>((top >> shift) & 0xFF);
            const auto b = static_cast<int32_t>((colour >> shift) & 0xFF);
            blended |= static_cast<uint32_t>((a * w + b * (255 - w)) / 255) << shift;
        }
        colour = blended;
        // Colours mix, but the material is a single one: the last layer with a weight above 128
        // wins, otherwise the base surface stays.
        if (w > 128) surface = triangle.BlendSurface[c];
    }
    // Higher shade values are darker: 143 or more halves the colour, 111 or less leaves it at
    // 255/256.
    const int32_t shade = std::clamp((143 - interpolate(triangle.Shade)) * 8, 0, 255);
    uint32_t shaded = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const uint32_t channel = (colour >> shift) & 0xFF;
        shaded |= (channel * static_cast<uint32_t>(128 + shade / 2) / 256) << shift;
    }
    const WheelSurface record = ground.Surface(surface);
    contact.SurfaceId = surface;
    contact.SurfaceClass = record.SurfaceClass;
    contact.BlendMode = triangle.BlendMode;
    contact.Colour = colour;
    contact.ShadedColour = shaded;
    contact.SurfaceFactor = static_cast<float>(record.Factor) * 0.01f;
    contact.Valid = 1;
    return true;
}

}  // namespace bm
