/*
 * Builds fixed, repeatable test data by plain arithmetic on a phase, with no random or saved
 * state. SmallReplayLayout says which slots exist, and FillReplaySnapshot takes such a layout and
 * writes matching values into a snapshot the caller owns, using the yaw, wheel and part helpers
 * for the repeated pieces. The layout has to be complete first, since its counts and InUse flags
 * bound the loops. Loose props are filled separately and need no layout. The same arguments give
 * the same values for the fields written.
 */
#pragma once
// A small recorded world for the replay's tests, fuzz target and
// benchmarks: the shape of a race (two cars with parts, two trailers in use
// around a free slot, a traffic car, a train, a helicopter) and a snapshot
// of it whose values move with a phase, so that consecutive frames differ.

#include <cmath>
#include <cstdint>

#include "replay/replay_records.h"

namespace bm::test {

inline ReplayLayout SmallReplayLayout() {
    ReplayLayout layout;
    layout.CarCount = 2;
    layout.Cars[0] = {4, {-0.2f, 0.3f}, 3};
    layout.Cars[1] = {6, {0.0f, 0.5f}, 2};
    layout.TrafficCount = 1;
    layout.TrafficTypeCount = 3;
    layout.Traffic[0] = {4, {-0.1f, 0.2f}, 2};
    // Slots 1 and 3 are used and slot 2 between them is not, so a trailer's slot number differs
    // from its rank among those in use.
    layout.Trailers[1].InUse = true;
    layout.Trailers[1].WheelCount = 4;
    for (ReplayWheelRange& range : layout.Trailers[1].Suspension)
        range = {-0.25f, 0.25f};
    layout.Trailers[1].PartCount = 1;
    layout.Trailers[3].InUse = true;
    layout.Trailers[3].WheelCount = 2;
    // Only the two entries matching WheelCount are set, each with a different range, whereas slot
    // 1 gives all its entries the same one.
    layout.Trailers[3].Suspension[0] = {0.0f, 1.0f};
    layout.Trailers[3].Suspension[1] = {0.0f, 2.0f};
    layout.TrainCount = 1;
    layout.HelicopterCount = 1;
    return layout;
}

// A rotation about y by an angle (rows; columns right, up, forward).
inline void ReplayYaw(float angle, float m[9]) {
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    // Angle 0 gives the identity. The forward column is (s, 0, c), so a positive angle turns
    // forward from +z towards +x.
    const float r[9] = {c, 0.0f, s, 0.0f, 1.0f, 0.0f, -s, 0.0f, c};
    for (int i = 0; i < 9; ++i)
        m[i] = r[i];
}

inline void FillReplayWheel(ReplayWheelSample& wheel, float phase, int32_t k) {
    wheel.Suspension = 0.05f * static_cast<float>(k) - 0.1f + 0.01f * phase;
    // Wrapped below one full turn: k = 3 at phase 4 gives 7.1, stored as about 0.817. fmod keeps
    // the sign, so a phase below -1 would make wheel 0 negative.
    wheel.Angle = std::fmod(1.0f + 0.7f * static_cast<float>(k) + phase, 6.2831853f);
    wheel.Spin = 20.0f + static_cast<float>(k);
    // Signed on purpose of range: wheels 0 to 3 get -2, -1, 0 and 1.
    wheel.Turns = k - 2;
    // Half the rotation angle, as a quaternion needs; sine in x and cosine in w keep it at unit
    // length. For k = 3 at phase 0 the angle is 0.9 and h is 0.45.
    const float h = 0.5f * (0.3f * static_cast<float>(k) + 0.1f * phase);
    wheel.Quat[0] = std::sin(h);
    wheel.Quat[1] = 0.0f;
    wheel.Quat[2] = 0.0f;
    wheel.Quat[3] = std::cos(h);
    wheel.Contact = static_cast<uint8_t>(k % 2);
}

// Writes the first count entries and leaves the rest as they were; parts must have room for count.
inline void FillReplayParts(ReplayPartSample* parts, int32_t count, float phase) {
    for (int32_t i = 0; i < count; ++i) {
        parts[i].Deflection[0] = 0.2f * static_cast<float>(i) - 0.3f;
        parts[i].Deflection[1] = 0.5f - 0.1f * phase;
        parts[i].Deflection[2] = -0.6f;
        parts[i].State = static_cast<int8_t>(i % 2 == 0 ? 0 : -1);
        parts[i].Word = static_cast<uint16_t>(0x1234 + i);
    }
}

// Entries beyond the layout's counts, and trailers not in use, are not cleared, so a reused
// snapshot keeps their earlier values.
inline void FillReplaySnapshot(const ReplayLayout& layout, float phase, ReplaySnapshot& s) {
    s.Camera.Position[0] = 100.0f + phase;
    s.Camera.Position[1] = 12.5f;
    s.Camera.Position[2] = -40.0f;
    ReplayYaw(0.3f + 0.01f * phase, s.Camera.Rotation);
    s.Camera.Projection = 1.25f;
    s.Camera.Flag = 1;
    for (int32_t i = 0; i < layout.CarCount; ++i) {
        ReplayVehicleSample& car = s.Cars[i];
        const auto fi = static_cast<float>(i);
        car.Throttle = 0.75f - 0.25f * fi;
        car.Brake = 0.1f * fi;
        car.Steering = -0.3f + 0.2f * fi;
        car.EngineSpeed = 3500.7f + 100.0f * phase;
        car.Position[0] = 10.0f * fi + 2.0f * phase;
        car.Position[1] = 1.5f;
        car.Position[2] = -5.0f * fi;
        ReplayYaw(0.5f * fi + 0.02f * phase, car.Rotation);
        for (int32_t k = 0; k < kReplayCarWheels; ++k)
            FillReplayWheel(car.Wheels[k], phase, k);
        car.DisplayFlags = static_cast<uint16_t>(0x25 + i);
        car.Segment = static_cast<uint16_t>(300 + i);
        car.TyreNoise[0] = 0.5f;
        car.TyreNoise[1] = 0.25f;
        car.TyreNoise[2] = 1.0f;
        car.LightWord = static_cast<uint16_t>(0x07C3);
        car.DirectionState = 0x8A123456u + static_cast<uint32_t>(i);
        car.Lean[0] = 0.2f;
        car.Lean[1] = -0.4f;
        car.Lean[2] = 0.0f;
        car.Model = 0.5f;
        // Set before the parts are filled, because the next call takes its count from here.
        car.PartCount = layout.Cars[i].PartCount;
        FillReplayParts(car.Parts, car.PartCount, phase);
    }
    for (int32_t i = 0; i < layout.TrafficCount; ++i) {
        ReplayVehicleSample& car = s.Traffic[i];
        // A fixed value, below the TrafficTypeCount of 3 in SmallReplayLayout, and not derived
        // from the layout passed in.
        car.TrafficType = 2;
        car.Position[0] = -30.0f + phase;
        car.Position[1] = 0.5f;
        car.Position[2] = 60.0f;
        ReplayYaw(-1.0f, car.Rotation);
        for (int32_t k = 0; k < kReplayCarWheels; ++k)
            FillReplayWheel(car.Wheels[k], phase, k);
        car.DisplayFlags = 0x400F;
        car.Steering = 0.1f;
        car.EngineSpeed = 1200.0f;
        // Packs 5 into the low six bits and 300 above them: 300 x 64 + 5 = 19205, which fits 16
        // bits.
        car.LightWord = static_cast<uint16_t>(5 | (300 << 6));
        car.Throttle = 0.4f;
        car.Brake = 0.0f;
        car.Model = 0.2f;
        // Wrapped below 1: phase 8 gives 1.1, stored as about 0.1.
        car.Phase = std::fmod(0.3f + 0.1f * phase, 1.0f);
        car.PartCount = layout.Traffic[i].PartCount;
        FillReplayParts(car.Parts, car.PartCount, phase);
    }
    for (int32_t i = 0; i < kReplayTrailers; ++i) {
        if (!layout.Trailers[i].InUse) continue;
        ReplayTrailerSample& t = s.Trailers[i];
        t.Position[0] = 5.0f * static_cast<float>(i);
        t.Position[1] = 1.0f;
        t.Position[2] = phase;
        ReplayYaw(0.1f * static_cast<float>(i), t.Rotation);
        // Fills every wheel entry, whatever the trailer's WheelCount.
        for (int32_t k = 0; k < kReplayTrailerWheels; ++k)
            FillReplayWheel(t.Wheels[k], phase, k);
        t.Extension[0] = 0.0f;
        t.Extension[1] = 0.5f;
        t.Extension[2] = 1.0f;
        t.Extension[3] = 0.25f;
        t.Model = 1.0f;
        t.PartCount = layout.Trailers[i].PartCount;
        FillReplayParts(t.Parts, t.PartCount, phase);
    }
    for (int32_t i = 0; i < layout.TrainCount; ++i) {
        // Both values move together, staying 20.25 apart apart from rounding.
        s.Trains[i].Track[0] = 120.5f + phase;
        s.Trains[i].Track[1] = 100.25f + phase;
    }
    for (int32_t i = 0; i < layout.HelicopterCount; ++i) {
        s.Helicopters[i].Track = 33.0f + phase;
        s.Helicopters[i].Pose[0] = 0.5f;
        s.Helicopters[i].Pose[1] = -1.25f;
        s.Helicopters[i].Pose[2] = 3.0f;
    }
}

// Loose objects: count slots in use from slot first on, each a whole
// scenery object moving with the phase.
inline void FillLoosePropFrame(int32_t first, int32_t count, float phase, LoosePropFrame& frame) {
    for (int32_t slot = 0; slot < kReplayLooseProps; ++slot) {
        LoosePropSample& p = frame.Props[slot];
        // Reset before the range test, so slots outside the range lose what an earlier frame left
        // in them.
        p = LoosePropSample{};
        // With first 2 and count 3, slots 2, 3 and 4 are filled. A range running past the last
        // slot is cut off by the loop.
        if (slot < first || slot >= first + count) continue;
        p.State = 1;
        p.Object = 40 + slot;
        // Cycles through -1, 0 and 1: slots 3, 4 and 5 get these in turn.
        p.Piece = slot % 3 - 1;
        p.Kind = slot % 4;
        p.Position[0] = static_cast<float>(slot);
        p.Position[1] = phase;
        p.Position[2] = -static_cast<float>(slot);
        p.Variant = 0.25f;
        ReplayYaw(0.05f * static_cast<float>(slot), p.Rotation);
    }
}

}  // namespace bm::test
