/*
 * Checks how BuildPropModelTables flattens a list of models and a list of alternatives into prop
 * tables. Hand-made nodes, linked by parent, child and sibling indices, form three small models
 * that fill an empty slot, a plain slot and a slot with an alternative. The result has one entry
 * per slot, and each loaded entry finds its nodes from firstNode on in one shared array. Node
 * positions and axes arrive there in model space, carried through their chain of parents.
 */
#include "world/prop_models.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "world/model_records.h"

namespace bm {
namespace {

// A node with a local matrix of the given axes (rows) and position.
ModelNode Node(const float axes[9], const Vec3& position, int16_t parent, int16_t firstChild,
               int16_t nextSibling) {
    ModelNode n;
    // The matrix has four floats per row, so the axes skip every fourth element and the position
    // fills the last row.
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            n.local[r * 4 + c] = axes[r * 3 + c];
    }
    n.local[12] = position.x;
    n.local[13] = position.y;
    n.local[14] = position.z;
    n.local[15] = 1.0f;
    n.parent = parent;
    n.firstChild = firstChild;
    n.nextSibling = nextSibling;
    return n;
}

TEST(PropModels, SlotsTakeTheirAlternativeAndNodesTheirPlaceInTheModel) {
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const float quarter[9] = {0, 0, -1, 0, 1, 0, 1, 0, 0};  // a quarter turn about y: x to -z
    auto fence = std::make_unique<Model>();
    // Bounds hold the three minima before the three maxima: index 0 is the least x and index 4 the
    // greatest y.
    fence->bounds[0] = -5;
    fence->bounds[4] = 20;
    fence->radius = 21.0f;
    fence->objValue = 12;
    fence->nodes = {Node(identity, {0, 10, 0}, -1, 1, -1), Node(quarter, {10, 0, 0}, 0, 2, -1),
                    Node(identity, {4, 0, 0}, 1, -1, -1)};
    fence->nodes[2].bounds[3] = 2.0f;
    fence->nodes[2].radius = 3.0f;
    fence->nodes[2].valueShare = 5;
    fence->nodes[2].collisionGroup = 1;
    auto plain = std::make_unique<Model>();
    plain->radius = 1.0f;
    plain->nodes = {Node(identity, {}, -1, -1, -1)};
    auto alternative = std::make_unique<Model>();
    alternative->radius = 2.0f;
    alternative->nodes = {Node(identity, {}, -1, -1, -1)};

    // The tables are built from plain pointers; the unique_ptrs above keep the models alive
    // meanwhile.
    std::vector<Model*> models = {nullptr, fence.get(), plain.get()};
    std::vector<Model*> alternatives = {nullptr, nullptr, alternative.get()};
    PropModelTables tables;
    BuildPropModelTables(models, alternatives, tables);
    ASSERT_EQ(tables.models.size(), 3u);
    EXPECT_EQ(tables.models[0].loaded, 0);
    const PropModel& f = tables.models[1];
    EXPECT_EQ(f.loaded, 1);
    EXPECT_EQ(f.boundsMin.x, -5.0f);
    EXPECT_EQ(f.boundsMax.y, 20.0f);
    EXPECT_EQ(f.radius, 21.0f);
    EXPECT_EQ(f.damagePoints, 12);
    ASSERT_EQ(f.nodeCount, 3);
    EXPECT_EQ(tables.models[2].radius, 2.0f);  // the alternative
    // Three nodes of the fence and one of the alternative; the empty slot and the replaced model
    // add none.
    ASSERT_EQ(tables.nodes.size(), 4u);
    // Node 2: 4 along its parent's x axis (which points along -z), from the
    // parent at (10, 10, 0); its axes are the parent's.
    const PropNode& leaf = tables.nodes[static_cast<size_t>(f.firstNode + 2)];
    EXPECT_EQ(leaf.position, (Vec3{10, 10, -4}));
    EXPECT_EQ(Row(leaf.axes, 0), (Vec3{0, 0, -1}));
    EXPECT_EQ(Row(leaf.axes, 2), (Vec3{1, 0, 0}));
    EXPECT_EQ(leaf.boundsMax.x, 2.0f);
    EXPECT_EQ(leaf.radius, 3.0f);
    EXPECT_EQ(leaf.damagePoints, 5);
    EXPECT_EQ(leaf.collisionGroup, 1);
}

}  // namespace
}  // namespace bm
