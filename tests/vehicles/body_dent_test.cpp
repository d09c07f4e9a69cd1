// The dent of a body mesh: the thresholds, the cap on how far a vertex
// moves, the dummies and glass near the hit, and the cheat that keeps the
// mesh whole.

#include <gtest/gtest.h>

#include <cmath>

#include "physics/rigid_body.h"
#include "tests/support/dent_sheet.h"
#include "vehicles/body_parts.h"
#include "vehicles/car_crash.h"
#include "vehicles/car_damage.h"
#include "world/model_records.h"
#include "world/model_table.h"

namespace bm {
namespace {

// A flat sheet of 21 x 21 vertices one unit apart in the x-z plane around
// the origin (y 0, normals up), one node, one part; a dummy of each given
// kind at (1, 0, 0).
class DentTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::BuildDentSheet(model_, 10, false);
        Models.ModelTable[kSlot] = &model_;
        history_.ModelIndex = kSlot;
        history_.DeformationFactor = 2.0f;
        history_.StrengthFactor = 2.0f;
        history_.Body = &body_;
        history_.RearAxleZ = -20.0f;
        history_.FrontAxleZ = 20.0f;
    }
    void TearDown() override { Models.ModelTable[kSlot] = nullptr; }

    void AddDummy(uint32_t kind) {
        DummyNode d;
        d.kind = kind;
        d.transform[12] = d.worldPosition[0] = 1.0f;
        d.link = model_.nodes[0].firstDummy;
        model_.nodes[0].firstDummy = static_cast<int16_t>(model_.dummies.size());
        model_.dummies.push_back(d);
    }
    // A straight hit from above at the origin with a velocity change of
    // speed game units per second.
    float Hit(float speed, bool force = false, bool noDamage = false) {
        CrashInfo crash;
        crash.DeltaV = Vec3{0.0f, -speed, 0.0f};
        crash.Normal = Vec3{0.0f, 1.0f, 0.0f};
        return DeformBodyMesh(crash, history_, force, noDamage, context_);
    }
    float Moved(int32_t i) const {
        const MoxVertex& v = model_.vertices[static_cast<size_t>(i)];
        const RestVertex& o = model_.restCopy[static_cast<size_t>(i)];
        const float dx = v.position[0] - o.position[0];
        const float dy = v.position[1] - o.position[1];
        const float dz = v.position[2] - o.position[2];
        return std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    static int32_t Centre() { return 10 * 21 + 10; }

    static constexpr int32_t kSlot = 4003;
    Model model_;
    RigidBody body_;
    DeformationHistory history_;
    CrashContext context_;
};

TEST_F(DentTest, ThresholdsOfStrengthAndDent) {
    EXPECT_EQ(Hit(20.0f), 0.0f) << "an impact of 40 or less does nothing";
    EXPECT_EQ(Moved(Centre()), 0.0f);
    EXPECT_EQ(model_.dentFirstVertex, -1);
    EXPECT_EQ(Hit(30.0f), 60.0f) << "the strength: 2 x |DeltaV|";
    EXPECT_GT(Moved(Centre()), 0.0f);
    EXPECT_TRUE(model_.deformed);
    EXPECT_EQ(Moved(0), 0.0f) << "a corner lies outside the dent radius of 4";
    EXPECT_LE(model_.dentFirstVertex, Centre());
    EXPECT_GE(model_.dentLastVertex, Centre());
    UploadDentedVertices(model_);
    EXPECT_EQ(model_.dentFirstVertex, -1) << "uploaded";
}

TEST_F(DentTest, AVertexNeverMovesBeyondItsLimit) {
    struct Case {
        const char* name;
        float rearAxle;
        float frontAxle;
        float limit;  // x k = sqrt(2) x 0.6 + 0.4
    };
    const float k = std::sqrt(2.0f) * 0.6f + 0.4f;
    const Case cases[] = {{"between the axles", -20.0f, 20.0f, 0.75f * k},
                          {"in an overhang", 5.0f, 20.0f, 1.5f * k}};
    for (const Case& c : cases) {
        SetUp();
        history_.RearAxleZ = c.rearAxle;
        history_.FrontAxleZ = c.frontAxle;
        for (int i = 0; i < 20; ++i)
            Hit(400.0f);
        EXPECT_NEAR(Moved(Centre()), c.limit, 1e-4f) << c.name;
        for (int32_t i = 0; i < static_cast<int32_t>(model_.vertices.size()); ++i)
            EXPECT_LE(Moved(i), c.limit + 1e-4f) << c.name << " vertex " << i;
    }
}

TEST_F(DentTest, NoDamageKeepsTheMeshWhole) {
    EXPECT_EQ(Hit(30.0f, false, true), 60.0f) << "the strength is still measured";
    EXPECT_EQ(Moved(Centre()), 0.0f);
    context_.DamageOn = false;
    EXPECT_EQ(Hit(30.0f), 60.0f);
    EXPECT_EQ(Moved(Centre()), 0.0f);
}

// A hit from above at the origin that slides along x at slide units per
// second.
CrashInfo SlidingHit(float speed, float slide) {
    CrashInfo crash;
    crash.DeltaV = Vec3{0.0f, -speed, 0.0f};
    crash.Normal = Vec3{0.0f, 1.0f, 0.0f};
    crash.Tangent = Vec3{slide, 0.0f, 0.0f};
    return crash;
}

// A sliding hit too weak to dent (impact 2 x 10 = 20) still scrapes
// (2 x 10.5 x 20 x 0.2 = 84 above 5) and so has a strength, but only on a
// model with a scrape buffer; a hit that dents scrapes the paint around the
// contact (scrape radius 4, at the centre + 0.002 x (244 - 5)), and a reset
// of the mesh takes the scrapes off again.
TEST_F(DentTest, AScrapeGivesTheCrashAStrengthAndScrapesThePaint) {
    EXPECT_EQ(DeformBodyMesh(SlidingHit(10.0f, 20.0f), history_, false, false, context_), 0.0f)
        << "no scrape buffer: the scrape counts as nothing";

    model_.scrapes.assign(model_.vertices.size(), 0.0f);
    EXPECT_EQ(DeformBodyMesh(SlidingHit(10.0f, 20.0f), history_, false, false, context_), 20.0f);
    EXPECT_EQ(model_.scrapes[static_cast<size_t>(Centre())], 0.0f) << "no dent, no scrape painted";

    EXPECT_EQ(DeformBodyMesh(SlidingHit(30.0f, 20.0f), history_, false, false, context_), 60.0f);
    EXPECT_NEAR(model_.scrapes[static_cast<size_t>(Centre())], 0.002f * 239.0f, 1e-4f);
    EXPECT_GT(model_.scrapes[static_cast<size_t>(Centre() + 3)], 0.0f) << "three units away";
    EXPECT_EQ(model_.scrapes[static_cast<size_t>(Centre() + 5)], 0.0f) << "outside the scrape radius";
    EXPECT_TRUE(model_.scraped);
    EXPECT_LE(model_.dentFirstVertex, Centre() - 3);
    EXPECT_GE(model_.dentLastVertex, Centre() + 3);

    history_.Reset(true, ReplayMoment{});
    EXPECT_EQ(model_.scrapes[static_cast<size_t>(Centre())], 0.0f);
    EXPECT_FALSE(model_.scraped);
}

TEST_F(DentTest, DummiesNearTheHitArePushedAndHidden) {
    AddDummy(1);   // an exhaust: never hidden
    AddDummy(20);  // a lamp
    Hit(200.0f);
    for (const DummyNode& d : model_.dummies) {
        EXPECT_NE(d.transform[12], 1.0f) << "kind " << d.kind << " pushed";
        EXPECT_EQ(d.worldPosition[0], 1.0f) << "the rest position stays";
    }
    EXPECT_EQ(model_.dummies[0].value & kDummyHidden, 0) << "the exhaust stays";
    EXPECT_NE(model_.dummies[1].value & kDummyHidden, 0) << "the lamp is hidden";
}

TEST_F(DentTest, GlassNearTheHitCracksThenBreaks) {
    BodyPartSet parts;
    parts.NodeCount = 2;
    model_.nodes.resize(2);
    history_.BodyParts = &parts;
    GlassPane pane;
    pane.halfAxes[0][0] = 2.0f;
    pane.halfAxes[1][2] = 2.0f;
    pane.halfAxes[2][1] = 0.1f;
    model_.panes.push_back(pane);
    model_.nodes[0].paneCount = 1;
    // excess / max(dist, 10) >= 15 cracks: an impact of 190 and above.
    Hit(90.0f);
    EXPECT_EQ(parts.Nodes[0].Panes & 3, 0) << "impact 180: intact";
    Hit(100.0f);
    EXPECT_EQ(parts.Nodes[0].Panes & 3, 1) << "cracked";
    EXPECT_EQ(parts.Cracked, 1);
    Hit(200.0f);
    EXPECT_EQ(parts.Nodes[0].Panes & 3, 2) << "breaking: one state per hit";
}

}  // namespace
}  // namespace bm
