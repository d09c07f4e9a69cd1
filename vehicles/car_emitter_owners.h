#pragma once
// The cars as owners of smoke emitters (effects/clouds.h, owner kind 5):
// the emitter dummies (kind 32) of each car's body model, placed by the
// car's rotation at its position. A car's emitters puff only while it is a
// drone with its throttle at least half open.
//
// Threads: the race loading thread collects the emitters after the cars are
// loaded; the race step asks for the placements on the main thread.

#include <cstdint>

#include "effects/clouds.h"

namespace bm {

struct CarArray;

class CarEmitterOwners final : public EmitterOwnerSource {
public:
    explicit CarEmitterOwners(const CarArray& cars) : cars_(cars) {}
    // Puts itself into owners as the source of kind 5.
    void AddTo(EmitterOwners& owners) const { owners.sources[kEmitterCar] = this; }
    int32_t OwnerCount() const override;
    int32_t EmitterNodes(int32_t owner, EmitterNode* out, int32_t room) const override;
    bool Placement(int32_t owner, EmitterPlacement& out) const override;

private:
    const CarArray& cars_;
};

}  // namespace bm
