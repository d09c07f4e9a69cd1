// The track pilot along a waypoint route (free mode): it makes for the
// earliest of the route's points in front of the car that lie near, slows
// before a sharp turn, stops on the route's last point and brakes when no
// point lies in front. Minding the traffic on a track it slows for the
// curves ahead, stops behind what is in its lane, pulls out past a slow car
// and backs off and goes round what holds it up.

#include "control/track_pilot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "physics/entity_grid.h"
#include "physics/moving_object.h"
#include "roads/track_position.h"
#include "roads/track_roads.h"
#include "roads/waypoints.h"
#include "vehicles/car_motion.h"

namespace bm {
namespace {

// A route of points along x (game units) at z = 0, then one turning north.
WaypointRoutes Route(const std::vector<float>& xs, bool turn) {
    WaypointRoutes w;
    for (const float x : xs) {
        Waypoint p;
        p.position[0] = x;
        w.points.push_back(p);
    }
    if (turn) {
        Waypoint p;
        p.position[0] = xs.back();
        p.position[2] = 400.0f;
        w.points.push_back(p);
    }
    WaypointRoute r;
    r.firstPoint = 0;
    r.pointCount = static_cast<int16_t>(w.points.size());
    w.routes.push_back(r);
    return w;
}

// A car at x facing east (+x) or west at the speed (m/s).
CarMotion CarAt(float x, bool east, float speed) {
    CarMotion car;
    car.Pos[0] = x;
    const float s = east ? 1.0f : -1.0f;
    const float rot[9] = {0.0f, 0.0f, s, 0.0f, 1.0f, 0.0f, -s, 0.0f, 0.0f};
    std::copy(rot, rot + 9, car.Rot);
    car.Speed = speed;
    return car;
}

TEST(TrackPilot, AlongARouteItMakesForTheNextPointSlowsForTurnsAndStopsAtTheEnd) {
    const struct {
        const char* what;
        std::vector<float> xs;
        bool turn;
        float x;
        bool east;
        float speed;
        bool throttle;  // opens the throttle
        bool brake;     // brakes
    } cases[] = {
        // A loop whose last point (-20) lies just before its first (0): a
        // car starting behind both makes for the first and drives on.
        {"start between the end and the beginning",
         {0.0f, 400.0f, 800.0f, -20.0f},
         false,
         -60.0f,
         true,
         0.0f,
         true,
         false},
        {"on the way", {0.0f, 400.0f, 800.0f}, false, 200.0f, true, 10.0f, true, false},
        // 20 m before a right-angle turn at 15 m/s: down to the turn's pace.
        {"before a turn", {0.0f, 400.0f}, true, 200.0f, true, 15.0f, false, true},
        {"far before a turn", {0.0f, 800.0f}, true, 200.0f, true, 15.0f, true, false},
        // The last point, with no other in front, 2 m ahead: stop on it.
        {"at the end", {0.0f, 400.0f}, false, 380.0f, true, 5.0f, false, true},
        // Facing away from every point.
        {"nothing in front", {0.0f, 400.0f}, false, 500.0f, true, 5.0f, false, true},
        {"turned back", {0.0f, 400.0f}, false, -100.0f, false, 5.0f, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const WaypointRoutes route = Route(c.xs, c.turn);
        const InputState in = PilotAlongRoute(CarAt(c.x, c.east, c.speed), route, 0, 20.0f);
        EXPECT_EQ(in.throttle > 0.0f, c.throttle);
        EXPECT_EQ(in.brake > 0.0f, c.brake);
        if (c.throttle) {
            EXPECT_NEAR(in.steering, 0.0f, 1e-4f) << "straight at the point";
        }
    }
}

// A straight open track along z: segments every 10 m, the road 8 m wide
// (edges at -40 and 40 units); the segment from `curveAt` metres on has the
// radius (metres, 0 straight).
TrackRoads StraightTrack(float curveAt, float radius) {
    TrackRoads track;
    constexpr int32_t kSegments = 40;
    for (int32_t i = 0; i <= kSegments + 1; ++i) {
        TrackSegment s;
        s.position[2] = static_cast<float>(i) * 100.0f;
        s.distance = s.position[2];
        s.leftEdge = -400;
        s.rightEdge = 400;
        s.roadFlag = 1;
        if (radius != 0.0f && s.distance >= curveAt * 10.0f) s.turnRadius = radius;
        track.segments.push_back(s);
    }
    track.count = kSegments;
    track.RoadLength = static_cast<float>(kSegments) * 100.0f;
    return track;
}

// A car on the road's middle facing along it (+z) at the speed, and its
// track position (the road frame the world's axes).
struct OnTrack {
    CarMotion car;
    TrackPosition position;
};
OnTrack AtStart(float lateral, float speed) {
    OnTrack o;
    o.car.Pos[0] = lateral;
    o.car.Speed = speed;
    o.car.Vel[2] = speed;
    o.position.lateral = lateral;
    o.position.leftEdge = -40.0f;
    o.position.rightEdge = 40.0f;
    return o;
}

TEST(TrackPilot, SlowsForTheCurvesAheadOfItsBrakingReach) {
    const struct {
        const char* what;
        float curveAt;  // metres
        float radius;   // metres
        float speed;    // m/s
        float low, high;
    } cases[] = {
        {"straight", 0.0f, 0.0f, 20.0f, 1000.0f, 1000.0f},
        // In a curve of 25 m: the square root of 4 m/s2 times 25 m.
        {"in a tight curve", 0.0f, 25.0f, 10.0f, 9.9f, 10.1f},
        {"a right-hand curve counts alike", 0.0f, -25.0f, 10.0f, 9.9f, 10.1f},
        // 50 m before it: braking at 5 m/s2 from sqrt(100 + 500).
        {"before a tight curve", 50.0f, 25.0f, 20.0f, 24.4f, 24.6f},
        // Beyond the reach of braking from 10 m/s (10 m and 20 m more).
        {"far before a curve", 200.0f, 25.0f, 10.0f, 1000.0f, 1000.0f},
        {"a wide curve", 0.0f, 400.0f, 20.0f, 39.9f, 40.1f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TrackRoads track = StraightTrack(c.curveAt, c.radius);
        const OnTrack o = AtStart(0.0f, c.speed);
        const float allowed = PilotCurveSpeed(track, o.position, c.speed);
        EXPECT_GE(allowed, c.low);
        EXPECT_LE(allowed, c.high);
    }
}

// A box of 2 m by 4.4 m (game units) standing or moving along the track.
class Box final : public MovingObject {
public:
    Box(int32_t kind, float x, float y, float z, float speed, float sideways = 0.0f)
        : kind_(kind), position_{x, y, z}, velocity_{sideways, 0.0f, speed} {}
    int32_t Kind() const override { return kind_; }
    Vec3 Position() const override { return position_; }
    Vec3 Velocity() const override { return velocity_; }
    Mat3 Rotation() const override { return Mat3(); }
    float Mass() const override { return 1000.0f; }
    MovingBounds Bounds() const override { return {{-10.0f, -7.0f, -22.0f}, {10.0f, 7.0f, 22.0f}}; }

private:
    int32_t kind_;
    Vec3 position_;
    Vec3 velocity_;
};

struct Grid {
    EntityGrid grid;
    std::vector<Box> boxes;
    Grid() { InitEntityGrid(grid, 16); }
    ~Grid() { FreeEntityGrid(grid); }
    Grid(const Grid&) = delete;
    Grid& operator=(const Grid&) = delete;
    // The car's own box first (id kEntityCar), then the others.
    void Fill(float carLateral) {
        boxes.insert(boxes.begin(), Box(kMovingPlayerCar, carLateral, 0.0f, 0.0f, 0.0f));
        ClearEntityGrid(grid);
        for (size_t i = 0; i < boxes.size(); ++i)
            AddToEntityGrid(grid, i == 0 ? kEntityCar : kEntityTraffic + static_cast<int32_t>(i), boxes[i]);
    }
};

TEST(TrackPilot, StopsBehindWhatIsInItsLane) {
    const struct {
        const char* what;
        int32_t kind;
        float x, y, z;   // units
        float speed;     // m/s along the road
        float sideways;  // m/s across it
        float low, high;
    } cases[] = {
        // 30 m ahead (centre to centre, 25.6 m front to back): room of
        // 20.6 m at 5 m/s2.
        {"a standing car ahead", kMovingTraffic, 0.0f, 0.0f, 300.0f, 0.0f, 0.0f, 14.3f, 14.4f},
        {"a car ahead moving at 10 m/s", kMovingTraffic, 0.0f, 0.0f, 300.0f, 10.0f, 0.0f, 24.3f, 24.4f},
        // Half in the lane still counts.
        {"a car ahead half in the lane", kMovingComputerCar, 20.0f, 0.0f, 300.0f, 0.0f, 0.0f, 14.3f, 14.4f},
        // Coming at 5 m/s: 3 s of it, 15 m, come off the room.
        {"an oncoming car", kMovingTraffic, 0.0f, 0.0f, 300.0f, -5.0f, 0.0f, 7.4f, 7.5f},
        {"close ahead", kMovingTrailer, 0.0f, 0.0f, 60.0f, 0.0f, 0.0f, 0.0f, 0.0f},
        {"in the other half of the road", kMovingTraffic, 40.0f, 0.0f, 300.0f, 0.0f, 0.0f, 1000.0f, 1000.0f},
        {"behind", kMovingTraffic, 0.0f, 0.0f, -300.0f, 0.0f, 0.0f, 1000.0f, 1000.0f},
        {"beyond sight", kMovingTraffic, 0.0f, 0.0f, 700.0f, 0.0f, 0.0f, 1000.0f, 1000.0f},
        {"on a bridge above", kMovingTraffic, 0.0f, 80.0f, 300.0f, 0.0f, 0.0f, 1000.0f, 1000.0f},
        // 10 m to the right, crossing at 5 m/s: in the lane when the car
        // gets there (in 2.6 s at 10 m/s).
        {"a car crossing ahead", kMovingTraffic, 100.0f, 0.0f, 300.0f, 0.0f, -5.0f, 14.3f, 14.4f},
        {"a car driving away to the side", kMovingTraffic, 100.0f, 0.0f, 300.0f, 0.0f, 5.0f, 1000.0f,
         1000.0f},
        {"a helicopter", kMovingHelicopter, 0.0f, 0.0f, 300.0f, 0.0f, 0.0f, 1000.0f, 1000.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Grid g;
        g.boxes.emplace_back(c.kind, c.x, c.y, c.z, c.speed, c.sideways);
        g.Fill(0.0f);
        const OnTrack o = AtStart(0.0f, 10.0f);
        const PilotBlocker b = PilotLookAhead(g.grid, kEntityCar, o.car, o.position, 0.0f, 0.0f);
        EXPECT_GE(b.allowedSpeed, c.low);
        EXPECT_LE(b.allowedSpeed, c.high);
    }
}

TEST(TrackPilot, KeepsRightPullsOutPastASlowCarAndSlowsForCurves) {
    const TrackRoads track = StraightTrack(0.0f, 0.0f);
    {
        SCOPED_TRACE("an empty road: the right-hand half at full throttle");
        Grid g;
        g.Fill(0.0f);
        OnTrack o = AtStart(0.0f, 5.0f);
        PilotMemory memory;
        const InputState in =
            PilotInTraffic(o.car, kEntityCar, track, o.position, g.grid, memory, 20.0f, 0.04f);
        EXPECT_GT(in.steering, 0.0f) << "towards the right-hand half (positive lateral)";
        EXPECT_NEAR(memory.aim, 20.0f, 1e-3f);
        EXPECT_GT(in.throttle, 0.0f);
        EXPECT_EQ(in.brake, 0.0f);
    }
    {
        SCOPED_TRACE("a slow car ahead in the lane and the other half clear: out to the left");
        Grid g;
        g.boxes.emplace_back(kMovingTraffic, 20.0f, 0.0f, 250.0f, 2.0f);
        g.Fill(20.0f);
        OnTrack o = AtStart(20.0f, 10.0f);
        PilotMemory memory;
        const InputState in =
            PilotInTraffic(o.car, kEntityCar, track, o.position, g.grid, memory, 20.0f, 0.04f);
        EXPECT_LT(memory.aim, -5.0f) << "clear of the slow car's left side";
        EXPECT_LT(in.steering, 0.0f);
        EXPECT_GT(in.throttle, 0.0f);
    }
    {
        SCOPED_TRACE("a tight curve close ahead at speed: braking");
        const TrackRoads curved = StraightTrack(20.0f, 20.0f);
        Grid g;
        g.Fill(20.0f);
        OnTrack o = AtStart(20.0f, 20.0f);
        PilotMemory memory;
        const InputState in =
            PilotInTraffic(o.car, kEntityCar, curved, o.position, g.grid, memory, 20.0f, 0.04f);
        EXPECT_GT(in.brake, 0.0f);
        EXPECT_EQ(in.throttle, 0.0f);
    }
}

TEST(TrackPilot, BacksOffAndGoesRoundWhatHoldsItUp) {
    // A standing lorry 1 m in front, filling the right-hand half; the car
    // stands still however the pilot drives (the frames are not simulated).
    const TrackRoads track = StraightTrack(0.0f, 0.0f);
    Grid g;
    g.boxes.emplace_back(kMovingTraffic, 20.0f, 0.0f, 54.0f, 0.0f);
    g.Fill(20.0f);
    OnTrack o = AtStart(20.0f, 0.0f);
    PilotMemory memory;
    std::vector<InputState> frames;
    for (int32_t i = 0; i < 120; ++i)
        frames.push_back(PilotInTraffic(o.car, kEntityCar, track, o.position, g.grid, memory, 20.0f, 0.04f));
    // 2 s (50 frames) on the brake behind it, then one frame off the
    // pedals (the reverse gear's arming), then 1.5 s of full brake (in
    // reverse) with full lock, then forward again on the freer left.
    for (int32_t i = 0; i < 45; ++i) {
        ASSERT_EQ(frames[static_cast<size_t>(i)].brake, 1.0f) << "frame " << i;
        ASSERT_EQ(frames[static_cast<size_t>(i)].throttle, 0.0f) << "frame " << i;
    }
    int32_t armed = -1;
    for (int32_t i = 45; i < 55 && armed < 0; ++i)
        if (frames[static_cast<size_t>(i)].brake == 0.0f && frames[static_cast<size_t>(i)].throttle == 0.0f)
            armed = i;
    ASSERT_GE(armed, 45) << "the brake comes off once";
    int32_t reversing = 0;
    for (size_t i = static_cast<size_t>(armed) + 1; i < frames.size() && frames[i].brake == 1.0f; ++i) {
        EXPECT_EQ(std::fabs(frames[i].steering), 1.0f);
        ++reversing;
    }
    EXPECT_GE(reversing, 36);
    EXPECT_LE(reversing, 39);
    EXPECT_GT(memory.roundTime, 0.0f) << "going round";
    EXPECT_LT(memory.roundLateral, -5.0f) << "on the left, where the road has room";
    const InputState on = frames.back();
    EXPECT_GT(on.throttle, 0.0f);
    EXPECT_LT(on.steering, 0.0f) << "towards the left";
}

}  // namespace
}  // namespace bm
