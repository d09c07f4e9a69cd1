// Posing models: the node walk's order and matrices, angles, scale and the
// alternative model.

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstring>
#include <random>

#include "platform/math3d.h"
#include "tests/world/model_fixture.h"
#include "world/model_pose.h"

namespace bm::test {
namespace {

// Checks world matrices from two sides. UpdateNodeMatrices is called directly on trees built in
// memory and compared with a plain recursive walk, or run where deep recursion would not fit.
// PoseModel is called on models written to disk and loaded into a slot, and its results are
// compared with numbers worked out by hand. Matrices hold their translation in elements 12 to 14,
// and a child's world matrix is its parent's world matrix times its own local one, so a parent
// must be finished before its children.
constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
constexpr float kIdentity3[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// The walk as the recursion it replaces: a node, its subtree, then its next
// sibling with the same parent matrix.
void RecursiveReference(Model& model, const float parent[16], int32_t n, const NodeAngles* angles) {
    ModelNode& node = model.nodes[static_cast<size_t>(n)];
    float local[16];
    std::memcpy(local, node.local, sizeof local);
    // Angles are looked up by node index, so the array needs an entry for each node, including
    // those that do not rotate.
    if (angles != nullptr && node.rotatable()) {
        const NodeAngles& a = angles[n];
        // With all three angles zero the copied local matrix is used as it is. Negative zero
        // counts as zero too: entry 15 of the angles below is (0, 0, -0), so it skips the
        // multiplication.
        if (a.x != 0.0f || a.y != 0.0f || a.z != 0.0f) {
            float r[16];
            Matrix4FromEuler(a.x, a.y, a.z, r);
            // The rotation stands on the right, so it turns the node about its own origin and
            // leaves the local translation alone. The product goes into a copy because node.local
            // must survive for the next pose.
            MultiplyMatrix4(node.local, r, local);
        }
    }
    MultiplyMatrix4(parent, local, node.world);
    std::memcpy(node.worldPosition, node.world + 12, sizeof node.worldPosition);
    if (node.firstChild >= 0) RecursiveReference(model, node.world, node.firstChild, angles);
    // The sibling gets the matrix this node was given, not node.world; otherwise each sibling
    // would inherit the transforms of those before it.
    if (node.nextSibling >= 0) RecursiveReference(model, parent, node.nextSibling, angles);
}

void SetTranslation(ModelNode& node, float x, float y, float z) {
    std::memcpy(node.local, kIdentity, sizeof kIdentity);
    node.local[12] = x;
    node.local[13] = y;
    node.local[14] = z;
}

// A random tree of n nodes: each node after the first hangs below a random
// earlier node, as its last child.
Model RandomTree(int n, uint32_t seed) {
    // The order in which the three arguments below are evaluated is up to the compiler, so a seed
    // need not give the same tree everywhere. That does no harm, because both walks get copies of
    // one tree.
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-2.0f, 2.0f);
    Model model;
    model.nodes.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        ModelNode& node = model.nodes[static_cast<size_t>(i)];
        Matrix4FromEuler(value(random), value(random), value(random), node.local);
        node.local[12] = value(random);
        node.local[13] = value(random);
        node.local[14] = value(random);
        // words[3] is what makes a node rotatable, so about half the nodes should ignore their
        // angles.
        node.words[3] = (random() % 2) != 0 ? 1 : 0;
        if (i == 0) continue;
        // The remainder lies between 0 and i - 1, so a parent always comes before its child and no
        // cycle can form. Node 0 has left the loop body by now, which also keeps the divisor above
        // zero.
        const int parent = static_cast<int>(random() % static_cast<uint32_t>(i));
        node.parent = static_cast<int16_t>(parent);
        // Follows the links to the first negative one and stores the new index there. If node 0
        // already has children 1 and 2, adding 3 passes firstChild and node 1's nextSibling, then
        // fills node 2's nextSibling. The pointer stays valid because the vector got its full size
        // beforehand.
        int16_t* link = &model.nodes[static_cast<size_t>(parent)].firstChild;
        while (*link >= 0)
            link = &model.nodes[static_cast<size_t>(*link)].nextSibling;
        *link = static_cast<int16_t>(i);
    }
    return model;
}

TEST(ModelPose, SameMatricesAsTheRecursiveWalk) {
    for (const uint32_t seed : {1u, 2u, 3u}) {
        Model walked = RandomTree(50, seed);
        Model reference = walked;
        std::vector<NodeAngles> angles(50);
        for (size_t i = 0; i < angles.size(); ++i)
            angles[i] = {static_cast<float>(i % 3) * 0.3f, 0.0f, static_cast<float>(i % 5) * -0.2f, 9.0f};
        float placement[16];
        Matrix4FromEuler(0.4f, -0.7f, 0.1f, placement);
        placement[12] = 100.0f;
        placement[14] = -50.0f;
        const NodeAngles* const choices[] = {nullptr, angles.data()};
        for (const NodeAngles* a : choices) {
            // Both passes reuse the same two models, so the pass with angles also has to overwrite
            // every matrix left by the pass without them.
            UpdateNodeMatrices(walked, placement, 0, a);
            RecursiveReference(reference, placement, 0, a);
            for (size_t n = 0; n < 50; ++n) {
                // The comparison is exact, without a tolerance: the walk has to multiply the same
                // matrices in the same order to round alike.
                for (int k = 0; k < 16; ++k)
                    ASSERT_EQ(walked.nodes[n].world[k], reference.nodes[n].world[k])
                        << "seed " << seed << " node " << n;
                ASSERT_EQ(walked.nodes[n].worldPosition[1], reference.nodes[n].world[13]);
            }
        }
    }
}

// 20,000 siblings under the root, walked on a thread with a 256 KB stack.
void* WalkWideTree(void* arg) {
    auto* model = static_cast<Model*>(arg);
    UpdateNodeMatrices(*model, kIdentity, 0, nullptr);
    return nullptr;
}

TEST(ModelPose, WideTreeOnASmallStack) {
    // Node links are int16_t, so the highest index, 20,000, has to stay below 32,768.
    constexpr int kSiblings = 20000;
    Model model;
    model.nodes.resize(kSiblings + 1);
    model.nodes[0].firstChild = 1;
    SetTranslation(model.nodes[0], 0, 10, 0);
    for (int i = 1; i <= kSiblings; ++i) {
        ModelNode& node = model.nodes[static_cast<size_t>(i)];
        SetTranslation(node, static_cast<float>(i), 0, 0);
        node.parent = 0;
        node.nextSibling = static_cast<int16_t>(i < kSiblings ? i + 1 : -1);
    }
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // The size must be set before the thread is created. One call per sibling, each holding just
    // one 64-byte matrix, would take 1.28 MB, about five times this stack.
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, 256 * 1024), 0);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attributes, WalkWideTree, &model), 0);
    // The model lives on this function's stack and the thread writes to it, so the join has to
    // come before the reads below and before the function returns.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    // The last sibling shows that the walk reached the end of the chain. Its x is its own 20,000
    // and its y the root's 10; had the siblings' translations added up, x would be far larger.
    EXPECT_EQ(model.nodes[kSiblings].worldPosition[0], static_cast<float>(kSiblings));
    EXPECT_EQ(model.nodes[kSiblings].worldPosition[1], 10.0f);
    EXPECT_EQ(model.nodes[1].worldPosition[0], 1.0f);
}

// Root (no parts) with one child translated by (1, 0, 0), rotatable.
MoxData RootAndChild(uint16_t rotatable) {
    MoxData mox = QuadModel();
    MoxNodeData root;
    root.name = "Root";
    root.firstChild = 1;
    MoxNodeData child;
    child.name = "Wheel";
    child.parent = 0;
    child.partCount = 1;
    child.words[3] = rotatable;
    child.Translate(1, 0, 0);
    // Replaces the nodes that QuadModel made, so the quad's part now belongs to the child.
    mox.nodes = {root, child};
    return mox;
}

TEST_F(ModelTest, PoseWithScalePositionAndAngles) {
    WriteModel("p", RootAndChild(1));
    const int32_t slot = Load("p");
    ASSERT_GE(slot, 0);
    const Model& m = *ModelAt(slot);
    PoseModel(kIdentity3, slot, 2.0f, 10.0f, 20.0f, 30.0f, nullptr, false);
    // The scale applies to the child's offset before the position is added: 1 x 2 + 10 = 12. The y
    // offset is zero, which leaves the position's 20.
    EXPECT_FLOAT_EQ(m.nodes[1].worldPosition[0], 12.0f);
    EXPECT_FLOAT_EQ(m.nodes[1].worldPosition[1], 20.0f);
    EXPECT_FLOAT_EQ(m.nodes[1].world[0], 2.0f);

    // A quarter turn of the child about its own axis: its translation stays,
    // its axes turn.
    NodeAngles angles[2] = {{0.5f, 0.5f, 0.5f, 0.0f}, {0.0f, 1.5707964f, 0.0f, 0.0f}};
    PoseModel(kIdentity3, slot, 1.0f, 0.0f, 0.0f, 0.0f, angles, false);
    float expected[16];
    Matrix4FromEuler(0.0f, 1.5707964f, 0.0f, expected);
    // With an identity placement and an unturned root, the child's world matrix is its rotation
    // plus its own offset of 1 along x.
    expected[12] = 1.0f;
    for (int k = 0; k < 16; ++k)
        EXPECT_NEAR(m.nodes[1].world[k], expected[k], 1e-6f) << k;
    // The root is not rotatable: its angles are ignored.
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(m.nodes[0].world[k], kIdentity[k]) << k;
    // All-zero angles leave the local matrix.
    const NodeAngles zero[2] = {};
    PoseModel(kIdentity3, slot, 1.0f, 0.0f, 0.0f, 0.0f, zero, false);
    // The previous pose left about 0 here, the cosine of a quarter turn, so a 1 shows that each
    // pose starts again from the local matrix.
    EXPECT_EQ(m.nodes[1].world[0], 1.0f);
    EXPECT_EQ(m.nodes[1].world[12], 1.0f);
}

TEST_F(ModelTest, AnglesOfANodeThatDoesNotTurnAreIgnored) {
    WriteModel("p", RootAndChild(0));
    const int32_t slot = Load("p");
    NodeAngles angles[2] = {{}, {1.0f, 2.0f, 3.0f, 0.0f}};
    PoseModel(kIdentity3, slot, 1.0f, 0.0f, 0.0f, 0.0f, angles, false);
    const Model& m = *ModelAt(slot);
    EXPECT_EQ(m.nodes[1].world[0], 1.0f);
    EXPECT_EQ(m.nodes[1].world[5], 1.0f);
    EXPECT_EQ(m.nodes[1].world[12], 1.0f);
}

TEST_F(ModelTest, TheAlternativeIsPosedOnlyWhenPresent) {
    // Both files hold the same nodes, so a difference in position can only come from which model
    // was posed.
    WriteModel("p", RootAndChild(0));
    WriteModel("p_kp", RootAndChild(0));
    const int32_t slot = Load("p");
    // Without an alternative the flag poses the main model.
    PoseModel(kIdentity3, slot, 1.0f, 5.0f, 0.0f, 0.0f, nullptr, true);
    // The position's 5 plus the child's offset of 1.
    EXPECT_EQ(ModelAt(slot)->nodes[1].worldPosition[0], 6.0f);
    LoadAltModel(slot, "p_kp.mox", nullptr, nullptr);
    Model* alternative = Models.AltModelTable[slot];
    ASSERT_NE(alternative, nullptr);
    PoseModel(kIdentity3, slot, 1.0f, 7.0f, 0.0f, 0.0f, nullptr, true);
    EXPECT_EQ(alternative->nodes[1].worldPosition[0], 8.0f);
    EXPECT_EQ(ModelAt(slot)->nodes[1].worldPosition[0], 6.0f) << "the main model keeps its pose";
    // Negative and empty slots are ignored.
    PoseModel(kIdentity3, -1, 1.0f, 0.0f, 0.0f, 0.0f, nullptr, true);
    // Nothing is expected of these calls except that they return. Slot 17 lies inside the table
    // but holds no model, while kModelSlotCount is the first index past its end.
    PoseModel(kIdentity3, 17, 1.0f, 0.0f, 0.0f, 0.0f, nullptr, true);
    PoseModel(kIdentity3, kModelSlotCount, 1.0f, 0.0f, 0.0f, 0.0f, nullptr, true);
}

TEST_F(ModelTest, ARootOnlyModelGetsOneWorldMatrix) {
    WriteModel("q", QuadModel());
    const int32_t slot = Load("q");
    PoseModel(kIdentity3, slot, 3.0f, 1.0f, 2.0f, 3.0f, nullptr, false);
    const Model& m = *ModelAt(slot);
    ASSERT_EQ(m.nodes.size(), 1u);
    // The position is not scaled: z stays 3, where scaling it would give 9.
    EXPECT_EQ(m.nodes[0].worldPosition[2], 3.0f);
    EXPECT_EQ(m.nodes[0].world[10], 3.0f);
}

}  // namespace
}  // namespace bm::test
