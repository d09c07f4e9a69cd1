#pragma once
// The loose objects in the replay: where an object that came loose between
// two samples starts from (its place in the scenery), and the playback's
// pool, which shows the recorded objects at the play position and gives the
// race its own props back when the playback ends.
//
// While a replay plays the physics stands still: the playback writes only
// what the props are drawn from (and the scenery's knocked-loose flags) and
// leaves the props' bodies in the world as the race left them.
//
// Main thread only.

#include <cstdint>
#include <vector>

#include "platform/vec3.h"
#include "replay/replay_blend.h"

namespace bm {

class LevelGeometry;
struct LoosePropPool;

// Sets a sample to its rest pose: a whole object (piece below 0) takes the
// pose of the scenery object, a piece the pose of that node of the object's
// model at the object's place; the variant becomes the object's shade. A
// spawned piece (kind 3), or an object or node the level does not hold,
// keeps the sample as it is.
void LoosePropRestPose(const LevelGeometry& level, LoosePropSample& sample);

// The rest poses of a level (none while the level is null).
class LevelRestPoses final : public LoosePropRestPoses {
public:
    explicit LevelRestPoses(const LevelGeometry* level = nullptr) : level_(level) {}
    void RestPose(LoosePropSample& sample) override;

private:
    const LevelGeometry* level_;
};

// What the playback writes of one slot of the pool.
struct LoosePropShown {
    uint16_t InUse = 0;
    int16_t SourceKind = 0;
    int16_t ObjectIndex = 0;
    int16_t Model = 0;
    int16_t Node = 0;
    float Scale = 0.0f;
    float ShadeValue = 0.0f;
    Vec3 Position;
    Mat3 Orientation;
};

// The race's props and knocked-loose flags as the last race frame left
// them.
struct ReplayPropsKept {
    LoosePropShown Slots[kReplayLooseProps];
    int32_t Count = 0;
    std::vector<int16_t> Gone[3];  // per placement list, by index
};

void KeepLooseProps(const LoosePropPool& pool, ReplayPropsKept& kept);
void PutBackLooseProps(LoosePropPool& pool, const ReplayPropsKept& kept);

// The props of a played frame: the scenery stands as it stood at the play
// position, and each slot shows its sample (a whole scenery object shown
// loose is gone from the scenery; a scenery object's prop takes the
// object's model and scale, a spawned piece its model at scale 1).
void ShowLooseProps(LoosePropPool& pool, const LoosePropFrame& frame, float playPosition);

}  // namespace bm
