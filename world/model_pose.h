#pragma once
// Posing a model instance: the world matrix of every node from the
// instance's placement and the nodes' local matrices, optionally turned by
// per-node angles (wheels, steering, doors, rotors). The matrices stay in
// the nodes until the next pose, so a slot holds the pose of the instance
// posed last.
//
// Thread rule: as the model table; a slot is never posed by two threads at
// once.

#include <cstdint>

namespace bm {

struct Model;

// Angles of one node (x, y, z; the fourth value is not read), indexed by
// node number.
struct NodeAngles {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float unused = 0.0f;
};

// Places an instance: orientation rows (3 x 3), uniform scale and position.
// With useAlternative and an alternative model present, the alternative is
// posed instead. Negative and empty slots are ignored.
void PoseModel(const float orientation[9], int32_t slot, float scale, float x, float y, float z,
               const NodeAngles* angles, bool useAlternative);

// Writes the world matrices of a node, its subtree and its following
// siblings: world = local' x parent (local' = R x local with R from the
// node's angles when it is rotatable and they are not all 0). A node's
// subtree comes before its next sibling; siblings share the parent matrix.
// The walk keeps its own stack, so wide and deep trees are fine.
void UpdateNodeMatrices(Model& model, const float parent[16], int32_t node, const NodeAngles* angles);

}  // namespace bm
