// A body part set's step against posing its model:
//  - BM_BodyPartSetStep: BodyPartSet::Step of a 64-node set (a body and 63
//    hinged parts on it, every part loose and swinging while the body spins
//    slowly and moves), which poses the model itself first;
//  - BM_UpdateNodeMatrices: UpdateNodeMatrices of the same model with the
//    set's angles (the posing alone).
// The ratio is the set's own work per step: tumble test, loosening, glass,
// swinging. No part breaks off (every part never breaks off).

#include <benchmark/benchmark.h>

#include "physics/rigid_body.h"
#include "vehicles/body_parts.h"
#include "world/model_pose.h"
#include "world/model_records.h"
#include "world/model_table.h"

namespace {

constexpr int32_t kNodes = 64;
constexpr int32_t kSlot = 4021;

struct PartSet {
    bm::Model model;
    bm::RigidBody body;
    bm::BodyPartSet set;

    PartSet() {
        model.nodes.resize(kNodes);
        model.nodeCount = kNodes;
        for (int32_t n = 0; n < kNodes; ++n) {
            bm::ModelNode& node = model.nodes[static_cast<size_t>(n)];
            for (int i = 0; i < 4; ++i)
                node.local[i * 5] = 1.0f;
            if (n == 0) continue;
            node.local[12] = static_cast<float>(n % 8) * 3.0f - 10.0f;
            node.local[14] = static_cast<float>(n / 8) * 5.0f - 20.0f;
            node.words[0] = n % 2 == 0 ? 1 : 3;  // hinges and ball joints
            node.words[3] = 1;
            node.flags = 1u << 1;  // never breaks off
            node.values[0] = 1.0f;
            for (int a = 0; a < 3; ++a) {
                node.rotationRange[2 * a] = -0.6f;
                node.rotationRange[2 * a + 1] = 0.6f;
            }
            node.parent = 0;
            node.nextSibling = static_cast<int16_t>(n + 1 < kNodes ? n + 1 : -1);
        }
        model.nodes[0].firstChild = 1;
        bm::Models.ModelTable[kSlot] = &model;
        body.Init();
        body.velocity = bm::Vec3{3.0f, 0.0f, 12.0f};
        body.angularVelocity = bm::Vec3{0.3f, 0.8f, 0.2f};
        set.Init(kSlot, &body);
        for (int32_t n = 1; n < kNodes; ++n)
            set.Nodes[n].DentAmount = 1.0f;
        for (int i = 0; i < 3; ++i)
            set.Step(0.02f, 0.0f, -5000.0f);
    }
    ~PartSet() { bm::Models.ModelTable[kSlot] = nullptr; }
};

void BM_BodyPartSetStep(benchmark::State& state) {
    PartSet parts;
    float t = 0.0f;
    for (auto _ : state) {
        // The body's spin changes a little every step, so the parts swing.
        t += 0.02f;
        parts.body.angularVelocity.y = 0.8f + 0.5f * static_cast<float>(static_cast<int>(t * 10.0f) % 3);
        parts.set.Step(1.0f / 60.0f, 20.0f, -5000.0f);
        benchmark::DoNotOptimize(parts.set.Pose[kNodes - 1].Angle[0]);
    }
}
BENCHMARK(BM_BodyPartSetStep);

void BM_UpdateNodeMatrices(benchmark::State& state) {
    PartSet parts;
    const float placement[16] = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f,
                                 0.0f, 0.0f, 1.0f, 0.0f, 5.0f, 2.0f, 7.0f, 1.0f};
    for (auto _ : state) {
        bm::UpdateNodeMatrices(parts.model, placement, 0,
                               reinterpret_cast<const bm::NodeAngles*>(parts.set.Pose));
        benchmark::DoNotOptimize(parts.model.nodes[kNodes - 1].world[12]);
    }
}
BENCHMARK(BM_UpdateNodeMatrices);

}  // namespace
