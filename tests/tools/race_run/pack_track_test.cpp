// The data pack's race as the race loads it: every point of the Demo loop's
// track lies on the level's ground, so the cars start on the road surface.

#include <gtest/gtest.h>

#include <cmath>

#include "physics/level_queries.h"
#include "physics/level_tables.h"
#include "roads/road_state.h"
#include "tests/support/shared_data_pack.h"
#include "tests/support/temp_dir.h"
#include "tools/race_run/race_run.h"

namespace bm::race_run {
namespace {

// Casts a ray down at every track point of the loaded race.
class GroundUnderTrack final : public RaceRunObserver {
public:
    void AfterFrame(int32_t frame) override {
        if (frame != 0) return;
        const TrackRoads& track = Roads().track;
        points = track.count;
        for (int32_t i = 0; i < track.count; ++i) {
            const TrackSegment& s = track.segments[static_cast<size_t>(i)];
            // The level's queries are in metres, the track in game units.
            const float y = s.position[1] * 0.1f;
            const Vec3 origin{s.position[0] * 0.1f, y + 5.0f, s.position[2] * 0.1f};
            float distance = 10.0f;
            if (!RayCastLevel(RaceLevel, origin, Vec3{0.0f, -1.0f, 0.0f}, distance)) {
                ++misses;
                continue;
            }
            const float gap = std::fabs(origin.y - distance - y);
            if (gap > worst) {
                worst = gap;
                worstPoint = i;
            }
        }
    }
    int32_t points = 0;
    int32_t misses = 0;
    float worst = 0.0f;  // metres
    int32_t worstPoint = -1;
};

TEST(PackTrack, EveryTrackPointLiesOnTheGroundWithinFiveCentimetres) {
    test::TempDir dir;
    GroundUnderTrack ground;
    RaceRunOptions options;
    ASSERT_TRUE(test::CopyDataPack(dir.path()));
    options.gameFolder = dir.path();
    options.frames = 1;
    options.observer = &ground;
    const RaceRunResult run = RunHeadlessRace(options);
    ASSERT_TRUE(run.loaded) << run.error;
    EXPECT_GT(ground.points, 100);
    EXPECT_EQ(ground.misses, 0);
    EXPECT_LE(ground.worst, 0.05f) << "point " << ground.worstPoint;
}

}  // namespace
}  // namespace bm::race_run
