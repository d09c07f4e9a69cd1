// The body part set of a small generated model: which sets are active, parts
// that loosen, swing and break off by their dents, children pulled loose
// with their lights hidden, the hinge's bounce at its limit, flaps that
// swing after a roll-over and settle, and the exploding wreck.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "effects/clouds.h"
#include "physics/loose_props.h"
#include "physics/rigid_body.h"
#include "vehicles/body_parts.h"
#include "world/model_records.h"
#include "world/model_table.h"

namespace bm {
namespace {

constexpr float kPartsDt = 0.04f;
constexpr uint32_t kNeverBreaksOff = 1u << 1;
constexpr uint32_t kSwingsWhenTumbling = 1u << 2;

// A body (node 0) with its nodes 1 ... n - 1: hinges 10 units to the right
// of the body, each a child of the given parent, each with a tail lamp
// (dummy kind 2) and an exhaust (kind 16).
class BodyPartsTest : public ::testing::Test {
protected:
    void SetUp() override { Build(4); }
    void TearDown() override {
        Models.ModelTable[kSlot] = nullptr;
        ClearLooseProps(RaceLooseProps);
    }
    void Build(int32_t count, const std::vector<int16_t>& parents = {}) {
        Models.ModelTable[kSlot] = nullptr;
        model_ = Model{};
        model_.nodes.resize(static_cast<size_t>(count));
        model_.nodeCount = count;
        for (int32_t n = 0; n < count; ++n) {
            ModelNode& node = model_.nodes[static_cast<size_t>(n)];
            for (int i = 0; i < 4; ++i)
                node.local[i * 5] = 1.0f;
            if (n == 0) continue;
            node.local[12] = 10.0f;
            node.words[0] = 1;  // hinge
            node.words[3] = 1;  // turns by its angles
            node.values[0] = 1.0f;
            node.rotationRange[0] = -0.5f;
            node.rotationRange[1] = 0.5f;
            node.parent = static_cast<int16_t>(static_cast<size_t>(n) < parents.size() ? parents[n] : 0);
            for (uint32_t kind : {2u, 16u}) {
                DummyNode d;
                d.kind = kind;
                d.link = node.firstDummy;
                node.firstDummy = static_cast<int16_t>(model_.dummies.size());
                model_.dummies.push_back(d);
            }
        }
        // The child and sibling links from the parents.
        for (int32_t n = count - 1; n >= 1; --n) {
            const int16_t p = model_.nodes[static_cast<size_t>(n)].parent;
            if (p < 0 || p >= count) continue;
            model_.nodes[static_cast<size_t>(n)].nextSibling =
                model_.nodes[static_cast<size_t>(p)].firstChild;
            model_.nodes[static_cast<size_t>(p)].firstChild = static_cast<int16_t>(n);
        }
        Models.ModelTable[kSlot] = &model_;
        body_.Init();
        set_.Init(kSlot, &body_);
    }
    // A pane of the node with one point.
    void AddPane(int32_t node) {
        GlassPane pane;
        pane.points.push_back({1.0f, 2.0f, 3.0f});
        model_.nodes[static_cast<size_t>(node)].firstPane = static_cast<int16_t>(model_.panes.size());
        model_.nodes[static_cast<size_t>(node)].paneCount = 1;
        model_.panes.push_back(pane);
    }
    // The two steps after the set-up in which nothing is examined.
    void Settle() {
        set_.Step(kPartsDt, 0.0f, -5000.0f, frame_);
        set_.Step(0.0f, 0.0f, -5000.0f, frame_);
    }
    bool LampHidden(int32_t node, uint32_t kind) const {
        for (int32_t d = model_.nodes[static_cast<size_t>(node)].firstDummy; d >= 0;
             d = model_.dummies[static_cast<size_t>(d)].link)
            if (model_.dummies[static_cast<size_t>(d)].kind == kind)
                return (model_.dummies[static_cast<size_t>(d)].value & kDummyHidden) != 0;
        return false;
    }

    static constexpr int32_t kSlot = 4011;
    Model model_;
    RigidBody body_;
    BodyPartSet set_;
    VehicleFrame frame_;  // no recorder, no samples, clock 0
};

TEST_F(BodyPartsTest, ASetIsActiveForTwoToSixtyFourNodesTheModelHolds) {
    struct Case {
        int32_t nodes;
        int32_t claimed;  // the model's node count
        int32_t active;
    };
    const Case cases[] = {{64, 64, 64}, {65, 65, 0}, {1, 1, 0}, {2, 2, 2}, {3, 40, 3}};
    for (const Case& c : cases) {
        Build(c.nodes);
        model_.nodeCount = c.claimed;
        set_.Init(kSlot, &body_);
        EXPECT_EQ(set_.NodeCount, c.active) << c.nodes << " " << c.claimed;
    }
    set_.Init(-1, &body_);
    EXPECT_EQ(set_.NodeCount, 0);
    set_.Step(kPartsDt, 105.0f, -5000.0f, frame_);  // an inactive set does nothing
}

TEST_F(BodyPartsTest, DentsLoosenAndBreakPartsOffAndChildrenFollow) {
    struct Case {
        const char* name;
        float dent;
        uint32_t flags;
        int32_t state;  // after one step
        bool hidden;    // the node is drawn no more
    };
    const Case cases[] = {
        {"untouched", 0.0f, 0, 0, false},
        {"0.6 loosens", 0.6f, 0, 1, false},
        {"2.1 breaks off at once", 2.1f, 0, -1, true},
        {"never breaks off", 50.0f, kNeverBreaksOff, 1, false},
        {"thrown", 99.0f + 2.5f, 0, -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Build(4, {-1, 0, 1, 0});
        model_.nodes[1].flags = c.flags;
        Settle();
        body_.velocity = Vec3{0.0f, 0.0f, 5.0f};
        set_.Nodes[1].DentAmount = c.dent;
        set_.Step(kPartsDt, 0.0f, -5000.0f, frame_);
        EXPECT_EQ(set_.Nodes[1].PartState, c.state);
        EXPECT_EQ((set_.Pose[1].Flags & kNodeBrokenOff) != 0, c.hidden);
        EXPECT_EQ(RaceLooseProps.LoosePropCount, c.hidden ? 1 : 0) << "a loose piece of the part";
        if (c.hidden) {
            // At the hinge, with the body's velocity there (a thrown part
            // flies up and off).
            const LooseProp& piece = RaceLooseProps.LooseProps[0];
            EXPECT_FLOAT_EQ(piece.position.x, 10.0f);
            const bool thrown = c.dent > 95.0f;
            EXPECT_FLOAT_EQ(piece.velocity.z, thrown ? 5.0f + 3.0f : 5.0f);
            EXPECT_FLOAT_EQ(piece.velocity.y, thrown ? 10.0f + 8.0f : 0.0f);
        }
        EXPECT_EQ(set_.Nodes[3].PartState, 0) << "no child of node 1";
        if (c.state == 1) {
            // Its child 2 (a higher number) came loose in the same step, with
            // its lamp out; the exhaust of kind 16 stays.
            EXPECT_EQ(set_.Nodes[2].PartState, 1);
            EXPECT_TRUE(LampHidden(2, 2));
            EXPECT_FALSE(LampHidden(2, 16));
            EXPECT_TRUE(LampHidden(1, 2));
        }
        ClearLooseProps(RaceLooseProps);
    }
    // A child with a lower number than its parent comes loose a step later,
    // but its lamp goes out at once; a parent link outside the set counts
    // for nothing.
    Build(4, {-1, 2, 0, 70});
    Settle();
    set_.Nodes[2].DentAmount = 0.6f;
    set_.Nodes[3].DentAmount = 0.0f;
    set_.Step(kPartsDt, 0.0f, -5000.0f, frame_);
    EXPECT_EQ(set_.Nodes[2].PartState, 1);
    EXPECT_EQ(set_.Nodes[1].PartState, 0);
    EXPECT_TRUE(LampHidden(1, 2));
    set_.Step(kPartsDt, 0.0f, -5000.0f, frame_);
    EXPECT_EQ(set_.Nodes[1].PartState, 1);
    EXPECT_EQ(set_.Nodes[3].PartState, 0);
}

TEST_F(BodyPartsTest, AHingeBouncesBackFromItsLimitWithEightyPercentOfItsSpeed) {
    Settle();
    set_.Nodes[1].PartState = 1;
    set_.Nodes[1].SwingRate[0] = 10.0f;
    set_.Step(kPartsDt, 0.0f, -5000.0f, frame_);
    // Damped to 10 - 10 x 0.04 x 2 = 9.2: 0.368 after one step, inside the
    // limit of 0.5; the next step passes it.
    EXPECT_NEAR(set_.Nodes[1].SwingAngle[0], 0.368f, 1e-5f);
    const float w = set_.Nodes[1].SwingRate[0];
    const float next = w - w * kPartsDt * 2.0f - 0.368f * kPartsDt * 60.0f;
    set_.Step(kPartsDt, 0.0f, -5000.0f, frame_);
    EXPECT_FLOAT_EQ(set_.Nodes[1].SwingAngle[0], 0.5f);
    EXPECT_NEAR(set_.Nodes[1].SwingRate[0], -0.8f * next, 1e-4f);
    EXPECT_FLOAT_EQ(set_.Pose[1].Angle[0], 0.5f);
}

TEST_F(BodyPartsTest, FlapsSwingForThreeSecondsAfterARollOverAndSettleOverOneSecond) {
    model_.nodes[1].flags = kSwingsWhenTumbling;
    Settle();
    body_.angularVelocity = Vec3{4.0f, 0.0f, 0.0f};  // rolling over
    int32_t steps = 0;
    while (set_.TumbleTimer <= 0.0f && steps < 20) {
        set_.Step(kPartsDt, 0.0f, -5000.0f, frame_);
        ++steps;
    }
    EXPECT_EQ(steps, 4) << "after 0.1 s of it";
    EXPECT_FLOAT_EQ(set_.TumbleTimer, 3.0f);
    EXPECT_EQ(set_.Nodes[1].PartState, 0) << "the flap stays on";
    body_.angularVelocity = Vec3{};  // it lies still; the flap swings on
    set_.Step(kPartsDt, 0.0f, -5000.0f, frame_);
    EXPECT_NE(set_.Pose[1].Angle[0], 0.0f);
    for (int32_t i = 0; i < 75; ++i)
        set_.Step(kPartsDt, 0.0f, -5000.0f, frame_);
    EXPECT_LT(set_.TumbleTimer, 0.0f) << "settling after 3 s";
    const float swinging = std::fabs(set_.Pose[1].Angle[0]);
    for (int32_t i = 0; i < 12; ++i)
        set_.Step(kPartsDt, 0.0f, -5000.0f, frame_);
    EXPECT_LT(std::fabs(set_.Pose[1].Angle[0]), swinging + 1e-6f);
    for (int32_t i = 0; i < 20; ++i)
        set_.Step(kPartsDt, 0.0f, -5000.0f, frame_);
    EXPECT_EQ(set_.TumbleTimer, 0.0f);
    EXPECT_EQ(set_.Pose[1].Angle[0], 0.0f) << "back at rest";
}

TEST_F(BodyPartsTest, AnExplodingWreckLosesEveryBreakablePartAndAllGlassButNotRightAfterSetUp) {
    Build(4, {-1, 0, 0, 0});
    model_.nodes[3].flags = kNeverBreaksOff;
    AddPane(0);
    AddPane(2);
    set_.Init(kSlot, &body_);
    set_.Step(0.0f, 105.0f, -5000.0f, frame_);
    EXPECT_EQ(set_.Nodes[1].PartState, 0) << "the first step after the set-up";
    EXPECT_EQ(set_.Nodes[0].Panes, 0);
    set_.Step(0.0f, 0.0f, -5000.0f, frame_);
    const int32_t clouds = Clouds.liveCount;
    set_.Step(0.0f, 105.0f, -5000.0f, frame_);
    EXPECT_EQ(set_.Nodes[1].PartState, -1);
    EXPECT_EQ(set_.Nodes[2].PartState, -1);
    EXPECT_EQ(set_.Nodes[3].PartState, 1) << "never breaks off";
    EXPECT_EQ(set_.Nodes[0].Panes, 3) << "the body's glass broke";
    EXPECT_EQ(set_.Nodes[2].Panes, 3) << "the part's glass broke as it came loose";
    EXPECT_EQ(set_.Pose[0].Flags >> 8, 3u);
    EXPECT_EQ(RaceLooseProps.LoosePropCount, 2);
    EXPECT_EQ(Clouds.liveCount - clouds, 2) << "one shard cloud per pane point";
    EXPECT_EQ(set_.Shattered, 0) << "the shatter sound's request was taken";
}

}  // namespace
}  // namespace bm
