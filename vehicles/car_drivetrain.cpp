// The drivetrain: the control values into brake and drive torque, slip
// stiffness and inertia of every wheel; the engine, clutch, nitro and the
// automatic gearbox.
#include <algorithm>
#include <cmath>

#include "platform/random.h"
#include "race/race_tunables.h"
#include "vehicles/car.h"

namespace bm {
namespace {

// rpm to rad/s and back.
constexpr float kRadPerRpm = 0.10471204f;
constexpr float kRpmPerRad = 9.55f;

// A driven wheel whose rim lags the ground under it by more than this
// (m/s), and by more than this share of the ground speed, is held back by
// the brake or the engine. A tyre that transmits drive or brake force slips
// a little; these leave that alone.
constexpr float kHeldBackLeast = 1.0f;
constexpr float kHeldBackShare = 0.1f;

float Clamp01(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}

float MoveTowards(float value, float target, float step) {
    if (value < target) return std::min(value + step, target);
    return std::max(value - step, target);
}

}  // namespace

float GearRatioOf(const CarHandling& handling, int32_t gear) {
    if (gear < -1 || gear > handling.GearCount) return 0.0f;
    return handling.GearTotalRatio[gear + 1];
}

float EngineTorqueOf(const CarHandling& handling, bool nitro, float rpm, float throttle) {
    if (!(rpm >= 0.0f)) return 0.0f;
    const float step = nitro ? handling.RpmStep * 1.2f : handling.RpmStep;
    const float x = rpm / step;
    float torque = 0.0f;
    if (x < 31.0f) {
        const auto i = static_cast<int32_t>(x);
        torque =
            handling.Torque[i] + (handling.Torque[i + 1] - handling.Torque[i]) * (x - static_cast<float>(i));
    }
    if (nitro) torque *= 3.0f;
    return torque * throttle - ((1.0f - throttle) * 0.8f + 0.2f) * rpm * kRadPerRpm * handling.EngineDragB;
}

float Car::GearRatioOf(int32_t gear) const {
    return bm::GearRatioOf(*this, gear);
}

int32_t Car::NextGearUp(int32_t gear) const {
    for (int32_t g = std::max(gear + 1, 1); g <= GearCount; ++g) {
        if (BrokenGear[g + 1] == 0) return g;
    }
    return gear;
}

int32_t Car::NextGearDown(int32_t gear) const {
    for (int32_t g = gear - 1; g >= 1; --g) {
        if (BrokenGear[g + 1] == 0) return g;
    }
    return gear;
}

bool Car::WheelHeldBack(int32_t wheel) const {
    const Wheel& w = Wheels[wheel];
    if (!w.onGround) return false;
    // The slip is the rim speed minus the ground's speed along the wheel.
    const float rim = w.radius * w.spinRate;
    const float ground = rim - SlipLong[wheel];
    const float lag = std::max(kHeldBackLeast, kHeldBackShare * std::fabs(ground));
    return ground >= 0.0f ? rim < ground - lag : rim > ground + lag;
}

void Car::ShiftTo(int32_t gear) {
    Gear = static_cast<int16_t>(gear);
    ShiftSoundTimer = 0;
    Clutch = 0.0f;
    ShiftTimer = gear == 1 ? 0.0f : 0.5f;
    const float severity = GearboxComponent.Severity;
    if (gear != 1 && severity > 0.0f)
        ShiftTimer += static_cast<float>(SimpleRandom() % 1000u) * severity * 0.003f;
}

float Car::EngineTorque(float rpm, float throttle) const {
    return EngineTorqueOf(*this, NitroActive != 0, rpm, throttle);
}

void Car::UpdateDrivetrain(const CarDriveContext& context) {
    const float dt = context.FrameTime;
    const bool player = (Flags & kCarComputerDriven) == 0;
    const float gravity = Tunables().Gravity;
    const float fakedBrakeGrip = Tunables().FakedBrakeGrip;

    // 1. The rpm's rate of change.
    RpmRate = PrevDt > 0.0f ? (EngineRpm - PrevRpm) / PrevDt : 0.0f;

    // 2. and 3. Brakes and slip stiffness.
    ApplyBrakes(player, gravity, fakedBrakeGrip);

    // 4. Nitro.
    if (!NitroInfinite) {
        if (NitroAmount <= 0.0f) NitroActive = 0;
        if (NitroActive && !(player && context.UnlimitedNitro))
            NitroAmount = std::max(NitroAmount - 0.075f * dt, 0.0f);
    }
    const float m = NitroActive ? 3.0f : 1.0f;

    // 5. The driven wheels.
    int32_t layout = CarData.Antrieb;
    if (NitroActive && Gear >= 2) layout = 2;
    if (context.AllWheel) {
        if (Gear >= 2 || (layout == 2 && Speed > 2.5f)) {
            layout = 2;
        } else if (layout == 2) {
            layout = CarData.Antrieb == 2 ? 0 : CarData.Antrieb;
        }
    }
    DriveLayout = static_cast<int16_t>(layout);
    const int32_t firstDriven = layout == 0 ? 2 : 0;
    const int32_t lastDriven = layout == 1 ? 1 : 3;

    // 6. Burnout.
    const bool burnout = player && WheelCount == 4 && layout == 0 && Gear == 1 &&
                         (TyreState[2] == 1 || TyreState[3] == 1) && Wheels[2].onGround &&
                         Wheels[3].onGround && CarData.Boost <= 1.01f;
    RearSlideFactor =
        burnout ? std::min(RearSlideFactor + 8.0f * dt, 1.0f) : std::max(RearSlideFactor - 4.0f * dt, 0.0f);

    // 7. Idle.
    const float idle = std::min(MaxRpm * 0.18f, 750.0f);
    if (idle > 0.0f) Throttle = std::max(Throttle, Clamp01((idle - EngineRpm) / (idle * 1.1f)));

    // 8. The rpm the driven wheels impose through the gear.
    float spin = 0.0f;
    for (int32_t i = firstDriven; i <= lastDriven; ++i)
        spin += Wheels[i].spinRate;
    const float wheelRpm = spin / static_cast<float>(lastDriven - firstDriven + 1) * kRpmPerRad;
    const float wheelRpmLow = std::max(wheelRpm, 20.0f);
    const float transRpm = GearRatioOf(Gear) * wheelRpm;

    // 9. Shift cooldown.
    ShiftCooldown = MoveTowards(ShiftCooldown, 0.0f, dt);

    // 10. Slipping driven wheels; a locked one opens the clutch. A driven
    // wheel that the brake or the engine holds back behind the ground under
    // it counts too: its spin would make the gearbox choose a gear for a
    // speed the car does not have (a lower gear, whose engine braking holds
    // the wheel back further).
    bool slipping = false;
    for (int32_t i = firstDriven; i <= lastDriven; ++i) {
        if (TyreState[i] == 2) {
            slipping = true;
            Clutch = 0.0f;
        } else if ((TyreState[i] == 1 && (Gear == 1 || !Wheels[i].onGround)) || WheelHeldBack(i)) {
            slipping = true;
        }
    }

    // 11. The automatic gearbox: the gear with more wheel torque.
    if (!slipping && (context.AutomaticGearbox || !player) && Gear >= 1) ShiftAutomatically(wheelRpmLow);

    // 12. Clutch.
    UpdateClutch(dt, transRpm);

    // 13. The throttle that reaches the engine.
    float throttle = NitroActive ? 1.0f : Throttle;
    if (ShiftTimer > 0.0f) {
        Clutch = 0.0f;
        ShiftTimer -= CarData.Boost * dt * 2.0f;
        throttle = 0.0f;
    }
    if (SpeedLimit > 0.0f) {
        const float e = (Speed - SpeedLimit) * 3.6f;
        if (e > -1.0f) throttle *= 1.0f - (std::min(e, 1.0f) + 1.0f) * 0.5f;
    }
    if (EngineStutterTime > 0.0f) {
        throttle = std::min(throttle, 0.25f);
        NitroActive = 0;
    }
    if (Wrecked) throttle = 0.0f;
    ThrottleEff = throttle;

    // 14. The transmission drags the engine along.
    PrevRpm = EngineRpm;
    const float capacity = Gear == 0 ? 0.0f : TorqueMax2 * Clutch * m;
    if (PrevDt > 0.0f) {
        const float accel = (transRpm - PrevTransRpm) * kRadPerRpm / PrevDt;
        const float q = std::clamp(EngineInertia * accel * m, -capacity, capacity);
        EngineRpm += PrevDt * q * kRpmPerRad / (EngineInertia * m);
    }
    EngineRpmBeforeClutch = EngineRpm;

    // 15. Rev limiter.
    const float zero = NitroActive ? ZeroTorqueRpmBoost : ZeroTorqueRpm;
    const float limit = zero - 0.01f * zero + static_cast<float>(CarData.DzbOffset);
    if (LimiterRpm == 0.0f && EngineRpmBeforeClutch > limit) {
        const float first = GearRatioOf(1);
        const float current = GearRatioOf(Gear);
        const float gearFactor = first != 0.0f && current != 0.0f ? current / first : 1.0f;
        LimiterRpm = limit - ZeroTorqueRpm / (NitroActive ? 28.0f : 18.0f) * gearFactor;
    } else if (LimiterRpm != 0.0f && EngineRpmBeforeClutch < LimiterRpm) {
        LimiterRpm = 0.0f;
    }
    if (LimiterRpm != 0.0f) throttle = 0.0f;

    // 16. Engine torque.
    EngineTorqueNow = EngineTorque(EngineRpmBeforeClutch, throttle);

    // 17. Clutch torque.
    const float wanted =
        dt > 0.0f ? EngineInertia * (EngineRpm - transRpm) * kRadPerRpm / dt * m + EngineTorqueNow : 0.0f;
    const float clutchTorque = std::clamp(wanted, -capacity, capacity);
    EngineRpm = std::max(EngineRpm + (EngineTorqueNow - clutchTorque) * dt * kRpmPerRad / (EngineInertia * m),
                         100.0f);
    ClutchTorque = clutchTorque;
    PrevTransRpm = transRpm;
    DriveTorque = GearRatioOf(Gear) * clutchTorque;

    // 18. and 19. Drive torque and inertia per wheel.
    SplitDriveTorque(layout, firstDriven, lastDriven, m);

    // 20.
    PrevDt = dt;
}

void Car::ApplyBrakes(bool player, float gravity, float fakedBrakeGrip) {
    // 2. Brakes, split by the axle loads; loads that cancel split evenly.
    const float front = WheelLoad[0] + WheelLoad[1] + 0.01f;
    const float rear = WheelLoad[2] + WheelLoad[3] + 0.01f;
    const float loads = front + rear;
    const float frontShare =
        (loads != 0.0f && std::isfinite(loads) ? Clamp01(front / loads) : 0.5f) * 0.8f + 0.1f;
    const float handbrake = Handbrake * Wheels[2].grip * Wheels[2].radius * Body.mass * gravity;
    float pedal = 1.0f;
    if (player) {
        if (BrakeDown) pedal = BrakeRamp * BrakeRamp * 0.65f + 0.35f;
        if (BrakeHeld) pedal *= BrakeDown ? 1.0f + (fakedBrakeGrip - 1.0f) * BrakeRamp : fakedBrakeGrip;
    }
    const float pedalTorque = (CarData.BrakeFactor + 0.05f) * pedal * Brake * Wheels[0].grip *
                              Wheels[0].radius * Body.mass * gravity;
    const float brake = std::max(handbrake, pedalTorque);
    for (int32_t i = 0; i < WheelCount; ++i) {
        const float share = i < 2 ? frontShare : (i < 4 ? 1.0f - frontShare : 0.5f);
        Wheels[i].brakeTorque = std::max(brake * share, 2.0f);
    }

    // 3. Slip stiffness falls with wheelspin.
    for (int32_t i = 0; i < WheelCount; ++i) {
        Wheel& wheel = Wheels[i];
        const float rim = std::fabs(wheel.spinRate * wheel.radius);
        float slip, reduction;
        if (i < 2) {
            slip = SlipFront, reduction = SlipRedFront;
        } else if (i < 4) {
            slip = SlipRear, reduction = SlipRedRear;
        } else {
            slip = (SlipFront + SlipRear) * 0.5f, reduction = (SlipRedFront + SlipRedRear) * 0.5f;
        }
        float s = 1.0f / slip;
        if (rim > 10.0f) s *= (rim - 10.0f) / reduction + 1.0f;
        wheel.skidScale = s;
        (i < 2 ? FrontSlipEff : RearSlipEff) = 1.0f / s;
    }
}

void Car::UpdateClutch(float dt, float transRpm) {
    if (dt > 0.0f) {
        if (Gear == 0 || EngineRpm < 200.0f) {
            Clutch = 0.0f;
        } else if (Clutch < 1.0f) {
            if (EngineRpm < 0.2f * MaxRpm && transRpm < 0.2f * MaxRpm) {
                Clutch = 0.0f;
            } else if (transRpm > EngineRpm) {
                if (transRpm > 500.0f) Clutch = 1.0f;
            } else {
                const float span = MaxRpm - 0.33f * MaxRpm;
                const float mean = (PrevRpm + EngineRpm) * 0.5f;
                const float p = span > 0.0f ? std::clamp((mean - transRpm) / span * 0.66f, 0.0f, 0.5f) : 0.0f;
                const float target =
                    span > 0.0f ? Clamp01((0.5f - p) * 0.5f + (mean - 0.33f * MaxRpm) / span * 2.0f) : 1.0f;
                Clutch = MoveTowards(Clutch, target, 6.0f * dt);
            }
        }
    }
}

void Car::SplitDriveTorque(int32_t layout, int32_t firstDriven, int32_t lastDriven, float m) {
    // 18. Drive torque per wheel: each axle split by its wheel loads and the
    // differential lock.
    const float lock = DiffLock;
    const float open = (1.0f - lock) * 0.5f;
    auto split = [&](int32_t left, float axleTorque) {
        const float a = std::max(WheelLoad[left], 0.0f) + 1.0f;
        const float b = std::max(WheelLoad[left + 1], 0.0f) + 1.0f;
        const float n = 1.0f / (a + b);
        Wheels[left].driveTorque = (n * a * lock + open) * axleTorque;
        Wheels[left + 1].driveTorque = (n * b * lock + open) * axleTorque;
    };
    float frontTorque = 0.0f, rearTorque = 0.0f;
    if (layout == 1) {
        frontTorque = DriveTorque;
    } else if (layout == 0) {
        rearTorque = DriveTorque;
    } else {
        frontTorque = DriveTorque * (1.0f - static_cast<float>(CarData.AwdRearShare) * 0.01f);
        rearTorque = DriveTorque - frontTorque;
    }
    split(0, frontTorque);
    split(2, rearTorque);
    for (int32_t i = 4; i < WheelCount; ++i)
        Wheels[i].driveTorque = 0.0f;

    // 19. Wheel inertia with the engine's share.
    const float ratio = GearRatioOf(Gear);
    for (int32_t i = 0; i < WheelCount; ++i) {
        Wheel& wheel = Wheels[i];
        wheel.spinInertia = 3.0f * wheel.radius;
        if (i >= firstDriven && i <= lastDriven && Clutch > 0.0f && Gear != 0)
            wheel.spinInertia += std::fabs(m * EngineInertia * ratio * ratio) * (layout == 2 ? 0.25f : 0.5f);
    }
}

void Car::ShiftAutomatically(float wheelRpmLow) {
    auto wheelTorque = [&](int32_t gear) {
        const float ratio = GearRatioOf(gear);
        return EngineTorque(ratio * wheelRpmLow, 1.0f) * ratio;
    };
    if (ShiftCooldown >= 0.0f && Gear >= 2 && wheelTorque(Gear - 1) * 0.95f > wheelTorque(Gear)) {
        const int32_t lower = NextGearDown(Gear);
        if (lower != Gear) {
            ShiftTo(lower);
            ShiftCooldown = 0.5f;
        }
    } else if (ShiftCooldown <= 0.0f && Gear < GearCount &&
               wheelTorque(Gear + 1) * 0.95f > wheelTorque(Gear)) {
        const int32_t higher = NextGearUp(Gear);
        if (higher != Gear) {
            ShiftTo(higher);
            ShiftCooldown = -1.5f;
        }
    }
}

}  // namespace bm
