// The loose objects in the playback: an object that came loose between two
// recorded frames starts from its place in the scenery, the scenery stands
// as it stood at the play position, and the race gets its own props and
// knocked-over objects back at the return.
#include "replay/replay_props.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "physics/knocked_scenery.h"
#include "physics/level_tables.h"
#include "physics/loose_props.h"
#include "physics/physics_world.h"
#include "race/action_replay.h"
#include "race/replay_state.h"
#include "replay/replay_playback.h"
#include "tests/support/level_builder.h"

namespace bm {
namespace {

using test::LevelBuilder;

constexpr float kQuarterTurn = 0.70710677f;

// A level with two crates of model 0 in the scene list (scale 2), the first
// turned a quarter about y, and the pool linked to it and to a world.
class ReplayPropsTest : public ::testing::Test {
protected:
    ReplayPropsTest()
        : builder(4, 4), pool(std::make_unique<LoosePropPool>()), world(std::make_unique<PhysicsWorld>()) {
        builder.SetPropModel(0, {-5, -5, -5}, {5, 5, 5}, 8.66f, 7,
                             {LevelBuilder::MakePropNode({0, 2, 0}, {-5, -3, -5}, {5, 3, 5}),
                              LevelBuilder::MakePropNode({0, 8, 3}, {-1, -1, -1}, {1, 1, 1})});
        const int16_t def = builder.AddObjectDef(0, 0, 1);
        first = builder.AddObjectAt(PlacementList::Scene, def, {100.0f, 10.0f, 50.0f}, 0.5f);
        second = builder.AddObjectAt(PlacementList::Scene, def, {200.0f, 10.0f, 50.0f}, 0.5f);
        EXPECT_TRUE(level.Assign(builder.Build()));
        pool->world = world.get();
        pool->level = &level;
        LevelPlacement& a = Object(first);
        a.orientation[1] = kQuarterTurn;
        a.orientation[3] = kQuarterTurn;
        a.scale = 2.0f;
        a.shade = 1;
        Object(second).scale = 2.0f;
    }
    ~ReplayPropsTest() override { ClearLooseProps(*pool); }

    LevelPlacement& Object(int32_t handle) {
        return *level.Placement(PlacementList::Scene, builder.ObjectIndex(handle));
    }

    LevelBuilder builder;
    LevelGeometry level;
    std::unique_ptr<LoosePropPool> pool;
    std::unique_ptr<PhysicsWorld> world;
    int32_t first = 0;
    int32_t second = 0;
};

TEST_F(ReplayPropsTest, TheRestPoseIsTheObjectsPlaceOrItsNodesThere) {
    const LevelPlacement& object = Object(first);
    const Mat3 placement = RotationFromQuaternion(object.orientation);
    const Mat3 standing = OrientationOfObject(object);
    struct Case {
        const char* name;
        int32_t kind;
        int32_t piece;
        Vec3 position;  // expected, game units
        bool moved;
    };
    // Node 1 sits at (0, 8, 3) of the model: scaled 2 and turned a quarter
    // about y, 6 units along -x from the object.
    const Case cases[] = {
        {"whole object", 1, -1, object.position, true},
        {"node 1", 1, 1, object.position + MulTransposed(placement, Vec3{0, 16, 6}), true},
        {"a node the model lacks", 1, 5, {1, 2, 3}, false},
        {"spawned piece", kPropSpawnedPiece, -1, {1, 2, 3}, false},
        {"an object the list lacks", 0, -1, {1, 2, 3}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoosePropSample s;
        s.State = 1;
        s.Kind = c.kind;
        s.Object = builder.ObjectIndex(first);
        s.Piece = c.piece;
        s.Position[0] = 1;
        s.Position[1] = 2;
        s.Position[2] = 3;
        LevelRestPoses poses(&level);
        poses.RestPose(s);
        EXPECT_NEAR(s.Position[0], c.position.x, 1e-4f);
        EXPECT_NEAR(s.Position[1], c.position.y, 1e-4f);
        EXPECT_NEAR(s.Position[2], c.position.z, 1e-4f);
        EXPECT_EQ(s.Variant, c.moved ? 1.0f : 0.0f);
        if (c.moved && c.piece < 0) {
            for (int k = 0; k < 9; ++k)
                EXPECT_EQ(s.Rotation[k], standing.m[k]) << k;
        }
    }
    EXPECT_NEAR(MulTransposed(placement, Vec3{0, 0, 6}).x, -6.0f, 1e-5f) << "the turn the cases assume";
}

// Recorded: frames 0 to 14 with the first crate standing, then slot 0
// holds it loose, 10 units further along z each frame from frame 15 on. The
// race meanwhile has a spawned piece flying in slot 0 and the second crate
// down (its prop recycled at 0.9 s). The rewind shows the recorded slot and
// scenery; the return gives the race its piece, body and scenery back.
TEST_F(ReplayPropsTest, ARewoundPropShowsItsRecordedPoseAndGetsItsLivePoseBack) {
    auto replay = std::make_unique<Replay>();
    ReplayLayout layout;
    ASSERT_TRUE(SetupReplayRings(replay->Rings, layout, 100, kReplayMaxRingBytes));
    auto snapshot = std::make_unique<ReplaySnapshot>();
    auto props = std::make_unique<LoosePropFrame>();
    const Mat3 standing = OrientationOfObject(Object(first));
    for (int32_t n = 0; n < 30; ++n) {
        LoosePropSample& s = props->Props[0];
        if (n >= 15) {
            s.State = 1;
            s.Kind = kPropFromSceneObject;
            s.Object = builder.ObjectIndex(first);
            s.Piece = -1;
            s.Position[0] = 100.0f;
            s.Position[1] = 10.0f;
            s.Position[2] = 60.0f + 10.0f * static_cast<float>(n - 15);
            std::copy(std::begin(standing.m), std::end(standing.m), s.Rotation);
        }
        EncodeFrame(replay->Rings, *snapshot, *props);
    }
    // The race now.
    LooseProp* piece = SpawnLooseProp(*pool, 1.0f, -1, 0, 1, {300.0f, 20.0f, 40.0f}, Mat3{}, 1.0f);
    ASSERT_EQ(piece, &pool->LooseProps[0]);
    piece->velocity = {3.0f, 4.0f, 5.0f};
    CopyObjectStateToBody(*piece);
    const Vec3 bodyPosition = piece->body.position;
    ASSERT_EQ(world->bodyCount, 1);
    ASSERT_TRUE(EnterKnockedObject(*pool, KnockedId(1, builder.ObjectIndex(second)), 0.9f));
    Object(second).gone = 1;

    ReplayPlayState play;
    ActionReplayRequest request;
    ReplayState clock;
    clock.RaceClock = 1.2f;
    ASSERT_TRUE(EnterRewind(*replay, play, clock, request, 1));
    LevelRestPoses poses(&level);
    ReplayTargets targets;
    targets.LooseProps = pool.get();
    targets.RestPoses = &poses;
    KeepLiveState(play, targets);
    struct Case {
        float position;  // play position, s
        bool shown;
        float z;  // of the shown crate
        int16_t firstGone;
        int16_t secondGone;
    };
    const Case cases[] = {
        {0.4f, false, 0.0f, 0, 0},
        {0.58f, true, 55.0f, 1, 0},  // halfway from its place to frame 15
        {0.8f, true, 110.0f, 1, 0},
        {0.4f, false, 0.0f, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        play.PlayPosition = c.position;
        ApplyFrame(*replay, play, targets);
        const LooseProp& slot = pool->LooseProps[0];
        EXPECT_EQ(slot.inUse, c.shown ? 1 : 0);
        EXPECT_EQ(pool->LoosePropCount, c.shown ? 1 : 0);
        EXPECT_EQ(Object(first).gone, c.firstGone);
        EXPECT_EQ(Object(second).gone, c.secondGone);
        if (!c.shown) continue;
        EXPECT_EQ(slot.sourceKind, kPropFromSceneObject);
        EXPECT_EQ(slot.objectIndex, builder.ObjectIndex(first));
        EXPECT_EQ(slot.model, 0);
        EXPECT_EQ(slot.scale, 2.0f);
        EXPECT_NEAR(slot.position.x, 100.0f, 0.01f);
        EXPECT_NEAR(slot.position.z, c.z, 0.01f);
        for (int k = 0; k < 9; ++k)
            EXPECT_NEAR(slot.orientation.m[k], standing.m[k], 0.01f) << k;
    }
    RestoreLiveState(play, targets);
    const LooseProp& back = pool->LooseProps[0];
    EXPECT_EQ(back.inUse, 1);
    EXPECT_EQ(back.sourceKind, kPropSpawnedPiece);
    EXPECT_EQ(back.node, 1);
    EXPECT_EQ(back.scale, 1.0f);
    EXPECT_EQ(back.position, (Vec3{300.0f, 20.0f, 40.0f}));
    for (int k = 0; k < 9; ++k)
        EXPECT_EQ(back.orientation.m[k], Mat3{}.m[k]) << k;
    EXPECT_EQ(pool->LoosePropCount, 1);
    EXPECT_EQ(back.body.position, bodyPosition);
    EXPECT_EQ(back.body.velocity, (Vec3{3.0f, 4.0f, 5.0f}));
    EXPECT_NE(back.body.shapes, nullptr);
    EXPECT_EQ(world->bodyCount, 1);
    EXPECT_EQ(Object(first).gone, 0);
    EXPECT_EQ(Object(second).gone, 1);
}

}  // namespace
}  // namespace bm
