// The dent history: snapshots per time stamp, the budget, trimming to the
// rewind window, repair markers and the replay's restore.

#include "vehicles/deformation_history.h"

#include <gtest/gtest.h>

#include <utility>

#include "physics/rigid_body.h"
#include "tests/support/dent_sheet.h"
#include "vehicles/body_parts.h"
#include "vehicles/car_crash.h"
#include "vehicles/car_damage.h"
#include "world/model_table.h"

namespace bm {
namespace {

// The history of an 11 x 11 dent sheet; hits from above at the origin.
class DentHistoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::BuildDentSheet(model_, 5);
        Models.ModelTable[kSlot] = &model_;
        history_.ModelIndex = kSlot;
        history_.DeformationFactor = 2.0f;
        history_.Body = &body_;
        history_.RearAxleZ = -20.0f;
        history_.FrontAxleZ = 20.0f;
        history_.Budget = &budget_;
        budget_.Limit = 1 << 20;
        context_.Replay.Recording = true;
    }
    void TearDown() override {
        history_.Clear();
        EXPECT_EQ(budget_.Held, 0) << "every snapshot gave its bytes back";
        Models.ModelTable[kSlot] = nullptr;
    }
    // A hit from above at time t of the replay clock (the default one dents
    // the centre less than its limit).
    void Hit(float t, float speed = 30.0f) {
        context_.Replay.Time = t;
        CrashInfo crash;
        crash.DeltaV = Vec3{0.0f, -speed, 0.0f};
        crash.Normal = Vec3{0.0f, 1.0f, 0.0f};
        DeformBodyMesh(crash, history_, false, false, context_);
    }
    float CentreY() const { return model_.vertices[kCentre].position[1]; }
    bool LampHidden() const { return (model_.dummies[0].value & kDummyHidden) != 0; }
    static int64_t OneSnapshot(const Model& m) {
        return static_cast<int64_t>(sizeof(DeformationSnapshot) + m.vertices.size() * sizeof(RestVertex) +
                                    m.dummies.size() * sizeof(DentDummySample));
    }

    static constexpr int32_t kSlot = 4004;
    const size_t kCentre = test::DentSheetCentre(5);
    Model model_;
    RigidBody body_;
    DentSnapshotBudget budget_;
    DeformationHistory history_;
    CrashContext context_;
};

TEST_F(DentHistoryTest, RewindShowsTheDentsOfTheTimePlayed) {
    Hit(1.0f);
    const float firstDent = CentreY();
    ASSERT_LT(firstDent, 0.0f);
    Hit(2.0f, 200.0f);
    const float secondDent = CentreY();
    ASSERT_LT(secondDent, firstDent);
    ASSERT_TRUE(LampHidden()) << "the hard hit pushed the lamp aside";
    ASSERT_EQ(history_.Snapshots.size(), 2u);
    struct Case {
        float t;
        float centreY;
        bool lampHidden;
        bool written;  // the mesh goes to the vertex buffer again
    };
    const Case cases[] = {
        {0.5f, 0.0f, false, true},        // before the first crash: the clean mesh
        {1.0f, firstDent, false, true},   // at the crash's time stamp
        {1.7f, firstDent, false, false},  // between the crashes: the same snapshot
        {0.0f, 0.0f, false, true},        // back to the start
        {5.0f, secondDent, true, true},   // after the second
        {1.0f, firstDent, false, true},   // and back: the lamp shown again
    };
    for (const Case& c : cases) {
        model_.dentFirstVertex = model_.dentLastVertex = -1;
        history_.RestoreAt(c.t);
        EXPECT_EQ(CentreY(), c.centreY) << "t " << c.t;
        EXPECT_EQ(LampHidden(), c.lampHidden) << "t " << c.t;
        EXPECT_EQ(model_.dentFirstVertex, c.written ? 0 : -1) << "t " << c.t;
    }
    // The same time again writes nothing.
    model_.vertices[kCentre].position[1] = 7.0f;
    history_.RestoreAt(1.2f);
    EXPECT_EQ(CentreY(), 7.0f);
}

TEST_F(DentHistoryTest, OneSnapshotPerTimeStampHoldsTheLastCrash) {
    Hit(1.0f);
    Hit(1.0f, 200.0f);
    const float after = CentreY();
    ASSERT_EQ(history_.Snapshots.size(), 1u);
    EXPECT_EQ(budget_.Held, OneSnapshot(model_));
    history_.RestoreAt(0.0f);
    history_.RestoreAt(1.0f);
    EXPECT_EQ(CentreY(), after);
    // Nothing is stored while the replay does not record.
    context_.Replay.Recording = false;
    Hit(2.0f);
    EXPECT_EQ(history_.Snapshots.size(), 1u);
}

TEST_F(DentHistoryTest, ASpentBudgetLeavesTheDentOnTheMeshUnrecorded) {
    budget_.Limit = OneSnapshot(model_) + OneSnapshot(model_) / 2;
    Hit(1.0f);
    ASSERT_EQ(history_.Snapshots.size(), 1u);
    EXPECT_FALSE(history_.Unrecorded);
    Hit(2.0f, 200.0f);
    const float live = CentreY();
    EXPECT_EQ(history_.Snapshots.size(), 1u) << "no room for a second snapshot";
    EXPECT_EQ(budget_.Held, OneSnapshot(model_));
    EXPECT_TRUE(history_.Unrecorded);
    // A rewind shows the recorded dent at its time and after it.
    history_.RestoreAt(3.0f);
    EXPECT_GT(CentreY(), live);
    // Freed bytes make room again.
    history_.Clear();
    EXPECT_EQ(budget_.Held, 0);
    Hit(3.0f);
    EXPECT_EQ(history_.Snapshots.size(), 1u);
    // No budget at all: nothing is recorded.
    history_.Clear();
    budget_.Limit = 0;
    Hit(4.0f);
    EXPECT_TRUE(history_.Snapshots.empty());
    EXPECT_TRUE(history_.Unrecorded);
}

TEST_F(DentHistoryTest, TrimmingKeepsTheNewestAtTheCutOffAndADroppedSnapshotShowsAnew) {
    Hit(1.0f);
    Hit(2.0f);
    Hit(3.0f);
    history_.RestoreAt(1.0f);  // shows the oldest
    struct Case {
        float cutOff;
        size_t left;
        float oldest;
    };
    const Case cases[] = {
        {0.5f, 3u, 1.0f}, {1.5f, 3u, 1.0f}, {2.0f, 2u, 2.0f}, {2.9f, 2u, 2.0f}, {9.0f, 1u, 3.0f}};
    for (const Case& c : cases) {
        history_.DropOlderThan(c.cutOff);
        ASSERT_EQ(history_.Snapshots.size(), c.left) << "cut-off " << c.cutOff;
        EXPECT_EQ(history_.Snapshots.front().Time, c.oldest) << "cut-off " << c.cutOff;
    }
    EXPECT_EQ(budget_.Held, OneSnapshot(model_));
    // The shown snapshot was dropped: showing a time before the oldest
    // gives the clean mesh, not "nothing changed".
    model_.vertices[kCentre].position[1] = -3.0f;
    history_.RestoreAt(0.0f);
    EXPECT_EQ(CentreY(), 0.0f);
}

TEST_F(DentHistoryTest, ARepairIsAMarkerAndASetUpFreesTheHistory) {
    Hit(1.0f);
    const float dent = CentreY();
    context_.Replay.Time = 2.0f;
    // During playback a reset appends nothing.
    ReplayMoment playing = context_.Replay;
    playing.Playback = true;
    history_.Reset(false, playing);
    EXPECT_EQ(history_.Snapshots.size(), 1u);
    EXPECT_EQ(CentreY(), 0.0f);
    history_.RestoreAt(1.5f);
    EXPECT_EQ(CentreY(), dent);
    // The repair in the race: the mesh whole, a marker at its time.
    history_.Reset(false, context_.Replay);
    ASSERT_EQ(history_.Snapshots.size(), 2u);
    EXPECT_TRUE(history_.Snapshots.back().Marker);
    EXPECT_EQ(CentreY(), 0.0f);
    EXPECT_FALSE(LampHidden());
    EXPECT_EQ(model_.dummies[0].transform[12], 1.0f);
    history_.Reset(false, context_.Replay);
    EXPECT_EQ(history_.Snapshots.size(), 2u) << "a marker after a marker adds nothing";
    const float cases[][2] = {{0.5f, 0.0f}, {1.5f, dent}, {2.0f, 0.0f}, {1.0f, dent}, {8.0f, 0.0f}};
    for (const auto& c : cases) {
        history_.RestoreAt(c[0]);
        EXPECT_EQ(CentreY(), c[1]) << "t " << c[0];
    }
    // A crash in the marker's time stamp fills it in.
    Hit(2.0f);
    ASSERT_EQ(history_.Snapshots.size(), 2u);
    EXPECT_FALSE(history_.Snapshots.back().Marker);
    EXPECT_EQ(budget_.Held, 2 * OneSnapshot(model_));
    // A new set-up: whole and no history.
    history_.Reset(true, context_.Replay);
    EXPECT_TRUE(history_.Snapshots.empty());
    EXPECT_EQ(budget_.Held, 0);
    EXPECT_EQ(CentreY(), 0.0f);
}

TEST_F(DentHistoryTest, AMovedHistoryTakesItsSnapshotsAndTheTargetFreesItsOwn) {
    Hit(1.0f);
    DeformationHistory other;
    other.Budget = &budget_;
    other = std::move(history_);
    EXPECT_EQ(other.Snapshots.size(), 1u);
    EXPECT_TRUE(history_.Snapshots.empty());
    EXPECT_EQ(budget_.Held, OneSnapshot(model_));
    other = DeformationHistory{};
    EXPECT_EQ(budget_.Held, 0);
}

}  // namespace
}  // namespace bm
