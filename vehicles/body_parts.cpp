#include "vehicles/body_parts.h"

#include "world/model_records.h"
#include "world/model_table.h"

namespace bm {

void BodyPartSet::Init(int32_t modelIndex, RigidBody* body) {
    TumbleTimer = 0.0f;
    TumbleDelay = 0.0f;
    Cracked = 0;
    Shattered = 0;
    ModelIndex = modelIndex;
    NodeCount = 0;
    if (modelIndex == -1) return;
    Body = body;
    Model = ModelAt(modelIndex);
    const int32_t count = Model != nullptr ? Model->nodeCount : 0;
    NodeCount = count >= 2 && count <= kMaxBodyParts ? count : 0;
    SettleSteps = 2;
    for (int32_t i = 0; i < kMaxBodyParts; ++i) {
        Nodes[i] = BodyNodeState{};
        Pose[i] = NodePose{};
        if (i < NodeCount) Nodes[i].Kind = Model->nodes[static_cast<size_t>(i)].words[0];
    }
}

void BodyPartSet::Step(float /*dt*/, float /*damageLevel*/, float /*waterLevel*/) {}

}  // namespace bm
