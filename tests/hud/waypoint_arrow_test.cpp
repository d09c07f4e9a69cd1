// The waypoint arrow: which target it takes, a new arrow when the target
// jumps by more than 100 units and the same one when it moves less, the old
// arrow fading when the target goes, the distance in whole metres, the two
// arrows it hands the scene and the distance text's fade.
#include "hud/elements/waypoint_arrow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "camera/render_view.h"
#include "hud/core/hud_batch.h"
#include "hud/minimap/minimap_source.h"
#include "platform/config.h"
#include "race/race_interfaces.h"
#include "tests/hud/hud_elements_fixture.h"

namespace bm {
namespace {

class RecordedScene final : public HudScene {
public:
    void DrawSceneModels(int32_t view, float nearPlane, std::span<const HudSceneModel> drawn) override {
        views.push_back(view);
        nearPlanes.push_back(nearPlane);
        models.assign(drawn.begin(), drawn.end());
    }
    std::vector<int32_t> views;
    std::vector<float> nearPlanes;
    std::vector<HudSceneModel> models;
};

class FixedArrowSource final : public WaypointArrowSource {
public:
    const WaypointArrowFrame& Read(const RenderView* /*view*/) override { return frame; }
    WaypointArrowFrame frame;
};

ArrowCandidate Candidate(float x, float z, bool waypoint) {
    ArrowCandidate c;
    c.position[0] = x;
    c.position[2] = z;
    c.waypointObjective = waypoint;
    return c;
}

TEST(ArrowTarget, WaypointObjectivesWinAndAmongEqualsTheNearest) {
    const float car[3] = {0.0f, 0.0f, 0.0f};
    struct Case {
        const char* name;
        std::vector<ArrowCandidate> candidates;
        int32_t chosen;
    };
    const Case cases[] = {
        {"none", {}, -1},
        {"the only one", {Candidate(900.0f, 0.0f, false)}, 0},
        {"the nearer of two targets", {Candidate(900.0f, 0.0f, false), Candidate(0.0f, 300.0f, false)}, 1},
        {"a far waypoint before a near target",
         {Candidate(0.0f, 50.0f, false), Candidate(5000.0f, 0.0f, true)},
         1},
        {"a near target never replaces a waypoint",
         {Candidate(5000.0f, 0.0f, true), Candidate(0.0f, 50.0f, false)},
         0},
        {"the nearer of two waypoints",
         {Candidate(5000.0f, 0.0f, true), Candidate(0.0f, 50.0f, false), Candidate(-800.0f, 0.0f, true)},
         2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseArrowCandidate(c.candidates, car), c.chosen) << c.name;
}

TEST(ArrowDistance, WholeMetresRoundedToTheNearest) {
    char text[32];
    FormatArrowDistance(30.5f, text);
    EXPECT_EQ(std::string(text), "31 m");
    FormatArrowDistance(30.49f, text);
    EXPECT_EQ(std::string(text), "30 m");
    FormatArrowDistance(0.0f, text);
    EXPECT_EQ(std::string(text), "0 m");
}

TEST(ArrowOrientation, ItPointsAtTheTargetAndFlattensNearIt) {
    const float car[3] = {0.0f, 0.0f, 0.0f};
    const float ahead[3] = {0.0f, 0.0f, 1.0f};
    const float viewForward[3] = {0.0f, 0.0f, 1.0f};
    const float viewUp[3] = {0.0f, 1.0f, 0.0f};
    float m[9];
    // Far to the right: along +x, bent a little forward by the car's axis.
    const float right[3] = {3000.0f, 0.0f, 0.0f};
    ArrowOrientation(right, car, ahead, viewForward, viewUp, 2.86f, m);
    const float along[3] = {m[2], m[5], m[8]};  // the forward column
    EXPECT_NEAR(along[0], 3000.0f / std::sqrt(3000.0f * 3000.0f + 900.0f), 1e-4f);
    EXPECT_NEAR(along[2], 30.0f / std::sqrt(3000.0f * 3000.0f + 900.0f), 1e-4f);
    // 75 units off, 100 units above: the height counts half.
    const float above[3] = {0.0f, 100.0f, 75.0f};
    ArrowOrientation(above, car, ahead, viewForward, viewUp, 2.86f, m);
    const float y = 100.0f * 125.0f / 150.0f;
    const float z = 75.0f + 30.0f;
    EXPECT_NEAR(m[5], y / std::sqrt(y * y + z * z), 1e-4f);
}

// Race view 0 at 800 x 600 units, the arrow where the race puts it.
class WaypointArrowTest : public test::HudElementsTest {
protected:
    void SetUp() override {
        HudElementsTest::SetUp();
        HudScreen& s = Screen();
        s.viewWidth = 800.0f;
        s.viewHeight = 600.0f;
        s.unitScaleX = s.unitScaleY = 1.0f;
        // The camera at (0, 10, 0) looking along +z.
        kept_ = RaceViews[0];
        const RenderView plain;
        std::copy_n(plain.orientation, 9, RaceViews[0].orientation);
        RaceViews[0].position[0] = RaceViews[0].position[2] = 0.0f;
        RaceViews[0].position[1] = 10.0f;
        source.frame.scene = &scene;
        source.frame.model = 7;
        arrow = new HudWaypointArrow(&source);
        arrow->left = 240.0f;
        arrow->top = 380.0f;
        arrow->right = 560.0f;
        arrow->bottom = 440.0f;
        ASSERT_TRUE(Hud::AttachElement(arrow, nullptr, s));
    }
    void TearDown() override {
        Hud::DeleteAllElements();
        std::copy_n(kept_.orientation, 9, RaceViews[0].orientation);
        std::copy_n(kept_.position, 3, RaceViews[0].position);
        HudElementsTest::TearDown();
    }
    void Aim(float x, float z) {
        source.frame.hasCandidate = true;
        source.frame.candidate[0] = x;
        source.frame.candidate[2] = z;
    }

    RecordedScene scene;
    FixedArrowSource source;
    HudWaypointArrow* arrow = nullptr;

private:
    RenderView kept_;
};

TEST_F(WaypointArrowTest, AJumpOverAHundredUnitsMakesANewArrow) {
    Aim(305.0f, 0.0f);
    arrow->Update(0.1f);
    EXPECT_TRUE(arrow->hasTarget);
    EXPECT_FALSE(arrow->oldFading);
    EXPECT_FLOAT_EQ(arrow->distance, 30.5f);
    arrow->Update(0.25f);
    EXPECT_FLOAT_EQ(arrow->newFade, 0.5f);
    // 100 units exactly: the same arrow, moved.
    Aim(305.0f, 100.0f);
    arrow->Update(0.1f);
    EXPECT_FALSE(arrow->oldFading);
    EXPECT_FLOAT_EQ(arrow->target[2], 100.0f);
    EXPECT_FLOAT_EQ(arrow->newFade, 0.7f);
    // Further: the old arrow fades from where the target was.
    Aim(305.0f, 201.0f);
    arrow->Update(0.1f);
    EXPECT_TRUE(arrow->oldFading);
    EXPECT_FLOAT_EQ(arrow->oldTarget[2], 100.0f);
    EXPECT_FLOAT_EQ(arrow->target[2], 201.0f);
    EXPECT_FLOAT_EQ(arrow->newFade, 0.0f);
    EXPECT_FLOAT_EQ(arrow->oldFade, 0.0f);
    // Half a second on the old one is gone.
    arrow->Update(0.3f);
    arrow->Update(0.3f);
    EXPECT_FALSE(arrow->oldFading);
}

TEST_F(WaypointArrowTest, WithoutATargetTheArrowFadesAway) {
    Aim(500.0f, 0.0f);
    arrow->Update(1.0f);
    source.frame.hasCandidate = false;
    arrow->Update(0.1f);
    EXPECT_FALSE(arrow->hasTarget);
    EXPECT_TRUE(arrow->oldFading);
    EXPECT_FLOAT_EQ(arrow->oldTarget[0], 500.0f);
}

// The game's source hands the element the arrows' option as it stands in
// each frame.
TEST(GameWaypointArrowSource, TheArrowFollowsTheArrowsOption) {
    const HudCars cars(Cars());
    GameWaypointArrowSource source(nullptr, cars);
    for (const bool on : {false, true}) {
        Switches.ArrowEnabled = on;
        EXPECT_EQ(source.Read(nullptr).enabled, on);
    }
}

TEST_F(WaypointArrowTest, TheSceneGetsTheNewAndTheOldArrow) {
    source.frame.nearPlane = 2.0f;
    Aim(500.0f, 0.0f);
    arrow->Update(1.0f);  // alpha 1, the arrow found
    arrow->Update(0.5f);  // and fully in
    arrow->PreRender();
    ASSERT_EQ(scene.models.size(), 1u);
    EXPECT_EQ(scene.models[0].model, 7);
    EXPECT_FLOAT_EQ(scene.models[0].scale, 0.005f);
    EXPECT_FLOAT_EQ(scene.models[0].alpha, 1.0f);
    // At n / 0.7 in front of the camera, half a unit below its centre.
    EXPECT_NEAR(scene.models[0].position[2], 2.0f / 0.7f, 1e-4f);
    EXPECT_NEAR(scene.models[0].position[1], 9.5f, 1e-5f);
    EXPECT_FLOAT_EQ(scene.nearPlanes[0], 2.0f);
    // A jump: the new arrow 0.6 further out and clear, the old one in place.
    Aim(-500.0f, 0.0f);
    arrow->Update(0.0f);
    arrow->PreRender();
    ASSERT_EQ(scene.models.size(), 2u);
    EXPECT_NEAR(scene.models[0].position[2], 2.0f / 0.7f + 0.6f, 1e-4f);
    EXPECT_FLOAT_EQ(scene.models[0].alpha, 0.0f);
    EXPECT_NEAR(scene.models[1].position[2], 2.0f / 0.7f, 1e-4f);
    EXPECT_FLOAT_EQ(scene.models[1].alpha, 1.0f);
    EXPECT_GT(scene.models[1].orientation[2], 0.9f) << "the old arrow still points at +x";
    // Switched off: nothing for the scene.
    scene.models.clear();
    source.frame.enabled = false;
    arrow->PreRender();
    EXPECT_TRUE(scene.models.empty());
}

TEST_F(WaypointArrowTest, TheDistanceIsWrittenAtTheBottomCentre) {
    arrow->Draw();
    EXPECT_EQ(CurrentHudBatch().vertexEnd, 0u) << "no target, no text";
    Aim(305.0f, 0.0f);
    arrow->Update(1.0f);
    arrow->Update(0.5f);  // newFade 1: the text at full opacity
    arrow->Draw();
    const uint32_t end = CurrentHudBatch().vertexEnd;
    ASSERT_GT(end, 0u);
    const auto v = Vertices(0, end);
    EXPECT_TRUE(std::any_of(v.begin(), v.end(), [](const HudVertex& p) { return p.colour == 0xFFE2892Fu; }))
        << "the text in orange at full opacity";
}

}  // namespace
}  // namespace bm
