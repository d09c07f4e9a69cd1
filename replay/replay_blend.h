#pragma once
// Blending two recorded samples: the recorder makes the frames of the 25 Hz
// grid from the samples of two rendered frames, the playback shows the play
// position between two decoded frames.
//
// Main thread only.

#include "replay/replay_records.h"

namespace bm {

// Blends previous a and current b at t (0: a, 1: b) into out. Linear values
// are a x (1 - t) + b x t; the others come from the nearer sample (b when
// 1 - t <= t). The recording variant (playback false) turns the car wheels'
// spin into an angle and whole turns from the two samples' angular
// velocities over span seconds (b's time minus a's); the playback variant
// turns the wheels through the whole turns a decoded frame carries. Only the
// vehicles of the layout are blended, and of a trailer only the wheels its
// shape has (the others are neither stored nor applied).
void InterpolateSnapshot(const ReplaySnapshot& a, const ReplaySnapshot& b, ReplaySnapshot& out, float t,
                         bool playback, float span, const ReplayLayout& layout);

// Where a sample of an object that came loose between two samples starts
// from: the pose of the scenery object or model piece it came from.
class LoosePropRestPoses {
public:
    // Sets the sample's position, rotation and variant to its rest pose;
    // leaves it as it is when the object is not known.
    virtual void RestPose(LoosePropSample& sample) = 0;

protected:
    ~LoosePropRestPoses() = default;
};

// x modulo 2 pi, brought into 0 ... 2 pi.
float WrapTurn(float x);

// Blends the loose objects of previous a and current b at t into out. An
// object that came loose between the samples (or whose slot changed hands)
// starts from its rest pose: a takes b's sample at that pose, and a's tag
// becomes -1 (changed).
void InterpolateLooseProps(LoosePropFrame& out, const LoosePropFrame& b, LoosePropFrame& a, float t,
                           LoosePropRestPoses* restPoses);

}  // namespace bm
