/*
 * Tests the race's map camera against a real camera state and view, with a host that only records
 * the calls it gets. SetUp puts the camera over a car at (100, 5, 200); the tests then play frames
 * of held and pressed keys through UpdateMapCamera followed by ClampMapCamera, and check the
 * position, key ramp, selection or recorded calls. State carries over from frame to frame, so a
 * later check depends on the keys played before it.
 */
#include "racecamera/map_camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "camera/render_view.h"
#include "platform/byte_source.h"
#include "roads/road_net.h"
#include "tests/support/road_writers.h"

namespace bm {
namespace {

constexpr float kFrame = 0.04f;

class RecordingMapHost final : public MapCameraHost {
public:
    std::vector<std::string> calls;
    // Chooses the back key's route: false leads to OpenEngineMenu, true to LeaveRaceFromMenu.
    bool backLeaves = false;
    void PlayConfirmSound() override { calls.push_back("sound"); }
    bool BackLeavesRace() const override { return backLeaves; }
    void OpenEngineMenu(int32_t port) override { calls.push_back("engine " + std::to_string(port)); }
    void LeaveRaceFromMenu() override { calls.push_back("leave"); }
    void ToggleLegend() override { calls.push_back("legend"); }
    void ToggleInfo() override { calls.push_back("info"); }
    void ResetMapScreen() override { calls.push_back("reset"); }
    void UpdateNaviTarget(int32_t car) override { calls.push_back("navi " + std::to_string(car)); }
};

class MapCameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        map_.projectionDistance = 2.0f;
        map_.viewportWidth = 640.0f;
        map_.viewportHeight = 480.0f;
        limits_.Hmin = -20.0f;
        limits_.Hmax = 300.0f;
        // Half extents of 39936 units: the whole map fits even from the top.
        limits_.CellsX = 80;
        limits_.CellsZ = 80;
        const float car[3] = {100.0f, 5.0f, 200.0f};
        ResetMapCamera(state_, map_, car, limits_, host_);
    }
    // Plays one frame in which all players hold the same keys, while pressed reaches the first
    // player alone. The clamp follows the update even when that returned false, so the tests see a
    // position already held within the limits.
    bool Frame(uint32_t held, uint32_t pressed = 0, int32_t players = 1) {
        std::vector<MapSlotInput> slots(static_cast<size_t>(players));
        for (int32_t i = 0; i < players; ++i) {
            slots[static_cast<size_t>(i)] = {i, i + 1, held, i == 0 ? pressed : 0u, false};
        }
        const bool stayed = UpdateMapCamera(state_, map_, slots, 5.0f, 0, kFrame, roads_, limits_, host_);
        // Only x and z; the height 5 goes to UpdateMapCamera as its own argument. Both have to
        // match the car in SetUp.
        const float car[2] = {100.0f, 200.0f};
        ClampMapCamera(state_, map_, limits_, car, kFrame, 2.0f);
        return stayed;
    }

    MapCameraState state_;
    RenderView map_;
    MapLimits limits_;
    RecordingMapHost host_;
    // Borrowed, and null until the picking test sets it, so the net must outlive the frames that
    // use it.
    const RoadNet* roads_ = nullptr;
};

TEST_F(MapCameraTest, ResetPlacesTheCameraHighOverTheCarNorthUp) {
    EXPECT_FLOAT_EQ(map_.position[1], -20.0f + 16383.0f);
    EXPECT_EQ(map_.position[0], 100.0f);
    EXPECT_EQ(map_.position[2], 200.0f);
    EXPECT_EQ(map_.orientation[1 * 3 + 2], -1.0f) << "looking down -y";
    EXPECT_EQ(map_.orientation[2 * 3 + 1], 1.0f) << "+z at the top";
    EXPECT_EQ(host_.calls, std::vector<std::string>{"reset"});
}

TEST_F(MapCameraTest, KeysRampAndOppositeKeysCancel) {
    // Lower the camera first so that a pan stays inside the grid.
    for (int i = 0; i < 200; ++i)
        Frame(kMapKeyZoomIn);
    const float x0 = map_.position[0];
    Frame(kMapKeyLeft | kMapKeyRight);
    EXPECT_EQ(map_.position[0], x0) << "left and right together";
    EXPECT_EQ(state_.KeyRamp[0], 0.0f);
    int frames = 0;
    // At 3 per second a frame adds 0.12, so the ramp is full in the 9th frame, at 0.36 s. The cap
    // of 100 frames ends the loop if it never fills.
    while (state_.KeyRamp[0] < 1.0f && frames < 100) {
        Frame(kMapKeyRight);
        ++frames;
    }
    EXPECT_NEAR(frames * kFrame, 1.0f / 3.0f, kFrame + 1e-4f) << "full speed after a third of a second";
    EXPECT_GT(map_.position[0], x0);
    Frame(kMapKeyLeft);
    EXPECT_LT(state_.KeyRamp[0], 0.0f) << "a reversal restarts from 0";
    EXPECT_GT(state_.KeyRamp[0], -0.2f);
}

TEST_F(MapCameraTest, ZoomRateAndFloor) {
    for (const int32_t players : {1, 4}) {
        // Starts the second case from the top again; otherwise it would measure from the already
        // lowered height.
        SetUp();
        const float h0 = map_.position[1];
        Frame(kMapKeyZoomIn, 0, players);
        // 16363 - 5 = 16358, so one frame lowers the camera by 16358 × 0.04 = 654.32. Summing the
        // keys of four players would give four times that.
        const float above = h0 - 5.0f;
        EXPECT_NEAR(h0 - map_.position[1], above * kFrame, 0.01f)
            << players << " players: one key's rate, the share of the height per second";
    }
    // Losing 4 % of the height above the car per frame, the camera reaches 303 after about 98
    // frames and then presses against the floor.
    for (int i = 0; i < 2000; ++i)
        Frame(kMapKeyZoomIn);
    EXPECT_FLOAT_EQ(map_.position[1], 2.0f + 300.0f + 1.0f) << "never below the terrain's top";
}

TEST_F(MapCameraTest, GlideToTheCarAndCancel) {
    for (int i = 0; i < 200; ++i)
        Frame(kMapKeyZoomIn);
    for (int i = 0; i < 30; ++i)
        Frame(kMapKeyRight);
    Frame(0);
    const float away = state_.Centre[0] - 100.0f;
    ASSERT_GT(away, 50.0f);
    Frame(0, kMapKeyCentre);
    for (int i = 0; i < 24; ++i)
        Frame(0);  // one second with the first frame
    EXPECT_NEAR((state_.Centre[0] - 100.0f) / away, 0.01f, 0.005f);
    // A direction key stops a glide.
    for (int i = 0; i < 30; ++i)
        Frame(kMapKeyRight);
    Frame(0, kMapKeyCentre);
    Frame(kMapKeyUp, kMapKeyUp);
    EXPECT_EQ(state_.GlideTime, 0.0f);
}

TEST_F(MapCameraTest, AMapLargerThanTheScenarioEndsAtTheLimits) {
    limits_.CellsX = 10;  // half extent 4096, less than the view's half width from the top
    Frame(0);
    // The visible half width is 8191.5, wider than the map's 4096, so both edges cannot fit. The
    // right edge wins: 4096 - 8191.5 = -4095.5.
    EXPECT_EQ(map_.position[0], 4096.0f - 2.0f * (16363.0f + 20.0f) / 2.0f * 0.5f);
    EXPECT_TRUE(std::isfinite(map_.position[2]));
}

TEST_F(MapCameraTest, BackKeyLeavesTheFrame) {
    EXPECT_FALSE(Frame(0, kMapKeyBack));
    EXPECT_EQ(host_.calls.back(), "engine 1");
    host_.backLeaves = true;
    EXPECT_FALSE(Frame(0, kMapKeyBack));
    EXPECT_EQ(host_.calls.back(), "leave");
    // Both keys act in one frame, legend first. The checks read from the end because the list
    // still holds the earlier calls.
    Frame(0, kMapKeyLegend | kMapKeyInfo);
    EXPECT_EQ(host_.calls[host_.calls.size() - 2], "legend");
    EXPECT_EQ(host_.calls.back(), "info");
}

TEST_F(MapCameraTest, PickingSelectsAndClearsARoadPoint) {
    test::RoadNetWriter w;
    // The road runs along x under the car, so the pick at x = 100 lies at T = (100 + 1000) / 2000
    // = 0.55.
    const int a = w.AddNode(-1000.0f, 0.0f, 200.0f);
    const int b = w.AddNode(1000.0f, 0.0f, 200.0f);
    w.AddRoad(a, b);
    const std::vector<uint8_t> bytes = w.Build();
    MemorySource source(bytes);
    RoadNet net;
    ASSERT_TRUE(net.Load(source));
    roads_ = &net;
    Frame(0, kMapKeyPick);
    EXPECT_EQ(state_.Selected.Segment, -1) << "only with the navigation display";
    state_.NavigationMode = true;
    Frame(0, kMapKeyPick);
    const SelectedMapLocation& s = state_.Selected;
    EXPECT_EQ(s.Segment, 0);
    EXPECT_NEAR(s.Point[0], 100.0f, 2.0f);
    EXPECT_NEAR(s.T, 0.55f, 0.002f);
    EXPECT_EQ(s.Flash, 1.0f);
    EXPECT_EQ(host_.calls.back(), "navi 0");
    Frame(0, kMapKeyPick);
    EXPECT_EQ(state_.Selected.Segment, -1) << "the same place again clears it";
}

}  // namespace
}  // namespace bm
