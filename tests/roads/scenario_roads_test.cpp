// The road layer in the scenario load and unload: the road network, the
// waypoint file and the track files of a scenario read through the world's
// loading sequence into the road record.
#include "roads/scenario_roads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/byte_source.h"
#include "platform/paths.h"
#include "tests/roads/road_fixtures.h"
#include "tests/support/shared_data_pack.h"
#include "tests/world/world_fixture.h"
#include "tools/datapack/data_pack.h"
#include "tools/datapack/demo_layout.h"
#include "vehicles/car.h"
#include "world/scenario.h"
#include "world/static_shadow_map.h"

namespace bm {
namespace {

class ScenarioRoadsTest : public test::WorldTest {
protected:
    ScenarioRoadsTest() : state_(std::make_unique<RoadState>()), scenarioRoads_(*state_) {
        scenarioRoads_.trackStartEnd = &startEnd_;
        scenarioRoads_.checkpoints = &checkpoints_;
    }
    void TearDown() override {
        UnloadScenario(false, scenarioRoads_);
        test::WorldTest::TearDown();
    }

    // A level file, a terrain of 4 x 4 cells with two object definitions
    // and the road files of track 0 of scenario "S" (variant 1 by day).
    void WriteScenario(bool withTrack = true) {
        RaceInfo.ScenarioVariant = 1;
        const std::string folder = VariantFolder("S", 1);
        dir.Write(folder + "S.lvl", test::WriteLevelFile({}));
        const test::SmallTerrain terrain = test::MakeSmallTerrain(4, 4, 2);
        WriteTerrainFiles("S", 1, terrain.geo, terrain.qad);
        test::RoadNetWriter net;
        net.AddRoad(net.AddNode(0, 0, 0), net.AddNode(0, 0, 400));
        net.AddRoad(1, net.AddNode(300, 0, 400));
        net.GroupLinks();
        dir.Write(folder + "Tracks/Roads.net", net.Build());
        test::WypWriter wyp;
        wyp.version = 0x10000;  // road positions computed at load
        wyp.routes = {{"Along", 2, 0}};
        wyp.points.resize(2);
        wyp.points[0].position = {0, 0, 100};
        wyp.points[1].position = {150, 0, 400};
        dir.Write(folder + "S.wyp", wyp.Build());
        test::TobWriter tob;
        test::TobObject arrow;
        arrow.definition = 1;
        arrow.position = {5.0f, 0.0f, 1210.0f};
        arrow.rotation = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        test::TobObject sign;
        sign.definition = 0;
        sign.position = {-1500.0f, 0.0f, 100.0f};
        tob.objects = {arrow, sign};
        dir.Write(folder + "Tracks/S_00.tob", tob.Build());
        if (withTrack) {
            test::TrkWriter trk;
            trk.SetStraight(40, 100.0f);
            dir.Write(folder + "Tracks/S_00.trk", trk.Build());
        }
    }
    // The object definitions as the object models will leave them before
    // the roads are read: an arrow definition with its model.
    class NameObjects final : public StepObserver {
    public:
        void OnStep(const char* name, bool) override {
            if (std::strcmp(name, "LoadScenarioRoads") != 0 || Scenario.ObjectDefs.size() != 2) return;
            std::strcpy(Scenario.ObjectDefs[1].name, "RichtungsPf");
            Scenario.ObjectDefs[1].modelNumber = 7;
            Scenario.ObjectDefs[0].modelNumber = 3;
        }
    };

    std::unique_ptr<RoadState> state_;
    ScenarioRoads scenarioRoads_;
    TrackStartEnd startEnd_;
    CheckpointRecords checkpoints_;
};

TEST_F(ScenarioRoadsTest, TheLoadReadsTheRoadFilesIntoTheRoadRecord) {
    WriteScenario();
    NameObjects naming;
    ASSERT_TRUE(LoadScenario("S", 0, scenarioRoads_, &naming));
    EXPECT_EQ(Scenario.GX, 4);
    EXPECT_EQ(state_->net.segmentCount(), 2);
    EXPECT_EQ(state_->net.linkCount(), 4);
    ASSERT_EQ(state_->waypoints.routes.size(), 1u);
    EXPECT_EQ(state_->waypoints.points[0].segment, 0);
    EXPECT_EQ(state_->waypoints.points[1].segment, 1);
    EXPECT_EQ(state_->track.count, 38);
    EXPECT_EQ(startEnd_.start, 5);
    // Segment 1 is the start view now.
    EXPECT_EQ(Scenario.StartCamera[2], 100.0f);
    // The arrow found its segment; both objects are in the world's cell table.
    const TrackObjects& objects = state_->trackObjects;
    ASSERT_EQ(objects.objects.size(), 2u);
    int assigned = 0;
    for (const TrackObject& object : objects.objects) {
        if (object.definition == 1) {
            EXPECT_EQ(object.segment, 12);
            ++assigned;
        } else {
            EXPECT_EQ(object.segment, -1);
        }
    }
    EXPECT_EQ(assigned, 1);
    const int32_t arrowCell = objects.CellOf(5.0f, 1210.0f);
    const int32_t signCell = objects.CellOf(-1500.0f, 100.0f);
    EXPECT_EQ(Scenario.Quads[static_cast<size_t>(arrowCell)].trackObjectCount, 1);
    EXPECT_EQ(Scenario.Quads[static_cast<size_t>(signCell)].trackObjectCount, 1);
    EXPECT_EQ(Scenario.Quads[static_cast<size_t>(signCell)].firstTrackObject, 0);
    EXPECT_EQ(Scenario.Quads[static_cast<size_t>(arrowCell)].firstTrackObject, 1);

    UnloadScenario(false, scenarioRoads_);
    EXPECT_EQ(state_->net.segmentCount(), 0);
    EXPECT_TRUE(state_->waypoints.routes.empty());
    EXPECT_TRUE(state_->waypoints.entries.empty());
    EXPECT_FALSE(state_->track.loaded());
    EXPECT_TRUE(state_->trackObjects.objects.empty());
}

TEST_F(ScenarioRoadsTest, AMissingOrBrokenRoadFileFailsTheLoad) {
    WriteScenario();
    std::remove((dir / "Scenarios/S/V1/Tracks/Roads.net").c_str());
    EXPECT_FALSE(LoadScenario("S", 0, scenarioRoads_));
    UnloadScenario(false, scenarioRoads_);

    WriteScenario();
    dir.Write("Scenarios/S/V1/Tracks/S_00.trk", std::string(20, '\0'));  // no records
    EXPECT_FALSE(LoadScenario("S", 0, scenarioRoads_));
    UnloadScenario(false, scenarioRoads_);

    // Without a track file the track is the short one at the start view.
    WriteScenario(false);
    std::remove((dir / "Scenarios/S/V1/Tracks/S_00.trk").c_str());
    InvalidatePathCache();
    ASSERT_TRUE(LoadScenario("S", 0, scenarioRoads_));
    EXPECT_EQ(state_->track.count, 1);
    EXPECT_EQ(state_->track.segments[0].position[1], test::LevelFileData{}.cameraPosition[1]);
}

TEST_F(ScenarioRoadsTest, TrackObjectsSeeTheStaticShadow) {
    WorldTrackScenario scenario;
    const float point[3] = {256.0f, test::SmallTerrainHeight(256.0f, 256.0f), 256.0f};
    EXPECT_FALSE(scenario.IsInStaticShadow(point)) << "no shadow map";
    const std::vector<uint8_t> map = test::WriteSmp(test::MakeSmallShadowMap());
    MemorySource source(map);
    ASSERT_TRUE(ReadStaticShadowMap(source));
    EXPECT_TRUE(scenario.IsInStaticShadow(point));
    const float open[3] = {-600.0f, test::SmallTerrainHeight(-600.0f, -600.0f), -600.0f};
    EXPECT_FALSE(scenario.IsInStaticShadow(open));
}

TEST_F(ScenarioRoadsTest, TheDataPackScenarioHasItsRoadsAndTrack) {
    ASSERT_TRUE(test::CopyDataPack(dir.path()));
    RaceInfo.DayTime = 12;
    ASSERT_TRUE(LoadScenario("Demo", 0, scenarioRoads_));
    EXPECT_GT(state_->net.linkCount(), 0);
    ASSERT_TRUE(state_->track.loaded());
    EXPECT_TRUE(state_->track.closed);
    EXPECT_EQ(state_->track.count, static_cast<int32_t>(datapack::DemoLayout::Get().Track().size()));
    // The loop closes: its last step is as long as the others.
    const TrackRoads& track = state_->track;
    const float* last = track.segments[static_cast<size_t>(track.count - 1)].position;
    const float* end = track.segments[static_cast<size_t>(track.count)].position;
    EXPECT_NEAR(std::hypot(end[0] - last[0], end[2] - last[2]), 20.0f, 0.5f);
    ComputeTrackSpeeds(state_->track, Car{});
    EXPECT_LT(track.segments[0].advisedSpeed, 1000.0f);
    ASSERT_FALSE(state_->waypoints.routes.empty());
    ASSERT_TRUE(ActivateWaypointRoute(state_->waypoints, 0, false));
    // The loop's curves are graded, and a car on it finds its place on the
    // track and on the road network.
    int graded = 0;
    for (int32_t i = 0; i < state_->track.count; ++i)
        graded += state_->track.segments[static_cast<size_t>(i)].curveGrade != 0;
    EXPECT_GT(graded, 0);
    const TrackSegment& s = state_->track.segments[10];
    TrackPosition position;
    UpdateTrackPosition(state_->track, position, s.position[0], s.position[1], s.position[2]);
    EXPECT_EQ(position.segment, 10);
    EXPECT_EQ(position.onRoad, 1);
    RoadPosition road;
    const float forward[3] = {s.orientation[2], s.orientation[5], s.orientation[8]};
    TrackRoadPosition(state_->net, road, s.position, forward, 0.02f);
    EXPECT_LT(road.distance, 10.0f);
}

// The height of the level under a point, as a ray cast down from above
// meets it: the highest triangle of the collision grid's list for the
// point's collision cell (25.6 m) that holds the point in the ground plane;
// nothing when none does.
std::optional<float> LevelHeightUnder(float x, float z) {
    const ScenarioState& s = Scenario;
    const int32_t columns = 4 * s.GX;
    const int32_t rows = 4 * s.GZ;
    const auto column = static_cast<int32_t>(std::floor(x / 256.0f)) + 2 * s.GX;
    const auto row = static_cast<int32_t>(std::floor(z / 256.0f)) + 2 * s.GZ;
    if (column < 0 || row < 0 || column >= columns || row >= rows) return std::nullopt;
    const std::vector<uint8_t>& grid = s.LevelCollisionGrid;
    auto u16 = [&](size_t at) { return static_cast<uint16_t>(grid[at] | grid[at + 1] << 8); };
    uint32_t offset = 0;
    std::memcpy(&offset, grid.data() + 4 * static_cast<size_t>(row * columns + column), 4);
    std::optional<float> best;
    for (size_t at = offset; at + 4 <= grid.size() && u16(at) != 0;) {
        const uint16_t count = u16(at);
        const uint16_t cell = u16(at + 2);
        const TerrainQuad& quad = s.Quads.at(cell);
        const TerrainChunk& chunk = s.TerrainChunks[quad.terrainChunk];
        for (uint16_t k = 0; k < count; ++k) {
            const size_t triangle = quad.firstTriangle + u16(at + 4 + 2 * static_cast<size_t>(k));
            const float* p[3];
            for (int c = 0; c < 3; ++c)
                p[c] = chunk.vertices[s.TerrainIndices.at(3 * triangle + static_cast<size_t>(c))].position;
            const float area =
                (p[1][0] - p[0][0]) * (p[2][2] - p[0][2]) - (p[2][0] - p[0][0]) * (p[1][2] - p[0][2]);
            if (std::fabs(area) < 1e-6f) continue;
            const float w1 =
                ((x - p[0][0]) * (p[2][2] - p[0][2]) - (p[2][0] - p[0][0]) * (z - p[0][2])) / area;
            const float w2 =
                ((p[1][0] - p[0][0]) * (z - p[0][2]) - (x - p[0][0]) * (p[1][2] - p[0][2])) / area;
            if (w1 < -1e-4f || w2 < -1e-4f || w1 + w2 > 1.0001f) continue;
            const float y = p[0][1] + w1 * (p[1][1] - p[0][1]) + w2 * (p[2][1] - p[0][1]);
            if (!best || y > *best) best = y;
        }
        at += 4 + 2 * static_cast<size_t>(count);
    }
    return best;
}

// Cars start and drive on the road: every track point, waypoint and road
// node of the pack lies on the road's surface, within 5 cm of what a ray
// cast down through the collision grid meets.
TEST_F(ScenarioRoadsTest, ThePacksTrackWaypointsAndRoadNodesLieOnTheRoad) {
    ASSERT_TRUE(test::CopyDataPack(dir.path()));
    RaceInfo.DayTime = 12;
    ASSERT_TRUE(LoadScenario("Demo", 0, scenarioRoads_));
    auto expectOnTheRoad = [](const float* p, const std::string& what) {
        const std::optional<float> ground = LevelHeightUnder(p[0], p[2]);
        ASSERT_TRUE(ground.has_value()) << what << " has no level under it";
        EXPECT_NEAR(p[1], *ground, 0.5f) << what;
    };
    const TrackRoads& track = state_->track;
    ASSERT_GT(track.count, 0);
    for (int32_t i = 0; i <= track.count; ++i)
        expectOnTheRoad(track.segments[static_cast<size_t>(i)].position, "track point " + std::to_string(i));
    ASSERT_FALSE(state_->waypoints.points.empty());
    for (size_t i = 0; i < state_->waypoints.points.size(); ++i)
        expectOnTheRoad(state_->waypoints.points[i].position, "waypoint " + std::to_string(i));
    ASSERT_GT(state_->net.nodeCount(), 0);
    for (int32_t i = 0; i < state_->net.nodeCount(); ++i)
        expectOnTheRoad(state_->net.nodes()[static_cast<size_t>(i)].position,
                        "road node " + std::to_string(i));
}

}  // namespace
}  // namespace bm
