#include "drivers/track_steering.h"

#include <algorithm>
#include <cmath>

#include "drivers/path_math.h"
#include "platform/random.h"
#include "roads/float3.h"
#include "roads/track_position.h"
#include "vehicles/car.h"
#include "vehicles/car_sounds.h"

namespace bm {
namespace {

// The wheelbase (game units) of a car whose axle positions give none.
constexpr float kSteerFallbackWheelbase = 25.0f;
// Wheelspin of a computer car's driven wheels: the share of the car's speed
// (measured from at least 5 m/s) that a wheel may turn faster with full
// throttle, and how fast the throttle falls beyond it.
constexpr float kWheelspinLeastSpeed = 5.0f;
constexpr float kWheelspinFree = 0.1f;
constexpr float kWheelspinCut = 5.0f;

float SignOf(float x) {
    return x < 0.0f ? -1.0f : 1.0f;
}

// Column c of a row-by-row 3x3 matrix.
void Column(const float m[9], int c, float out[3]) {
    out[0] = m[c];
    out[1] = m[3 + c];
    out[2] = m[6 + c];
}

bool IsComputer(const Car& car) {
    return (car.Flags & kCarComputerDriven) != 0;
}

float WheelLoadFactor(const Car& car) {
    const float mass = pathmath::DivisorOr(car.MassCopy, 1000.0f);
    const float load = car.WheelLoad[0] + car.WheelLoad[1] + car.WheelLoad[2] + car.WheelLoad[3];
    return std::isfinite(load) ? load / mass : 0.0f;
}

// The most throttle a computer car gives while a driven wheel on the ground
// turns faster than the car moves: full up to a tenth more than the car's
// speed, none from a third more on. The speed control itself knows nothing
// of wheelspin, and the low gears of a strong car spin its driven wheels:
// sliding sideways under full throttle, the car spun off the road (in first
// gear a spinning wheel also keeps the gearbox from shifting up).
float WheelspinThrottle(const Car& car, float speed) {
    const int32_t first = car.DriveLayout == 0 ? 2 : 0;
    const int32_t last = std::min(car.DriveLayout == 1 ? 1 : 3, car.WheelCount - 1);
    float rim = 0.0f;
    for (int32_t i = first; i <= last; ++i) {
        const Wheel& wheel = car.Wheels[i];
        if (wheel.onGround) rim = std::max(rim, wheel.spinRate * wheel.radius);
    }
    const float excess = (rim - speed) / std::max(speed, kWheelspinLeastSpeed);
    if (!std::isfinite(excess)) return 1.0f;
    return std::clamp(1.0f - (excess - kWheelspinFree) * kWheelspinCut, 0.0f, 1.0f);
}

}  // namespace

float GripCorrectionValue(const Car& car) {
    return std::isfinite(car.Restoring) ? car.Restoring : 0.0f;
}

float GripAcceleration(const Car& car, float gravity) {
    return pathmath::DivisorOr(car.Grip, 1.0f) * pathmath::DivisorOr(car.KiGripFactor, 1.0f) *
           std::min(WheelLoadFactor(car), gravity);
}

float NitroHoldBack(const Car& car) {
    const int32_t wheels = std::clamp(car.WheelCount, 0, kCarWheelSlots);
    float most = 0.0f;
    for (int32_t i = 0; i < wheels; ++i)
        if (std::isfinite(car.SkidAmount[i])) most = std::max(most, car.SkidAmount[i]);
    return most;
}

float LimitLateralCorrection(float delta, float u, float curveYaw, float D, float grip) {
    if (!(u > 1.0f) || !(grip > 0.0f) || !(D != 0.0f)) return delta;
    // The yaw rate a steering angle delta adds at speed u: u x delta / (D x 0.1).
    const float perAngle = u / (D * 0.1f);
    const float most = grip / u;
    const float high = std::max((most - curveYaw) / perAngle, 0.0f);
    const float low = std::min((-most - curveYaw) / perAngle, 0.0f);
    return std::clamp(delta, low, high);
}

namespace {

// The steering urgency, the blend between the ideal line and the lateral
// target, and the lateral aim (game units across the road).
void UpdateLateralAim(CarKi& ki, CarAdvice& advice, const TrackPosition& tp, bool exactAim, float dt,
                      float left, float right) {
    const float L = tp.lateral;
    const float I = tp.idealOffset;

    // 2. Urgency.
    advice.SteerUrgency = std::clamp(advice.SteerUrgency, 0.2f, 4.0f);
    if (ki.LateralBlend == 0.0f) {
        ki.SmoothedUrgency = advice.SteerUrgency;
    } else {
        const float step = 5.0f * dt;
        const float d = advice.SteerUrgency - ki.SmoothedUrgency;
        ki.SmoothedUrgency += std::clamp(d, -step, step);
    }

    // 3. The blend between the ideal line and the aim.
    if (advice.LateralTargetSet == 0) {
        if (ki.LateralBlend > 0.0f) {
            advice.LateralTarget = I;
            ki.LateralBlend -= (std::fabs(L - I) <= 8.0f ? 2.0f : 0.5f) * dt;
        }
        if (ki.LateralBlend <= 0.0f) {
            ki.LateralAim = L;
            ki.LateralBlend = 0.0f;
            ki.LeftRamp = ki.RightRamp = 0.0f;
        }
    } else {
        ki.LateralBlend = std::min(ki.LateralBlend + 2.0f * dt, 1.0f);
    }

    // 4. The aim.
    if (ki.LateralBlend > 0.0f) {
        if (exactAim) {
            ki.LateralAim = advice.LateralTarget;
        } else {
            const float want = advice.LateralTarget - L;
            float& ramp = want >= 0.0f ? ki.RightRamp : ki.LeftRamp;
            (want >= 0.0f ? ki.LeftRamp : ki.RightRamp) = 0.0f;
            ramp = std::min(ramp + dt, 1.0f);
            const float most = ramp * 48.0f / std::max(ki.SmoothedUrgency, 0.2f);
            ki.LateralAim = L + std::clamp(want, -most, most);
        }
        ki.LateralAim = std::clamp(ki.LateralAim, left, right);
        const float w = tp.thirdExtent;
        if (w > 0.0f) ki.LateralAim = L < 0.0f ? std::min(ki.LateralAim, -w) : std::max(ki.LateralAim, w);
    }
}
}  // namespace

void UpdateTrackSteering(RoadState& roads, Car& car, bool exactAim, const KiDriverContext& context) {
    CarRoads* r = RoadsOf(roads, car);
    if (r == nullptr || !roads.track.loaded()) return;
    CarKi& ki = r->ki;
    CarAdvice& advice = r->advice;
    const TrackPosition& tp = r->trackPosition;
    const float dt = context.FrameTime;
    const float L = tp.lateral;
    const float I = tp.idealOffset;
    const float left = tp.leftEdge;
    const float right = std::max(tp.rightEdge, left);
    const float previousYaw = ki.YawDemand;
    ki.YawDemand = 0.0f;

    // 1. Off the road: back to the ideal line.
    float steering = 0.0f;
    if (L > right) {
        if (!(advice.LateralTargetSet != 0 && advice.SteerUrgency <= 1.0f)) advice.SteerUrgency = 1.0f;
        if (advice.LateralTargetSet == 0) advice.LateralTarget = I;
        advice.LateralTargetSet = 1;
    } else if (L < left) {
        if (!(advice.LateralTargetSet != 0 && advice.SteerUrgency <= 1.0f)) advice.SteerUrgency = 1.0f;
        advice.LateralTargetSet = 1;
        advice.LateralTarget = I;
    }

    // 2. to 4. Urgency, the blend between the ideal line and the aim, and the aim.
    UpdateLateralAim(ki, advice, tp, exactAim, dt, left, right);
    const float blend = ki.LateralBlend;
    const float aim = ki.LateralAim;

    // 5. The curve radius at the aim.
    float radius = advice.RoadRadiusHere;
    if (radius != 0.0f) {
        const float shifted = radius - (aim - I) * blend * 0.1f;
        radius = std::fabs(shifted) < 5.0f ? SignOf(radius) * 5.0f : shifted;
    }

    // 6. The look-ahead frame, and the forward speed.
    const float a = car.MountFront[2];
    const float b = car.MountRear[2];
    const float D = pathmath::DivisorOr(a - b, kSteerFallbackWheelbase);
    float forward[3];
    Column(car.Rot, 2, forward);
    TrackPosition ahead = tp;
    UpdateTrackPosition(roads.track, ahead, car.Pos[0] + forward[0] * b, car.Pos[1] + forward[1] * b,
                        car.Pos[2] + forward[2] * b);
    float idealForward[3], idealSide[3];
    Column(tp.idealFrame, 2, idealForward);
    Column(tp.idealFrame, 0, idealSide);
    const float u = float3::Dot3(car.Vel, idealForward);
    const float sideSpeed = float3::Dot3(car.Vel, idealSide);

    // 7. Lateral error, metres.
    float e = (std::clamp((1.0f - blend) * I + blend * aim, left, right) - L) * 0.1f;
    if (std::fabs(e) >= 1.0f) e = SignOf(e) * std::sqrt(std::fabs(e));

    // 8. Heading against the look-ahead frame.
    float aheadSide[3], aheadUp[3], aheadForward[3];
    Column(ahead.idealFrame, 0, aheadSide);
    Column(ahead.idealFrame, 1, aheadUp);
    Column(ahead.idealFrame, 2, aheadForward);
    const float upPart = float3::Dot3(forward, aheadUp);
    const float flat[3] = {forward[0] - aheadUp[0] * upPart, forward[1] - aheadUp[1] * upPart,
                           forward[2] - aheadUp[2] * upPart};
    if (std::sqrt(float3::Dot3(flat, flat)) >= 0.0001f) {
        const float x = float3::Dot3(flat, aheadSide);
        const float y = float3::Dot3(flat, aheadForward);
        const float angle = y <= 0.1f ? 0.6f * SignOf(x) : std::atan(x / y);
        steering = -angle;
    }

    // 9. The curve.
    if (radius != 0.0f) {
        ki.YawDemand += u / radius;
        steering += std::asin(std::clamp(D * 0.1f / radius, -1.0f, 1.0f));
    }

    // 10. Lateral correction.
    float k = u * u / 27.0f;
    if (blend > 0.0f && ki.SmoothedUrgency < 4.0f) {
        const float U = std::clamp(ki.SmoothedUrgency, 0.5f, 4.0f);
        k /= ((4.0f / U) * 0.33f + 0.67f) * blend + (1.0f - blend);
    }
    float delta = std::clamp(std::atan((e - 0.1f * sideSpeed) / (((k + 5.0f) / D) * 25.0f)), -0.3f, 0.3f);
    // At speed the correction alone can ask several times the tyres' grip
    // (an eager lateral target at 26 m/s asked for 17 m/s^2): the car swerved
    // and, swinging back, spun off the road. It keeps within the grip the
    // curve leaves.
    delta = LimitLateralCorrection(delta, u, ki.YawDemand, D, GripAcceleration(car, context.Gravity));
    steering += delta;
    ki.YawDemand += u * delta / (D * 0.1f);

    // 11. Grip correction.
    if (ki.YawDemand != 0.0f) {
        const float R = u / ki.YawDemand;
        if (R != 0.0f && std::isfinite(R)) {
            const float c = u * u / std::fabs(R);
            const float bank = std::clamp(tp.roadFrame[3], -1.0f, 1.0f);
            const float banked = bank * context.Gravity * 2.8f;
            const float need = std::max(R > 0.0f ? c + banked : c - banked, 0.0f);
            const float load = std::max(WheelLoadFactor(car), 3.33f);
            const float grip = pathmath::DivisorOr(car.Grip, 1.0f);
            const float F = pathmath::DivisorOr(car.KiGripFactor, 1.0f);
            const float x = std::min(need / (grip * F * load), 1.5f);
            steering += SignOf(R) * std::asin(std::min(x * x * GripCorrectionValue(car) * 0.5f, 1.0f));
        }
    }

    // 12. Yaw damping against the car's own turning.
    const Vec3 spin = car.Body.angularVelocity;  // the body's, world axes
    const float spinWorld[3] = {spin.x, spin.y, spin.z};
    float y = (previousYaw + ki.YawDemand) * 0.5f + float3::Dot3(spinWorld, aheadUp);
    if (std::fabs(y) > 0.0001f && u > 0.0f) {
        y = std::clamp(y, -5.0f, 5.0f);
        if (std::fabs(y) < 1.0f) y *= std::fabs(y);
        const float z = std::asin(
            std::clamp((D * 0.1f) / (u + 1.0f) * y * std::min(car.Speed * 0.0666667f, 1.0f), -1.0f, 1.0f));
        if (z * ki.YawDemand < 0.0f)
            ki.LaunchLimit = std::max(ki.LaunchLimit, std::min(std::fabs(z) * 12.0f, 1.0f));
        steering += 2.0f * z;
    }

    // 13. Out.
    if (!std::isfinite(steering)) steering = 0.0f;
    car.SteerTarget = std::clamp(steering, -0.6f, 0.6f);
    car.SmoothSteering(false, dt);
}

void ComputeSpeedControl(RoadState& roads, Car& car, const KiDriverContext& context, int32_t drivingAssist) {
    CarRoads* r = RoadsOf(roads, car);
    if (r == nullptr) return;
    CarKi& ki = r->ki;
    CarAdvice& advice = r->advice;
    const bool computer = IsComputer(car);
    const float dt = context.FrameTime;
    const float strength = ki.KiStrength;
    const float speed = std::isfinite(car.Speed) ? car.Speed : 0.0f;

    // 1. Grip acceleration.
    const float load = std::min(WheelLoadFactor(car), context.Gravity);
    const float A = pathmath::DivisorOr(car.Grip, 1.0f) * load * (computer ? strength : 0.9f);

    // 2. What a curve leaves of it.
    float q = 1.0f;
    if (advice.RoadRadiusHere != 0.0f) {
        const float left = std::max(A - speed * speed / std::fabs(advice.RoadRadiusHere), 0.5f);
        q = A > 0.0f ? std::min(left / A, 1.0f) : 1.0f;
    }

    // 3. Brake, with a hysteresis.
    const float demand = advice.BrakeDemand;
    float b = 0.0f;
    if (car.Brake > 0.25f) {
        if (demand > 0.25f) b = demand;
    } else if (demand > 0.98f) {
        b = demand;
    }

    // 4. Target speed.
    float target = demand > 0.1f ? advice.AdvisedSpeed : kKiNoLimit;
    if (computer) target = std::min(target, ki.KiSpeedLimit);
    if ((car.Flags & kCarOutOfRace) != 0) target = std::min(target, 16.67f);
    ki.TargetSpeed = target;

    // 5. Throttle against overspeed.
    float throttle = 0.0f;
    float brake = 0.0f;
    if (b < 0.25f) {
        const float over = (speed - target) * 3.6f;
        if (over > 1.0f) {
            throttle = 0.0f;
        } else if (over >= -5.0f) {
            throttle = std::clamp(1.0f - std::min((over + 5.0f) / 6.0f, 1.0f), 0.0f, 1.0f);
        } else {
            throttle = q > 0.0f ? 1.0f : 0.0f;
        }
    } else {
        brake = std::clamp(b, 0.0f, 1.0f);
    }

    // 6. What the curve leaves.
    if (demand >= 1.0f) car.BrakeHold = 0;
    brake = std::min(brake, std::max(q, 0.3f));
    throttle = std::min(throttle, std::sqrt(std::min(3.0f * q, 1.0f)));

    // 7. A weaker driver holds back its throttle.
    if (computer) {
        const float hold = (1.0f - strength) * 1.6666666f * 15.0f;
        advice.ThrottleHold += throttle < 1.0f ? 4.0f * dt : -dt;
        advice.ThrottleHold = std::clamp(advice.ThrottleHold, 0.0f, std::max(hold, 0.0f));
        throttle *= 1.0f - advice.ThrottleHold / (hold + 0.001f) * (1.0f - strength);
    }

    // 8. Launch limit after a counter-steer correction.
    if (advice.LateralTargetSet == 0 && !context.LaunchHold && ki.LaunchLimit > 0.0f) {
        throttle = std::min(throttle, 1.0f - ki.LaunchLimit * ki.LaunchLimit);
        ki.LaunchLimit = std::max(ki.LaunchLimit - dt, 0.0f);
    } else {
        ki.LaunchLimit = 0.0f;
    }

    // A computer car eases its throttle while its driven wheels spin.
    if (computer) throttle = std::min(throttle, WheelspinThrottle(car, speed));

    // 9. Pedals.
    if (computer) {
        brake = std::min(std::max(brake, ki.KiBrakeDemand), 1.0f);
        car.Brake = brake / pathmath::DivisorOr(car.KiGripFactor, 1.0f) * 0.95f;
        car.Throttle = throttle;
    } else {
        brake *= 0.95f;
        if (drivingAssist == 2) car.Brake = std::max(car.Brake, brake);
        car.Throttle = std::min(car.Throttle, throttle);
    }

    // 10. Only a computer car's nitro: the nitro a player fires stays the
    // player's while the driving assist runs.
    if (computer) UpdateAiNitro(roads, car, context);
}

void UpdateAiNitro(RoadState& roads, Car& car, const KiDriverContext& context) {
    CarRoads* r = RoadsOf(roads, car);
    if (r == nullptr) return;
    CarKi& ki = r->ki;
    CarAdvice& advice = r->advice;
    const float dt = context.FrameTime;
    const bool jump = advice.JumpSpeedAhead != 0;

    // 1.
    car.NitroActive = 0;
    if (!context.NitroAllowed && !jump) return;

    // 2. Whether the car may fire.
    const float reserve = car.NitroAmount;  // drained by the drivetrain while the nitro burns
    const float hold = NitroHoldBack(car);
    const float block = NitroBlock(car);
    const bool hasTarget = car.AiRole >= kKiFollows && car.AiRole <= kKiPursues;
    if ((!(reserve > 0.0f) && !jump) || !IsComputer(car) || (car.Flags & kCarHeldAtStart) != 0)
        advice.FreeToAccelerate = 0;
    if (!hasTarget && car.Throttle < 1.0f) advice.FreeToAccelerate = 0;
    if (std::fabs(car.SteerTarget) > 0.1f) advice.FreeToAccelerate = 0;
    if (block > 0.0f) {
        advice.FreeToAccelerate = 0;
        car.KiNitroTimer = 2.0f;
    }
    const bool free = advice.FreeToAccelerate != 0;

    if (car.NitroTime != 0.0f) {
        // 3. A burst runs.
        if (free && hold < 0.9f && car.Throttle == 1.0f && car.NitroTime > 0.0f) {
            car.NitroActive = 1;
            ki.NitroDelay = 0.3f;
        } else if (!jump) {
            if (ki.NitroExtension > 0.0f) {
                car.NitroActive = 1;
                car.NitroTime = ki.NitroExtension;
            } else {
                car.NitroTime = 0.0f;
            }
            ki.NitroDelay = 0.3f;
        } else {
            car.NitroActive = 1;
        }
    } else if (free && car.Gear > 1 && hold < 0.5f && !(car.KiNitroTimer > 0.0f) &&
               car.NitroCount < ki.NitroMaximum) {
        // 4. A new burst.
        if (ki.NitroDelay > 0.0f && !jump) {
            ki.NitroDelay -= dt;
        } else {
            car.NitroActive = 1;
            car.NitroTime = static_cast<float>(SimpleRandom() % 1000u) * 0.003f + 2.0f;
            ki.NitroExtension = 1.0f - ki.KiStrength * 0.5f;
            if (ki.KiModuleActive == 0 && !jump) ++car.NitroCount;
            // Without a free voice the burst goes on silent.
            if (context.NitroAllowed)
                static_cast<void>(
                    PlayNitroSound(context.Frame.SampleTable(), car.Slot, car, context.SplitScreen));
            float cooldown = static_cast<float>(SimpleRandom() % 1000u) * 0.002f + 1.0f;
            if (ki.KiModuleActive == 0) cooldown += static_cast<float>(context.Racers - car.Position);
            if (reserve < 0.1f && !jump) cooldown += 30.0f;
            car.KiNitroTimer = cooldown;
        }
    } else {
        ki.NitroDelay = 0.3f;
    }

    // 5. Clocks.
    car.NitroTime = car.NitroTime > 0.0f ? car.NitroTime - dt : 0.0f;
    ki.NitroExtension = ki.NitroExtension > 0.0f ? ki.NitroExtension - dt : 0.0f;
    if (car.NitroActive == 0 && car.KiNitroTimer > 0.0f) car.KiNitroTimer -= dt;
}

}  // namespace bm
