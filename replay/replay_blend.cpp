/*
 * Builds an in-between snapshot or loose-object frame from two samples a and b at a fraction t.
 * InterpolateSnapshot walks the camera and the vehicles the layout lists and hands them to blend
 * routines; cars, traffic and trailers share the wheel pose and part helpers but differ in how
 * they treat wheel angles. InterpolateLooseProps first checks who occupies a slot in both samples
 * and blends when they hold the same object. No state is kept here between calls, but the
 * loose-object path may rewrite a, so a later call with the same pair sees the changed sample.
 */
#include "replay/replay_blend.h"

#include <cmath>

#include "platform/math3d.h"

namespace bm {
namespace {

constexpr float kBlendTwoPi = 6.28318530717958647692f;

// Two products rather than a + (b - a) * t, so that finite inputs give exactly a at t = 0 and
// exactly b at t = 1.
float Lerp(float a, float b, float t) {
    return a * (1.0f - t) + b * t;
}

// A tie goes to b: t = 0.5 compares 0.5 <= 0.5. Flags and other values that cannot be mixed use
// this one test, so they switch at the same t.
bool TakeB(float t) {
    return 1.0f - t <= t;
}

void LerpVector(const float* a, const float* b, float* out, int n, float t) {
    for (int i = 0; i < n; ++i)
        out[i] = Lerp(a[i], b[i], t);
}

// Mixing two rotations element by element shortens the axes: halfway between no turn and a quarter
// turn they have length 0.707. The last step makes the result a rotation again.
void LerpRotation(const float a[9], const float b[9], float out[9], float t) {
    LerpVector(a, b, out, 9, t);
    OrthonormalizeMatrix3(out);
}

// Bounds the loop counts of vehicles and parts as well as wheels: with most = 4, -1 gives 0 and 9
// gives 4.
int32_t ClampWheels(int32_t count, int32_t most) {
    return count < 0 ? 0 : (count > most ? most : count);
}

void BlendParts(const ReplayPartSample* a, const ReplayPartSample* b, ReplayPartSample* out, int32_t count,
                float t) {
    for (int32_t i = 0; i < count; ++i) {
        LerpVector(a[i].Deflection, b[i].Deflection, out[i].Deflection, 3, t);
        // State and Word come from b whatever t is, unlike the flags that follow the nearer
        // sample.
        out[i].State = b[i].State;
        out[i].Word = b[i].Word;
    }
}

// The common wheel values: suspension, orientation and contact.
void BlendWheelPose(const ReplayWheelSample& a, const ReplayWheelSample& b, ReplayWheelSample& out, float t) {
    // Angle and Turns are left to the caller, because recorded cars, played-back cars and the
    // other vehicles treat them differently.
    out.Suspension = Lerp(a.Suspension, b.Suspension, t);
    out.Spin = Lerp(a.Spin, b.Spin, t);
    QuatSlerp(a.Quat, b.Quat, t, out.Quat);
    out.Contact = TakeB(t) ? b.Contact : a.Contact;
}

// A car wheel's angle from two samples of angle and angular velocity: b's
// angle is placed on the turn that the mean velocity over the span
// predicts, so that a wheel turning fast keeps turning forward.
void BlendRecordedSpin(const ReplayWheelSample& a, const ReplayWheelSample& b, ReplayWheelSample& out,
                       float t, float span) {
    // The predicted angle, not yet wrapped. With a.Angle 6.0, both spins 50 and a span of 0.04, p
    // is 8.0 and r is 1.717; a b.Angle of 1.9 then gives d = -0.183 and a target of 8.183, which
    // is 1.9 one turn on.
    const float p = a.Angle + (a.Spin + b.Spin) * 0.5f * span;
    const float r = WrapTurn(p);
    const float d = r - b.Angle;
    float target;
    // Shifts p to b's angle by the shorter way round. For r = 0.1 and b.Angle = 6.2 the plain
    // difference is almost a full turn, so the second case moves the target back by 0.183 instead;
    // the third case mirrors it.
    if (std::fabs(d) < 3.14159265358979323846f)
        target = p - d;
    else if (b.Angle > r)
        target = p + (b.Angle - r - kBlendTwoPi);
    else
        target = p + (b.Angle - r + kBlendTwoPi);
    out.Angle = WrapTurn(Lerp(a.Angle, target, t));
    // The times the wheel passed angle 0 during the last frame.
    const float v = (Lerp(a.Spin, b.Spin, t) * kReplayFrameTime - out.Angle) / kBlendTwoPi;
    // The wheel passed 0 if it moved further than its present angle. At angle 1.0 a move of 2.0
    // gives v = 0.159 and one pass; a move of 0.5 gives v = -0.08 and none.
    out.Turns = v == 0.0f ? 0 : static_cast<int32_t>(std::floor(v)) + 1;
}

void BlendBody(const ReplayVehicleSample& a, const ReplayVehicleSample& b, ReplayVehicleSample& out,
               float t) {
    LerpVector(a.Position, b.Position, out.Position, 3, t);
    LerpRotation(a.Rotation, b.Rotation, out.Rotation, t);
    out.Throttle = Lerp(a.Throttle, b.Throttle, t);
    out.Brake = Lerp(a.Brake, b.Brake, t);
    out.Steering = Lerp(a.Steering, b.Steering, t);
    out.EngineSpeed = Lerp(a.EngineSpeed, b.EngineSpeed, t);
    out.Model = Lerp(a.Model, b.Model, t);
    out.PartCount = a.PartCount;
    BlendParts(a.Parts, b.Parts, out.Parts, ClampWheels(a.PartCount, kReplayMaxParts), t);
}

void BlendCar(const ReplayVehicleSample& a, const ReplayVehicleSample& b, ReplayVehicleSample& out, float t,
              bool playback, float span, int32_t wheels) {
    for (int32_t k = 0; k < ClampWheels(wheels, kReplayCarWheels); ++k) {
        const ReplayWheelSample& wa = a.Wheels[k];
        const ReplayWheelSample& wb = b.Wheels[k];
        ReplayWheelSample& w = out.Wheels[k];
        BlendWheelPose(wa, wb, w, t);
        if (playback) {
            // Adding b's whole turns makes the wheel roll forward through 0: from 6.0 to 0.5 with
            // one turn, t = 0.5 gives 6.39. The result is not wrapped and can exceed 2 pi.
            w.Angle = (static_cast<float>(wb.Turns) * kBlendTwoPi + wb.Angle) * t + wa.Angle * (1.0f - t);
            w.Turns = wb.Turns;
        } else {
            BlendRecordedSpin(wa, wb, w, t, span);
        }
    }
    BlendBody(a, b, out, t);
    const ReplayVehicleSample& near = TakeB(t) ? b : a;
    out.DisplayFlags = near.DisplayFlags;
    out.LightWord = near.LightWord;
    out.DirectionState = near.DirectionState;
    out.Segment = b.Segment;
    // The tyre noise as its record keeps it: 10-bit steps, blended and cut.
    for (int i = 0; i < 3; ++i) {
        // Both ends are cut to whole steps before the blend, and the blend is cut again. Noise 0.5
        // and 0.25 become steps 511 and 255; at t = 0.5 that is step 383, or 0.374.
        const float qa = std::trunc(a.TyreNoise[i] * 1023.0f);
        const float qb = std::trunc(b.TyreNoise[i] * 1023.0f);
        out.TyreNoise[i] = std::trunc(Lerp(qa, qb, t)) / 1023.0f;
    }
    LerpVector(a.Lean, b.Lean, out.Lean, 3, t);
}

void BlendTraffic(const ReplayVehicleSample& a, const ReplayVehicleSample& b, ReplayVehicleSample& out,
                  float t, int32_t wheels) {
    const ReplayVehicleSample& near = TakeB(t) ? b : a;
    float moved = 0.0f;
    for (int i = 0; i < 3; ++i)
        moved += (b.Position[i] - a.Position[i]) * (b.Position[i] - a.Position[i]);
    // 2500 is the square of 50 units, which avoids a root. A jump of 50 units or more between the
    // samples clears the mark, as does a nearer sample without the 0x4000 bit.
    out.Continuous = moved < 2500.0f && (near.DisplayFlags & 0x4000u) != 0 ? 1 : 0;
    out.DisplayFlags = near.DisplayFlags;
    out.TrafficType = near.TrafficType;
    for (int32_t k = 0; k < ClampWheels(wheels, kReplayCarWheels); ++k) {
        BlendWheelPose(a.Wheels[k], b.Wheels[k], out.Wheels[k], t);
        out.Wheels[k].Angle = Lerp(a.Wheels[k].Angle, b.Wheels[k].Angle, t);
        out.Wheels[k].Turns = 0;
    }
    BlendBody(a, b, out, t);
    // The state word: a state in bits 0-5 (nearest), a counter above it.
    const float counter = Lerp(static_cast<float>(a.LightWord >> 6), static_cast<float>(b.LightWord >> 6), t);
    // Rounds to the nearest count, so 10 and 13 at t = 0.5 give 12. The mask keeps ten bits, which
    // fit above the six state bits of the 16-bit word.
    const auto rounded = static_cast<uint32_t>(std::floor(counter + 0.5f)) & 0x3FFu;
    out.LightWord = static_cast<uint16_t>((near.LightWord & 0x3Fu) | rounded << 6);
    // A cyclic phase that wrapped between the samples goes on forward.
    if (b.Phase < a.Phase) {
        // From 0.9 to 0.1 at t = 0.75 this gives 0.225 + 0.825 = 1.05, which wraps to 0.05; a
        // plain blend would run backwards to 0.3.
        float phase = a.Phase * (1.0f - t) + (b.Phase + 1.0f) * t;
        if (phase > 1.0f) phase -= 1.0f;
        out.Phase = phase;
    } else {
        out.Phase = Lerp(a.Phase, b.Phase, t);
    }
}

// The wheels a trailer does not have are neither stored nor applied: they
// are not blended.
void BlendTrailer(const ReplayTrailerSample& a, const ReplayTrailerSample& b, ReplayTrailerSample& out,
                  float t, int32_t wheels) {
    for (int32_t k = 0; k < ClampWheels(wheels, kReplayTrailerWheels); ++k) {
        BlendWheelPose(a.Wheels[k], b.Wheels[k], out.Wheels[k], t);
        out.Wheels[k].Angle = Lerp(a.Wheels[k].Angle, b.Wheels[k].Angle, t);
        out.Wheels[k].Turns = 0;
    }
    for (int i = 0; i < 4; ++i) {
        // A value of zero or less in either sample gives 0, so no partly blended extension appears
        // while it comes into or goes out of use.
        const bool extended = a.Extension[i] > 0.0f && b.Extension[i] > 0.0f;
        out.Extension[i] = extended ? Lerp(a.Extension[i], b.Extension[i], t) : 0.0f;
    }
    LerpVector(a.Position, b.Position, out.Position, 3, t);
    LerpRotation(a.Rotation, b.Rotation, out.Rotation, t);
    out.Model = Lerp(a.Model, b.Model, t);
    out.PartCount = a.PartCount;
    BlendParts(a.Parts, b.Parts, out.Parts, ClampWheels(a.PartCount, kReplayMaxParts), t);
}

// The caller has made sure that both samples name the same object, piece and kind, so taking these
// from a is as good as from b.
void BlendLooseProp(const LoosePropSample& a, const LoosePropSample& b, LoosePropSample& out, float t) {
    out.State = 1;
    out.Object = a.Object;
    out.Piece = a.Piece;
    out.Kind = a.Kind;
    LerpVector(a.Position, b.Position, out.Position, 3, t);
    LerpRotation(a.Rotation, b.Rotation, out.Rotation, t);
    out.Variant = Lerp(a.Variant, b.Variant, t);
}

}  // namespace

// fmod keeps the sign of x, so a negative remainder is lifted by one turn: -1 becomes 5.283.
float WrapTurn(float x) {
    float r = std::fmod(x, kBlendTwoPi);
    if (r < 0.0f) r += kBlendTwoPi;
    return r;
}

// Entries that the layout does not list are not written: out keeps whatever it held there.
void InterpolateSnapshot(const ReplaySnapshot& a, const ReplaySnapshot& b, ReplaySnapshot& out, float t,
                         bool playback, float span, const ReplayLayout& layout) {
    LerpVector(a.Camera.Position, b.Camera.Position, out.Camera.Position, 3, t);
    out.Camera.Projection = Lerp(a.Camera.Projection, b.Camera.Projection, t);
    LerpRotation(a.Camera.Rotation, b.Camera.Rotation, out.Camera.Rotation, t);
    out.Camera.Flag = TakeB(t) ? b.Camera.Flag : a.Camera.Flag;
    const int32_t cars = ClampWheels(layout.CarCount, kReplayCars);
    for (int32_t i = 0; i < cars; ++i)
        BlendCar(a.Cars[i], b.Cars[i], out.Cars[i], t, playback, span, layout.Cars[i].WheelCount);
    const int32_t traffic = ClampWheels(layout.TrafficCount, kReplayTrafficCars);
    for (int32_t i = 0; i < traffic; ++i)
        BlendTraffic(a.Traffic[i], b.Traffic[i], out.Traffic[i], t, layout.Traffic[i].WheelCount);
    for (int32_t i = 0; i < kReplayTrailers; ++i) {
        // Trailers have no count; each slot carries its own mark, so used slots may have gaps
        // between them.
        if (layout.Trailers[i].InUse)
            BlendTrailer(a.Trailers[i], b.Trailers[i], out.Trailers[i], t, layout.Trailers[i].WheelCount);
    }
    for (int32_t i = 0; i < ClampWheels(layout.TrainCount, kReplayTrains); ++i)
        LerpVector(a.Trains[i].Track, b.Trains[i].Track, out.Trains[i].Track, 2, t);
    for (int32_t i = 0; i < ClampWheels(layout.HelicopterCount, kReplayHelicopters); ++i) {
        out.Helicopters[i].Track = Lerp(a.Helicopters[i].Track, b.Helicopters[i].Track, t);
        LerpVector(a.Helicopters[i].Pose, b.Helicopters[i].Pose, out.Helicopters[i].Pose, 3, t);
    }
}

void InterpolateLooseProps(LoosePropFrame& out, const LoosePropFrame& b, LoosePropFrame& a, float t,
                           LoosePropRestPoses* restPoses) {
    for (int32_t slot = 0; slot < kReplayLooseProps; ++slot) {
        LoosePropSample& pa = a.Props[slot];
        const LoosePropSample& pb = b.Props[slot];
        const bool aFree = pa.State == 0;
        const bool bFree = pb.State == 0;
        if (aFree && bFree) {
            out.Props[slot] = pa;
            continue;
        }
        if (!aFree && bFree) {
            // An object that is gone in b disappears at once, even for a t close to 0.
            out.Props[slot] = pb;
            continue;
        }
        if (aFree || pa.Object != pb.Object || pa.Piece != pb.Piece || pa.Kind != pb.Kind) {
            // Came loose (or another object took the slot) between the
            // samples: it moves away from its place in the scenery.
            pa = pb;
            // Without rest poses pa remains a copy of pb, and the object stands at b's pose for
            // the whole interval.
            if (restPoses != nullptr) restPoses->RestPose(pa);
            // The sample in a no longer matches what was recorded, so its tag must not match
            // either. The next call with the same pair finds equal identities and does not come
            // here again.
            a.FrameTag = -1;
        }
        BlendLooseProp(pa, pb, out.Props[slot], t);
    }
}

}  // namespace bm
