#include "world/model_pose.h"

#include <cstring>
#include <vector>

#include "platform/math3d.h"
#include "world/model_table.h"

namespace bm {
namespace {

// The local matrix a node is posed with: its own, or turned by its angles
// (written to scratch).
const float* PosedLocal(const ModelNode& node, const NodeAngles* angles, int32_t index, float scratch[16]) {
    if (angles == nullptr || !node.rotatable()) return node.local;
    const NodeAngles& a = angles[index];
    if (a.x == 0.0f && a.y == 0.0f && a.z == 0.0f) return node.local;
    float rotation[16];
    Matrix4FromEuler(a.x, a.y, a.z, rotation);
    MultiplyMatrix4(node.local, rotation, scratch);  // rotation first, then the local matrix
    return scratch;
}

// A node still to visit and the node whose world matrix is its parent
// matrix (-1: the caller's).
struct Pending {
    int32_t node;
    int32_t parentNode;
};

// The walk's stack: a few entries in place (a sibling waits below each
// subtree, so it holds about one entry per level), more on the heap.
class PendingStack {
public:
    void Push(Pending p) {
        if (size_ < kInPlace) {
            inPlace_[size_] = p;
        } else {
            spill_.push_back(p);
        }
        ++size_;
    }
    Pending Pop() {
        --size_;
        if (size_ < kInPlace) return inPlace_[size_];
        const Pending p = spill_.back();
        spill_.pop_back();
        return p;
    }
    bool Empty() const { return size_ == 0; }

private:
    static constexpr size_t kInPlace = 64;
    Pending inPlace_[kInPlace];
    std::vector<Pending> spill_;
    size_t size_ = 0;
};

}  // namespace

void UpdateNodeMatrices(Model& model, const float parent[16], int32_t node, const NodeAngles* angles) {
    const auto count = static_cast<int32_t>(model.nodes.size());
    if (node < 0 || node >= count) return;
    PendingStack stack;
    stack.Push({node, -1});
    // A sound tree visits each node once; the bound keeps a damaged one
    // from running forever.
    int64_t budget = int64_t{count} * 2 + 2;
    while (!stack.Empty() && budget-- > 0) {
        const Pending p = stack.Pop();
        ModelNode& n = model.nodes[static_cast<size_t>(p.node)];
        const float* parentMatrix =
            p.parentNode < 0 ? parent : model.nodes[static_cast<size_t>(p.parentNode)].world;
        float scratch[16];
        MultiplyMatrix4(parentMatrix, PosedLocal(n, angles, p.node, scratch), n.world);  // local, then parent
        std::memcpy(n.worldPosition, n.world + 12, sizeof n.worldPosition);
        // The sibling waits below the subtree, so the subtree comes first.
        if (n.nextSibling >= 0 && n.nextSibling < count) stack.Push({n.nextSibling, p.parentNode});
        if (n.firstChild >= 0 && n.firstChild < count) stack.Push({n.firstChild, p.node});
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
