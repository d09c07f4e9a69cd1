// Player control: the controller's action state into steering, pedals,
// gears, reversing, nitro, lights, horn, siren, view and the buttons; and
// the steering itself with its Ackermann split.
#include <algorithm>
#include <array>
#include <cmath>

#include "race/race_interfaces.h"
#include "race/race_tunables.h"
#include "vehicles/car.h"
#include "vehicles/car_sounds.h"

namespace bm {
namespace {

// Zero input gives 0, so Sign(x) * x * x squares an axis and keeps its direction without a special
// case for centre.
float Sign(float x) {
    return x < 0.0f ? -1.0f : (x > 0.0f ? 1.0f : 0.0f);
}

bool Has(uint32_t bits, uint32_t bit) {
    return (bits & bit) != 0;
}

}  // namespace

// The script gets the slot, then 1 only for state 1, then whether the siren is on. State 2 is thus
// reported as 0, 1. A null script makes this a no-op.
void Car::SirenChanged(MissionScript* script) const {
    if (script == nullptr) return;
    const std::array<ScriptArg, 3> args = {ScriptArg::CarIndex(Slot), ScriptArg::Int(SirenState == 1 ? 1 : 0),
                                           ScriptArg::Int(SirenOn ? 1 : 0)};
    script->Call("OnSirenChanged", args);
}

// Order matters: steering comes first because it yields the forward speed, then gears and
// reversing, then the pedals, which need this step's ReverseState. With null input or locked
// controls it returns early, and the pedals and steering keep their previous values.
void Car::UpdatePlayerControl(bool controlsLocked, const CarControlInput* input,
                              const CarControlContext& context) {
    const float dt = context.FrameTime;

    // 1. Player-driven this step.
    Flags &= ~kCarComputerDriven;
    KiGripFactor = 1.0f;
    if (input == nullptr) return;
    const uint32_t held = input->Held;
    const uint32_t pressed = input->Pressed;

    // 2. Look back.
    const uint8_t lookBack = Has(held, kCarActLookBack) && !LookBackBlocked ? 1 : 0;
    if (lookBack != LookBack) {
        LookBack = lookBack;
        if (context.Events != nullptr) context.Events->LookBackChanged(*this);
    }

    // 3. Horn and the headlight button.
    Horn = Has(held, kCarActHorn) ? 1.0f : 0.0f;
    HeadlightHeld = Has(held, kCarActHeadlight) ? 1 : 0;

    // 4. Headlights at night: held for 0.4 s switches low and high beam.
    if (context.Night) {
        // The timer doubles as a latch. After a switch it sits at -1, which stops counting until
        // release resets it to 0, so one long hold switches the beam once.
        if (!HeadlightHeld) {
            LightTimer = 0.0f;
        } else if (LightTimer >= 0.0f) {
            LightTimer += dt;
            if (LightTimer >= 0.4f) {
                LightTimer = -1.0f;
                LightMode = LightMode == 1 ? 2 : 1;
            }
        }
    }

    // 5. Indicators.
    const uint32_t indicatorBits[3] = {kCarActIndicator1, kCarActIndicator2, kCarActIndicator3};
    for (int16_t k = 1; k <= 3; ++k) {
        // Pressing the active indicator turns it off, another one replaces it. If 1 and 3 arrive
        // together from off, the loop sets 1 and then 3, so the higher one stays.
        if (Has(pressed, indicatorBits[k - 1])) Indicator = Indicator == k ? int16_t{0} : k;
    }

    // 6. Siren: 0, 2, 0 ... (a tank stops at 1 on the way).
    if (Has(pressed, kCarActSiren) && SirenPhase > 0.0f) {
        SirenState = (SirenState + 1) % 3;
        // From 0 the step to 1 is pushed on to 2 unless the car is a Panzer. From 2 the modulo
        // returns to 0.
        if (SirenState == 1 && !IsPanzer) SirenState = 2;
        SirenOn = SirenState > 0 ? 1 : 0;
        SirenChanged(context.Script);
    }

    // 7. Camera view.
    if (input->CameraView != nullptr) {
        // A reference into the caller's storage: the chosen view outlasts this call.
        int32_t& view = *input->CameraView;
        if (Has(pressed, kCarActCamera) && !context.TimingPaused) {
            if (IsDrone && view > 0) view = 4;
            view = view >= 5 ? 0 : view + 1;
            if (IsDrone && view > 0) view = 4;
        }
        // Checked on each unlocked or locked step, not just on a press, so a car without a cockpit
        // model cannot stay in view 3. Cycling on from 2 lands on 4.
        if (view == 3 && CockpitModel < 0) view = 4;
        if (view == 5) LookBack = 1;
    }

    // 8. Locked controls.
    if (controlsLocked) {
        BrakeDown = BrakeHeld = 0;
        return;
    }

    // 9. Buttons.
    if (SetBackTimer <= 0.0f) {
        if (Has(pressed, kCarActReplay) && context.Events != nullptr)
            context.Events->RequestActionReplay(*this);
        ActionButton = Has(pressed, kCarActAction) ? 1 : 0;
        // Single-shot fire reacts to the press alone, otherwise holding the button keeps it set.
        FireButton = Has(context.SingleShotFire ? pressed : held, kCarActFire) ? 1 : 0;
        if (ActionButton && (Flags & kCarOutOfRace) == 0 && context.Script != nullptr)
            context.Script->Call("OnActionButton");
    }

    // 10. and 11. Slip angle and steering target.
    const float forwardSpeed = SteerFromInput(input, context);

    const float throttleAxis = std::clamp(input->Throttle, 0.0f, 1.0f);
    const float brakeAxis = std::clamp(input->Brake, 0.0f, 1.0f);
    const float s = forwardSpeed;

    // 12. Out of the race or held at the start: no driving.
    if ((Flags & (kCarOutOfRace | kCarHeldAtStart)) == 0) {
        // 13. to 18. Set back, nitro, gears, handbrake and reversing.
        DriveFromInput(held, pressed, brakeAxis, s, input, context);
    }

    // 19. Pedals; reversing swaps them.
    Throttle = throttleAxis * throttleAxis;
    // Squaring softens light pedal use: an axis of 0.5 gives 0.25. The brake therefore passes the
    // 0.5 needed below only from an axis of about 0.71.
    Brake = brakeAxis * brakeAxis;
    if (ReverseState == 1) std::swap(Throttle, Brake);

    // 20. Brake hold: a car stopped by the brake stays held until the
    // throttle.
    if (std::fabs(s) > 0.75f && Brake > 0.5f) BrakeHold = -1;
    // BrakeHold runs from -1 (braked hard while moving) to 1 (holding) once the speed drops below
    // 0.75. Throttle or nitro clears it to 0, so a car that was not braked to its stop is not
    // held.
    if (std::fabs(s) < 0.75f && BrakeHold < 0) BrakeHold = 1;
    if (Throttle > 0.1f || NitroActive) BrakeHold = 0;
    if (BrakeHold == 1) Brake = std::max(Brake, 0.5f);

    // 21. Forced stop (the throttle stays free: the engine may be revved
    // while the car is held).
    if ((Flags & kCarHeldAtStart) != 0 && !context.FlyingStartState) Brake = 1.0f;
    // Comes after the brake hold and the pedal swap, so it overrides whatever they left.
    if ((Flags & kCarOutOfRace) != 0) {
        Throttle = 0.0f;
        Brake = 1.0f;
    }

    // 22. The set-back request.
    if (Has(pressed, kCarActSetBack) && (Flags & kCarOutOfRace) == 0 && !Wrecked && SetBackTimer <= 0.0f) {
        if (!context.SplitScreen && context.Events != nullptr) context.Events->CountSetBack(*this);
        // While this is above zero, further requests and the buttons of step 9 are ignored.
        // Nothing in this function counts it down.
        SetBackTimer = 2.0f;
        SetBackDone = 1;
    }

    // 23.
    SmoothSteering(false, dt);
}

// Sets SlipAngle and SteerTarget and returns the signed forward speed, negative when rolling
// backwards. The brake hold and the reversing logic depend on that sign.
float Car::SteerFromInput(const CarControlInput* input, const CarControlContext& context) {
    // 10. Slip angle of the front wheels.
    const float right[3] = {Rot[0], Rot[3], Rot[6]};
    const float up[3] = {Rot[1], Rot[4], Rot[7]};
    const float fwd[3] = {Rot[2], Rot[5], Rot[8]};
    const float forwardSpeed = fwd[0] * Vel[0] + fwd[1] * Vel[1] + fwd[2] * Vel[2];
    float ground[3];
    for (int k = 0; k < 3; ++k)
        ground[k] = (WheelGroundVel[0][k] + WheelGroundVel[1][k]) * 0.5f;
    // Removes the part along the car's up axis, leaving the front wheels' mean motion in the car's
    // own floor plane.
    const float upPart = ground[0] * up[0] + ground[1] * up[1] + ground[2] * up[2];
    for (int k = 0; k < 3; ++k)
        ground[k] -= up[k] * upPart;
    const float n = std::sqrt(ground[0] * ground[0] + ground[1] * ground[1] + ground[2] * ground[2]);
    float steerSlip = 0.0f;
    SlipAngle = 0.0f;
    if (n > 0.1f) {
        const float c = (fwd[0] * ground[0] + fwd[1] * ground[1] + fwd[2] * ground[2]) / n;
        // Slip counts only while the front wheels travel forwards. Otherwise both slip values stay
        // 0 and no steering aid arises from driving backwards.
        if (c > 0.0f) {
            // Rounding can lift the cosine just above 1, where acos gives NaN. The angle has no
            // sign, so the right axis supplies it next.
            float angle = std::acos(std::min(c, 1.0f));
            if (right[0] * ground[0] + right[1] * ground[1] + right[2] * ground[2] < 0.0f) angle = -angle;
            float q = angle;
            // The yaw rate alters only the value used for steering, while SlipAngle keeps the
            // plain angle. The speed test guards the division.
            if (forwardSpeed > 0.1f)
                q += ((MountFront[2] - MountRear[2]) / forwardSpeed) * -AngVel[1] * 0.1f * 0.5f;
            // Fades slip in with speed: n = 4 weighs about 0.48, and from about 8.33 the weight is
            // 1. This keeps noisy directions near standstill from steering the car.
            const float w = std::min(n * 0.120048024f, 1.0f);
            SlipAngle = w * angle;
            steerSlip = w * q;
        }
    }

    // 11. Steering target by device kind.
    float x = std::clamp(input->Steering, -1.0f, 1.0f);
    const int32_t kind = input->DeviceKind;
    if (kind == kCarDeviceDigital || kind == kCarDeviceJoystick) {
        if (kind == kCarDeviceDigital) {
            if (!input->LinearSteering) x = Sign(x) * x * x;
        } else {
            x = Sign(x) * std::pow(std::fabs(x), 1.2f);
        }
        float lock = 0.6f;
        if (forwardSpeed >= 0.0f) {
            float loads = 0.0f;
            for (int32_t i = 0; i < 4; ++i)
                loads += Wheels[i].load;
            // Wheel load per mass, kept within 5 to 20, so airborne wheels with no load still
            // leave a usable divisor for the radius.
            const float l = std::clamp(loads / MassCopy, 5.0f, 20.0f);
            // The tightest turn the grip allows at this speed. At standstill the floor of 0.001
            // avoids a division by zero, g reaches its cap of 1 for ordinary wheelbases, and the
            // lock ends at 0.6.
            const float radius = std::max(Speed * Speed / (Grip * l), 0.001f);
            const float g = std::min(((MountFront[2] - MountRear[2]) * 0.1f / radius) * 0.5f, 1.0f);
            const float rearSlip = RearGripFactor != 0.0f ? SlipRear / RearGripFactor : SlipRear;
            lock = std::asin(std::clamp((SlipFront - rearSlip) * 0.5f, -1.0f, 1.0f)) * 0.5f +
                   std::asin(std::clamp(SlipFront * 0.5f, -1.0f, 1.0f)) * 0.5f + 0.04f +
                   std::asin(g) * 2.0f * 1.4f;
            if (IsDrone) lock += 0.2f;
            // When the driver steers the way of the slip, the lock opens up to the slip angle so
            // the wheels can follow the direction of travel.
            if (Sign(steerSlip) == Sign(x) && std::fabs(steerSlip) > lock) lock = std::fabs(steerSlip);
            if (kind == kCarDeviceJoystick) lock *= 2.0f;
            lock = std::min(lock, 0.6f);
        }
        SteerRaw = SteerTarget = lock * x;
        // The aid fades as the stick moves and is gone at full deflection. Centred with a slip of
        // 0.1, it adds 0.066 normally, but with NoSteerAid 0.04 is cut to 0.02. SteerRaw stays
        // free of it.
        const float aid = context.NoSteerAid
                              ? std::clamp((1.0f - std::fabs(x)) * steerSlip * 0.4f, -0.02f, 0.02f)
                              : std::clamp((1.0f - std::fabs(x)) * steerSlip * 0.66f, -0.2f, 0.2f);
        SteerTarget += aid;
    } else if (kind == kCarDeviceWheel) {
        // Steering shrinks with speed. Full deflection asks for 0.9, cut to 0.6 at standstill; at
        // speed 30 the divisor is 2 and 0.45 remains.
        const float v = std::sqrt(Vel[0] * Vel[0] + Vel[1] * Vel[1] + Vel[2] * Vel[2]) * 0.033333335f;
        SteerTarget = (x * 0.3f + Sign(x) * x * x * 0.6f) / (v * v + 1.0f);
    }
    SteerTarget = std::clamp(SteerTarget, -0.6f, 0.6f);
    return forwardSpeed;
}

// Runs only when the car is neither out of the race nor held at the start. Here s is the signed
// forward speed and brakeAxis the unsquared pedal.
void Car::DriveFromInput(uint32_t held, uint32_t pressed, float brakeAxis, float s,
                         const CarControlInput* input, const CarControlContext& context) {
    const float dt = context.FrameTime;
    const RaceTunables& tunables = Tunables();

    // 13. Set back.
    if (Has(pressed, kCarActSetBack) && context.Script != nullptr) context.Script->Call("OnPlayerSetBack");

    // 14. Nitro.
    if (Has(pressed, kCarActNitro)) {
        if (NitroAmount <= 0.0f) {
            NitroActive = 0;
        } else if (!NitroActive) {
            NitroTime += dt;
            ++NitroCount;
            NitroActive = 1;
            // Without a free voice the burst goes on silent.
            static_cast<void>(PlayNitroSound(context.Frame.SampleTable(), Slot, *this, context.SplitScreen));
        }
    }
    // Nitro lasts only while the button is held; since starting it needs a new press, an emptied
    // burst does not resume by itself.
    if (!Has(held, kCarActNitro)) {
        NitroActive = 0;
        NitroTime = 0.0f;
    }

    // 15. and 16. Gears by hand.
    if (Has(pressed, kCarActShiftUp) && Gear < GearCount) {
        const int32_t higher = NextGearUp(Gear);
        if (higher != Gear) ShiftTo(higher);
    }
    if (Has(pressed, kCarActShiftDown) && Gear >= 0) {
        // Low gears step directly, 1 to 0 to -1. The Gear >= 0 test above makes -1 the floor.
        if (Gear <= 1) {
            Gear = static_cast<int16_t>(Gear - 1);
            ShiftTimer = 0.0f;
        } else {
            const int32_t lower = NextGearDown(Gear);
            if (lower != Gear) ShiftTo(lower);
        }
    }

    // 17. Handbrake and the brake ramp.
    Handbrake = Has(held, kCarActHandbrake) ? 1.0f : 0.0f;
    // The ramp starts at 0 on the first step past the threshold and then grows to 1 over
    // VbaDuration. Easing off below the threshold restarts it.
    if (brakeAxis > tunables.VbaStart) {
        if (!BrakeHeld) {
            BrakeHeld = 1;
            BrakeDown = 1;
            BrakeRamp = 0.0f;
        } else {
            BrakeRamp = std::min(BrakeRamp + dt / tunables.VbaDuration, 1.0f);
        }
    } else {
        BrakeHeld = BrakeDown = 0;
        BrakeRamp = 0.0f;
    }

    // 18. Reversing.
    const bool brakePressed = brakeAxis > 0.05f;
    // By hand, reversing needs a fresh press: braking at speed sets the state to 0, and it stays 0
    // while the full brake is held through the stop. Releasing arms it with -1, and the next full
    // press engages reverse.
    if (!input->AutoRueck) {
        const bool fullBrake =
            input->BrakeBindingType == 0 || input->BrakeBindingType == 2 ? brakeAxis > 0.99f : brakePressed;
        if (ReverseState == 1) {
            // Reverse is left only with the brake released and the car nearly stopped or rolling
            // forwards, since the brake pedal acts as throttle while reversing.
            if (s > -1.5f && !brakePressed) {
                Gear = static_cast<int16_t>(NextGearUp(0) >= 1 ? NextGearUp(0) : 1);
                ReverseState = 0;
            }
        } else {
            if (!fullBrake && s > -0.75f) ReverseState = -1;
            if (brakePressed && s > 0.75f) ReverseState = 0;
            if (fullBrake && ReverseState == -1 && Gear != -1) {
                ReverseState = 1;
                Gear = -1;
            }
        }
    } else if (ReverseState == 1) {
        if (s > -1.5f && !brakePressed) {
            Gear = 1;
            ReverseState = 0;
        }
    } else if (s >= 0.75f) {
        StopTimer = 0.0f;
    } else {
        // With AutoRueck no release is needed: keeping the brake down engages reverse once the car
        // has been below 0.75 for longer than RueckDly.
        StopTimer += dt;
        if (brakePressed && Gear != -1 && StopTimer > tunables.RueckDly) {
            ReverseState = 1;
            Gear = -1;
        }
    }
}

// With anglesOnly set, SteerActual and the wheel axles stay untouched, and just the WheelSteer
// angles are recomputed from the present steering.
void Car::SmoothSteering(bool anglesOnly, float frameTime) {
    // 1. Towards the target.
    if (!anglesOnly) {
        // Chassis damage shifts the target to one side, so a damaged car pulls even with centred
        // steering.
        const float target = SteerTarget + PullDirection * ChassisComponent.Severity * 0.1f;
        float rate = 4.0f * frameTime;
        // Moving back towards centre runs at double rate. With a step of 0.02 s the wheels turn
        // 0.08 outwards but 0.16 back.
        if (SteerActual * (target - SteerActual) < 0.0f) rate *= 2.0f;
        if (SteerActual < target) {
            SteerActual = std::min(SteerActual + rate, target);
        } else {
            SteerActual = std::max(SteerActual - rate, target);
        }
        SteerActual = std::clamp(SteerActual, -0.8f, 0.8f);
    }

    // 2. Ackermann: the inner wheel turns more.
    const float a = SteerActual;
    const float base = MountFront[2] - MountRear[2];
    const float half = MountFront[0];
    float left = a, right = a;
    // Near zero the tangent would make the division below blow up, so both wheels then take the
    // plain angle.
    const bool turning = std::fabs(a) > 0.0001f && base != 0.0f;
    if (turning) {
        // Distance from the rear axle's middle to the turn centre. With base 25, half 8 and a =
        // 0.3 it is about 80.8, giving left 0.274 and right 0.331. A negative angle makes reach
        // negative and swaps the roles.
        const float reach = base / std::tan(a);
        left = std::atan(base / (reach + half));
        right = std::atan(base / (reach - half));
    }
    WheelSteer[0] = left;
    WheelSteer[1] = right;
    auto turn = [&](Wheel& wheel, float angle) { wheel.axle = {std::cos(-angle), 0.0f, std::sin(-angle)}; };
    if (!anglesOnly) {
        turn(Wheels[0], left);
        turn(Wheels[1], right);
    }

    // 3. A third axle far enough forward steers with them.
    if (HasThirdAxle && base != 0.0f) {
        // Position of the third axle between the rear mounts (0) and the front mounts (1). Below
        // 0.4 it runs straight. At 0.5, the example above gives its right wheel about 0.17 around
        // the same turn centre.
        float t = (ThirdAxleZ - MountRear[2]) / base;
        if (t < 0.4f) t = 0.0f;
        float thirdLeft = t * a, thirdRight = t * a;
        if (turning) {
            const float reach = base / std::tan(a);
            thirdLeft = std::atan(base * t / (reach + half));
            thirdRight = std::atan(base * t / (reach - half));
        }
        // The third axle uses WheelSteer entries 2 and 3 but wheel records 4 and 5, so the two
        // arrays must not be indexed alike.
        WheelSteer[2] = thirdLeft;
        WheelSteer[3] = thirdRight;
        if (!anglesOnly && WheelCount > 5) {
            turn(Wheels[4], thirdLeft);
            turn(Wheels[5], thirdRight);
        }
    }
}

}  // namespace bm
