// The track pilot along a waypoint route (free mode): it makes for the
// earliest of the route's points in front of the car that lie near, slows
// before a sharp turn, stops on the route's last point and brakes when no
// point lies in front.

#include "control/track_pilot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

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

}  // namespace
}  // namespace bm
