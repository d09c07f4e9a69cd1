#pragma once
// The scenario's owners of smoke emitters, as the effects' emitters see them
// (effects/clouds.h): the scenario's own dummy list (kind 0; owner index =
// the dummy's index), the scene objects (1), the race's track objects (2),
// the dynamic objects (3) and the path objects (4). An owner's emitters are
// the dummies of kind 32 of its model (object definitions of trees and
// impostors have none), read as
//   parameters[0] puff half-width, [1] seconds between puffs, [2] puff
//   lifetime; colour (low 24 bits); transform row 2 the direction (its
//   length sets the speed), row 3 the position, in the owner's frame.
// Placed objects turn their emitters by their orientation quaternion as the
// model pass turns their models, scale them and move them to their
// position; they emit while they stand (not hidden, not knocked loose).
// Path objects use their 3 x 3 orientation and always emit.
//
// Threads: the race loading thread collects the emitters after the scenario
// and the vehicles are loaded; the race step asks for the placements on the
// main thread.

#include <cstdint>

#include "effects/clouds.h"

namespace bm {

struct DummyNode;
struct Model;

// An emitter dummy's fields as the emitters read them.
EmitterNode EmitterNodeOf(const DummyNode& dummy);
// The emitter dummies of a model in its order, at most room of them into
// out; the number written (0 for no model).
int32_t ModelEmitterNodes(const Model* model, EmitterNode* out, int32_t room);

class ScenarioEmitterOwners {
public:
    ScenarioEmitterOwners();
    // Puts the sources of kinds 0 to 4 into owners (the other kinds are left
    // as they are).
    void AddTo(EmitterOwners& owners) const;

private:
    class Source final : public EmitterOwnerSource {
    public:
        explicit Source(uint32_t kind) : kind_(kind) {}
        int32_t OwnerCount() const override;
        int32_t EmitterNodes(int32_t owner, EmitterNode* out, int32_t room) const override;
        bool Placement(int32_t owner, EmitterPlacement& out) const override;

    private:
        uint32_t kind_;
    };
    Source sources_[5];
};

}  // namespace bm
