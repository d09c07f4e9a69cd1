#include "world/model_pose.h"

#include <cstring>
#include <vector>

#include "platform/math3d.h"
#include "world/model_table.h"

namespace bm {
namespace {

// The local matrix a node is posed with.
void PosedLocal(const ModelNode& node, const NodeAngles* angles, int32_t index, float out[16]) {
    std::memcpy(out, node.local, sizeof node.local);
    if (angles == nullptr || !node.rotatable()) return;
    const NodeAngles& a = angles[index];
    if (a.x == 0.0f && a.y == 0.0f && a.z == 0.0f) return;
    float rotation[16];
    Matrix4FromEuler(a.x, a.y, a.z, rotation);
    MultiplyMatrix4(node.local, rotation, out);  // rotation first, then the local matrix
}

}  // namespace

void UpdateNodeMatrices(Model& model, const float parent[16], int32_t node, const NodeAngles* angles) {
    const auto count = static_cast<int32_t>(model.nodes.size());
    if (node < 0 || node >= count) return;
    // Each entry: a node still to visit and the index of the matrix its
    // siblings share (-1 for the caller's parent matrix). The matrices of
    // visited nodes are their world matrices, which stay in the nodes.
    struct Pending {
        int32_t node;
        int32_t parentNode;
    };
    std::vector<Pending> stack;
    stack.push_back({node, -1});
    // A sound tree visits each node once; the bound keeps a damaged one
    // from running forever.
    int64_t budget = int64_t{count} * 2 + 2;
    while (!stack.empty() && budget-- > 0) {
        const Pending p = stack.back();
        stack.pop_back();
        ModelNode& n = model.nodes[static_cast<size_t>(p.node)];
        const float* parentMatrix = p.parentNode < 0 ? parent : model.nodes[static_cast<size_t>(p.parentNode)].world;
        float local[16];
        PosedLocal(n, angles, p.node, local);
        MultiplyMatrix4(parentMatrix, local, n.world);  // local first, then the parent
        std::memcpy(n.worldPosition, n.world + 12, sizeof n.worldPosition);
        // The sibling waits below the subtree, so the subtree comes first.
        if (n.nextSibling >= 0 && n.nextSibling < count) stack.push_back({n.nextSibling, p.parentNode});
        if (n.firstChild >= 0 && n.firstChild < count) stack.push_back({n.firstChild, p.node});
    }
}

void PoseModel(const float orientation[9], int32_t slot, float scale, float x, float y, float z,
               const NodeAngles* angles, bool useAlternative) {
    Model* model = ModelAt(slot);
    if (model == nullptr) return;
    if (useAlternative && Models.AltModelTable[slot] != nullptr) model = Models.AltModelTable[slot];
    float placement[16];
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            placement[r * 4 + c] = orientation[r * 3 + c] * scale;
        placement[r * 4 + 3] = 0.0f;
    }
    placement[12] = x;
    placement[13] = y;
    placement[14] = z;
    placement[15] = 1.0f;
    UpdateNodeMatrices(*model, placement, 0, angles);
}

}  // namespace bm
