/*
 * Finds a car's way over the road network, steers it along the planned path and frees it when it
 * gets stuck. PlanKiRoute writes the link and node paths in the car's CarRoads record, one leg for
 * each goal, while SteerAlongPlan works from the nodes of RoutePlan::finalPath. Both steering and
 * the stuck check share KiRecoveryState: SteerAlongPlan starts a turnaround when the path lies
 * behind the car, CheckKiStuck asks for a back-out with state 8, and UpdateKiTurnaround carries
 * out both. Positions are in game units, ten to the metre, while speeds and the stuck reference
 * are in metres.
 */
#include "drivers/ki_route.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "drivers/car_ki.h"
#include "drivers/path_math.h"
#include "drivers/track_steering.h"
#include "race/race_tunables.h"
#include "roads/hermite.h"
#include "roads/road_position.h"
#include "vehicles/car.h"

namespace bm {
namespace {

constexpr int32_t kRouteNodeRoom = 253;  // usable entries of the node path

// Column c of a row-by-row 3x3 matrix (the car's right, up, forward axes).
void RouteColumn(const float m[9], int c, float out[3]) {
    out[0] = m[c];
    out[1] = m[3 + c];
    out[2] = m[6 + c];
}

bool ValidSegment(const RoadNet& net, int32_t s) {
    return s >= 0 && s < net.segmentCount();
}

bool ValidLink(const RoadNet& net, int32_t l) {
    return l >= 0 && l < net.linkCount();
}

// Appends a node (and the link into it, when link >= 0) to the car's paths.
void AppendNode(CarRoads& r, int32_t node) {
    // A full path drops the entry without telling the caller.
    if (r.nodePathCount >= kRouteNodeRoom) return;
    r.nodePath[static_cast<size_t>(r.nodePathCount++)] = static_cast<int16_t>(node);
}

// Adds the link with lane -1 and leaves the node path alone, so callers append the link's end node
// themselves. A full path drops the link silently.
void AppendLink(CarRoads& r, int32_t link) {
    if (r.linkPathCount >= kRouteNodeRoom) return;
    r.linkPath[static_cast<size_t>(r.linkPathCount)] = static_cast<int16_t>(link);
    r.linkLanes[static_cast<size_t>(r.linkPathCount)] = -1;
    ++r.linkPathCount;
}

void EmptyPaths(CarRoads& r) {
    r.nodePathCount = 0;
    r.linkPathCount = 0;
}

// The node path again from the links: the first link's start node, then
// every link's end node.
void RebuildNodes(const RoadNet& net, CarRoads& r) {
    // Turns n links into n + 1 nodes, which also removes a node that two joined legs both hold.
    // Only the first link's start is read, so the links must be valid and each must begin where
    // the one before it ends.
    r.nodePathCount = 0;
    for (int32_t i = 0; i < r.linkPathCount; ++i) {
        const RoadLink& link = net.links()[static_cast<size_t>(r.linkPath[static_cast<size_t>(i)])];
        if (i == 0) AppendNode(r, link.fromNode);
        AppendNode(r, link.toNode);
    }
}

// False for link -1, so the result of a failed KiFindLink can be passed straight in.
bool LinkOnSegment(const RoadNet& net, int32_t link, int32_t segment) {
    return ValidLink(net, link) && net.links()[static_cast<size_t>(link)].segment == segment;
}

// One leg from segment s (the car's parameter gives the direction) to
// segment t. False when it found no path.
bool PlanLeg(RoadNet& net, CarRoads& r, const CarMotion& car, KiGoal& goal, int32_t s, int32_t t,
             bool first) {
    const RoadSegment& S = net.segments()[static_cast<size_t>(s)];
    const RoadSegment& T = net.segments()[static_cast<size_t>(t)];
    float tangent[3], forward[3];
    HermiteTangent(S.curve, std::clamp(goal.carParameter, 0.0f, 1.0f), tangent);
    RouteColumn(car.Rot, 2, forward);
    // The car's nose against the curve's tangent decides which end node lies ahead. On a segment
    // from node 4 to node 9 with the nose along the curve, ahead is 9, behind is 4, travel is the
    // link 4 to 9 and uTurn the link 9 to 4; either link can be -1.
    const bool along = Dot(tangent, forward) >= 0.0f;
    const int32_t ahead = along ? S.endNode : S.startNode;
    const int32_t behind = along ? S.startNode : S.endNode;
    const int32_t travel = KiFindLink(net, behind, ahead);
    const int32_t uTurn = KiFindLink(net, ahead, behind);

    int32_t start, end;
    if (s == t) {
        // On one segment the two parameters set the direction and the nose does not count: a car
        // at 0.7 with its goal at 0.3 gets the link from endNode to startNode, even when it faces
        // the other way.
        const bool forwards = goal.carParameter <= goal.goalParameter;
        start = forwards ? S.startNode : S.endNode;
        end = forwards ? S.endNode : S.startNode;
    } else {
        start = ahead;
        // The search runs to the goal segment's end that is nearer by parameter, so a goal at 0.8
        // takes endNode. The last step of this function makes sure that the path also covers the
        // segment itself.
        end = goal.goalParameter >= 0.5f ? T.endNode : T.startNode;
    }
    // Only the first leg names the start and end in the goal and in the car's fields; a second leg
    // leaves them as they are.
    if (first) {
        goal.startNode = start;
        goal.endNode = end;
        r.ki.KiLegStart = static_cast<int16_t>(start);
        r.ki.KiLegEnd = static_cast<int16_t>(end);
    }
    const int32_t linksBefore = r.linkPathCount;

    if (s == t) {
        const int32_t link = KiFindLink(net, start, end);
        if (link < 0) return false;
        AppendNode(r, start);
        AppendNode(r, end);
        AppendLink(r, link);
    } else {
        // The U-turn over the car's own segment costs a quarter more, or is
        // closed while the car must not turn back (not on a one-way road
        // that it drives against).
        std::span<float> costs(r.linkCosts);
        float kept = 0.0f;
        const bool changeUTurn = uTurn >= 0 && static_cast<size_t>(uTurn) < costs.size();
        if (changeUTurn) {
            // The changed cost lasts for this one search. Left in place, the surcharge would grow
            // with each plan: 100, then 125, then 156.25.
            kept = costs[static_cast<size_t>(uTurn)];
            const bool closeIt =
                r.ki.KiNoUTurn != 0 && travel >= 0 && net.links()[static_cast<size_t>(travel)].oneWay <= 1;
            costs[static_cast<size_t>(uTurn)] = closeIt ? -1.0f : kept * 1.25f;
        }
        // A path of n nodes has n - 1 links, so the link span gets one entry fewer. With 3 nodes
        // already stored, 250 nodes and 249 links still fit. The search is skipped when there is
        // no room for two nodes.
        const int32_t room = kRouteNodeRoom - r.nodePathCount;
        const int32_t found =
            room > 1 ? net.FindRoute(
                           start, end,
                           std::span<int16_t>(r.nodePath)
                               .subspan(static_cast<size_t>(r.nodePathCount), static_cast<size_t>(room)),
                           std::span<int16_t>(r.linkPath)
                               .subspan(static_cast<size_t>(r.linkPathCount), static_cast<size_t>(room - 1)),
                           costs.empty() ? net.defaultLinkCosts() : std::span<const float>(costs))
                     : 0;
        if (changeUTurn) costs[static_cast<size_t>(uTurn)] = kept;
        // The search returns the number of nodes: 5 nodes bring 4 links, whose lanes are reset to
        // -1. A result of 1 has no link, and the counts stay as they were.
        if (found > 1) {
            for (int32_t i = 0; i < found - 1; ++i)
                r.linkLanes[static_cast<size_t>(r.linkPathCount + i)] = -1;
            r.nodePathCount = static_cast<int16_t>(r.nodePathCount + found);
            r.linkPathCount = static_cast<int16_t>(r.linkPathCount + found - 1);
        }
        // The node ahead is already the goal's end node, so the search has no link to give. The
        // link that the car is driving on becomes the path.
        if (first && start == end && travel >= 0) {
            AppendNode(r, behind);
            AppendNode(r, ahead);
            AppendLink(r, travel);
        }
    }
    if (r.nodePathCount < 2) return false;

    if (first) {
        // The path begins on the car's own segment.
        if (!LinkOnSegment(net, r.linkPath[0], s)) {
            // A route searched from the node ahead starts with the next road, so the car's own
            // link goes in front. With the car on 4 to 9 and a route 9, 12, 15, the nodes become
            // 4, 9, 12, 15. A route that starts with the U-turn link is already on the car's
            // segment and does not get here.
            const int32_t into = KiFindLink(net, r.nodePath[0] == ahead ? behind : ahead, r.nodePath[0]);
            if (into >= 0 && LinkOnSegment(net, into, s) && r.linkPathCount < kRouteNodeRoom) {
                // The ranges overlap and move towards the end, so the copy has to run backwards.
                std::copy_backward(r.linkPath.begin(), r.linkPath.begin() + r.linkPathCount,
                                   r.linkPath.begin() + r.linkPathCount + 1);
                std::copy_backward(r.linkLanes.begin(), r.linkLanes.begin() + r.linkPathCount,
                                   r.linkLanes.begin() + r.linkPathCount + 1);
                r.linkPath[0] = static_cast<int16_t>(into);
                r.linkLanes[0] = -1;
                ++r.linkPathCount;
                RebuildNodes(net, r);
            }
        }
    } else if (r.linkPathCount > linksBefore && linksBefore > 0 &&
               r.linkPath[static_cast<size_t>(linksBefore)] ==
                   r.linkPath[static_cast<size_t>(linksBefore - 1)]) {
        // The second leg began with the link that ended the first, and one of the two goes: 7, 8
        // followed by 8, 11 becomes 7, 8, 11. The lanes need no shift, because each one in the
        // path is still -1 at this point.
        std::copy(r.linkPath.begin() + linksBefore + 1, r.linkPath.begin() + r.linkPathCount,
                  r.linkPath.begin() + linksBefore);
        --r.linkPathCount;
        RebuildNodes(net, r);
    }

    // The path ends on the goal's segment.
    const int32_t last = r.linkPath[static_cast<size_t>(r.linkPathCount - 1)];
    if (!LinkOnSegment(net, last, t)) {
        // The route can reach the goal's node over another road. With a goal segment between nodes
        // 20 and 21 and an arrival at 21 from elsewhere, the link 21 to 20 is added. If there is
        // no such link, the path stays one segment short and still counts as found.
        const int32_t lastNode = r.nodePath[static_cast<size_t>(r.nodePathCount - 1)];
        const int32_t other = lastNode == T.startNode ? T.endNode : T.startNode;
        const int32_t onto = KiFindLink(net, lastNode, other);
        if (onto >= 0 && LinkOnSegment(net, onto, t)) {
            AppendLink(r, onto);
            AppendNode(r, other);
        }
    }
    return true;
}

// The stuck check's limits: seconds without progress, the blocked time
// after which a car without a path is put onto the road, the cooldown
// between two back-outs, how far below its road a car counts as fallen.
constexpr float kStuckTime = 10.0f;
constexpr float kBlockedReset = 15.0f;
constexpr float kBackOutCooldown = 18.0f;
// In game units, so 75 m.
constexpr float kFallenDepth = 750.0f;
// The countdown of a set-back that a stuck track-race car asks for, as the
// race rules give a car that left the track.
constexpr float kStuckSetBackCountdown = 3.0f;

// Rows to columns of a 3x3 matrix.
void TransposeRoute3(const float in[9], float out[9]) {
    // The two arrays must not be the same, since elements are written while others still have to
    // be read.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out[c * 3 + r] = in[r * 3 + c];
}

// Kept in metres, so that the distance from it can be compared directly with speed times time.
void StuckReference(CarKi& ki, const Car& car) {
    for (int k = 0; k < 3; ++k)
        ki.KiStuckPosition[k] = car.Pos[k] * 0.1f;
}

// The stuck check's progress watch: the timer runs on by the step; a car
// farther from the reference than the time allows at its speed limit (at
// most 5 m/s) times 0.7, before the limit, made progress: the watch starts
// afresh where it is.
bool MadeProgress(CarKi& ki, const Car& car, float limit, float step) {
    ki.KiStuckTimer += step;
    const float m = std::min(ki.KiSpeedLimit, 5.0f);
    const float moved[3] = {car.Pos[0] * 0.1f - ki.KiStuckPosition[0],
                            car.Pos[1] * 0.1f - ki.KiStuckPosition[1],
                            car.Pos[2] * 0.1f - ki.KiStuckPosition[2]};
    // With a speed limit of 20 m/s the cap of 5 applies, so after 2 s the car must be more than 2
    // * 5 * 0.7 = 7 m from the reference; with a limit of 2 m/s it is 2.8 m. The negated test
    // makes a position that is not a number count as no progress.
    if (!(std::sqrt(Dot(moved, moved)) > ki.KiStuckTimer * m * 0.7f && ki.KiStuckTimer < limit)) return false;
    StuckReference(ki, car);
    ki.KiStuckTimer = 0.0f;
    return true;
}

// Puts the car onto its road: at its road position, or (search) at the
// nearest point of a link open to it. Its progress is watched afresh from
// there: the stuck timer kept running would put it back again every frame.
void PutKiCarOnRoad(RoadState& roads, Car& car, CarRoads& r, bool search, float raceClock) {
    if (roads.net.linkCount() <= 0) return;
    SetBackPoint point;
    point.segment = r.roadPosition.segment;
    point.t = r.roadPosition.t;
    TransposeRoute3(car.Rot, point.orientation);
    float position[3], rows[9], rotation[9];
    GetRoadFrame(roads.net, car, car, point, r.roadPosition, r.linkCosts, search, position, rows);
    // The road frame holds the axes as rows; PlaceAt gets them as columns, the layout of car.Rot.
    TransposeRoute3(rows, rotation);
    KiCarRoadLink link(roads);
    CarPlaceContext place;
    place.RaceClock = raceClock;
    place.Roads = &link;
    // A negative track segment is passed as 0. The call has to come before StuckReference below,
    // which must store the new position.
    car.PlaceAt(std::max(r.trackPosition.segment, 0), position[0], position[1], position[2], rotation, place);
    r.ki.KiStuckTimer = 0.0f;
    StuckReference(r.ki, car);
}

// The turnaround's full brake, and its drive at a speed (m/s).
void TurnaroundFullBrake(CarKi& ki, CarAdvice& advice) {
    ki.KiSpeedLimit = 0.0f;
    advice.AdvisedSpeed = 0.0f;
    ki.KiBrakeDemand = 1.0f;
}

void TurnaroundDriveAt(CarKi& ki, CarAdvice& advice, float speed) {
    ki.KiSpeedLimit = speed;
    advice.AdvisedSpeed = speed;
    ki.KiBrakeDemand = 0.0f;
}

}  // namespace

// Links are directed: 4 to 9 and 9 to 4 are different links. The link found is returned only if it
// really runs from the first node to the second; bad node numbers give -1 as well.
int32_t KiFindLink(const RoadNet& net, int32_t from, int32_t to) {
    if (from < 0 || from >= net.nodeCount() || to < 0 || to >= net.nodeCount()) return -1;
    const int32_t link = net.FindLink(from, to);
    if (!ValidLink(net, link)) return -1;
    const RoadLink& l = net.links()[static_cast<size_t>(link)];
    return l.fromNode == from && l.toNode == to ? link : -1;
}

// Fills the car's paths from its segment to the goal and, if the second goal segment is valid, on
// from there. A goal with plan below 1 leaves the old paths alone, while an invalid segment or a
// leg that fails leaves them empty, so a caller never gets half a route.
void PlanKiRoute(RoadState& roads, CarParts<const CarCore, const CarMotion> car, KiGoal& goal) {
    if (goal.plan < 1) return;
    CarRoads* r = RoadsOf(roads, car);
    if (r == nullptr) return;
    EmptyPaths(*r);
    RoadNet& net = roads.net;
    if (!ValidSegment(net, goal.carSegment) || !ValidSegment(net, goal.goalSegment)) return;
    if (!PlanLeg(net, *r, car, goal, goal.carSegment, goal.goalSegment, true)) {
        EmptyPaths(*r);
        return;
    }
    if (ValidSegment(net, goal.secondGoalSegment) &&
        !PlanLeg(net, *r, car, goal, goal.goalSegment, goal.secondGoalSegment, false))
        EmptyPaths(*r);
}

// The wheelbase (game units) of a car whose axle positions give none.
constexpr float kPlanFallbackWheelbase = 25.0f;

// Sets the steering target from three parts: the angle that the curve through the first three
// nodes needs, an addition for tyre slip, and a correction back onto the line. With fewer than
// three nodes the target is straight ahead. A turnaround takes precedence over all of it.
void SteerAlongPlan(RoadState& roads, Car& car, float frameTime) {
    CarRoads* r = RoadsOf(roads, car);
    if (r == nullptr) return;
    CarKi& ki = r->ki;
    if (ki.KiRecoveryState != 0) {
        // A turnaround that is still running has already set the steering for this frame. One that
        // has just ended lets the normal steering follow in the same frame.
        UpdateKiTurnaround(roads, car, frameTime);
        if (ki.KiRecoveryState != 0) return;
    }
    const RoutePlan& plan = r->routePlan;
    float steering = 0.0f;
    float correction = 0.0f;  // back onto the line
    float curveYaw = 0.0f;    // the yaw rate (rad/s) the turn asks for
    if (plan.finalCount >= 3) {
        const PathNode& n0 = plan.finalPath[0];
        const float* s0 = n0.pathPoint;
        const float* s1 = plan.finalPath[1].pathPoint;
        const float* s2 = plan.finalPath[2].pathPoint;
        const float* P = car.Pos;
        float forward[3], right[3];
        RouteColumn(car.Rot, 2, forward);
        RouteColumn(car.Rot, 0, right);
        const float speed = std::isfinite(car.Speed) ? car.Speed : 0.0f;

        // 3. Back onto the line when the planner clamped the first node. A
        // chord of no length gives no side to correct along.
        const float d[3] = {s1[0] - s0[0], s1[1] - s0[1], s1[2] - s0[2]};
        const float dd = Dot(d, d);
        if (n0.clamped != 0 && dd > 0.0f) {
            const float rel[3] = {P[0] - s0[0], P[1] - s0[1], P[2] - s0[2]};
            // The car's place along the first chord: 0 at the first node, 1 at the second. The
            // side axis is interpolated at that place, and what is left of rel after the part
            // along the chord is the offset from the line.
            const float f = Dot(rel, d) / dd;
            const PathNode& n1 = plan.finalPath[1];
            const float a[6] = {n0.forwardAxis[0], n0.forwardAxis[1], n0.forwardAxis[2],
                                n0.upAxis[0],      n0.upAxis[1],      n0.upAxis[2]};
            const float b[6] = {n1.forwardAxis[0], n1.forwardAxis[1], n1.forwardAxis[2],
                                n1.upAxis[0],      n1.upAxis[1],      n1.upAxis[2]};
            float frame[9];
            InterpolateFrame(a, b, f, frame);
            const float* side = frame + 6;
            const float off[3] = {rel[0] - d[0] * f, rel[1] - d[1] * f, rel[2] - d[2] * f};
            // The divisor grows with speed, which softens the correction. At 10 m/s it is 88, or
            // 45 with the kKiAttacking bit set: 20 units off the line and no sideways speed give
            // about 0.22 rad, or 0.42 when attacking.
            const float k = (ki.KiFlags & 0x10u) != 0 ? speed * 4.0f + 5.0f : (speed + 1.0f) * 8.0f;
            // The sideways speed damps the correction: a car already moving back towards the line
            // is steered less.
            const float e = (Dot(car.Vel, side) * 0.5f + Dot(off, side)) / k;
            correction = -std::atan(e);
        }

        // 4. The path behind the car: turn round.
        float a = Dot(forward, d);
        // In reverse the tail leads, so the path is behind the car when it lies on the side of the
        // nose.
        if (ki.KiReverse != 0) a = -a;
        if (a < 0.0f) {
            if (ki.KiRecoveryState == 0) {
                ki.KiRecoveryState = 1;
                UpdateKiTurnaround(roads, car, frameTime);
            }
            return;
        }

        // 5. The turn through the next two nodes, in the horizontal plane.
        const float dx1 = d[0], dz1 = d[2];
        const float dx2 = s2[0] - s1[0], dz2 = s2[2] - s1[2];
        const float den = dx1 * dz2 - dx2 * dz1;
        // Close to zero the three nodes lie on a straight line and have no circle; only the
        // correction steers then.
        if (std::fabs(den) >= 1e-8f) {
            const float lambda = ((s2[0] - s0[0]) * -dx2 - (s2[2] - s0[2]) * dz2) / den;
            if (lambda != 0.0f) {
                // The point opposite the second node on the circle through the three nodes: the
                // normals to the two chords, taken at the first and third node, meet there.
                // Halfway between it and the second node is the centre.
                const float Q[3] = {s0[0] + lambda * dz1, s0[1], s0[2] - lambda * dx1};
                const float q1[3] = {Q[0] - s1[0], 0.0f, Q[2] - s1[2]};
                // Half the diameter, turned into metres. Nodes at x, z of (0, 0), (100, 100) and
                // (200, 0) give lambda 1 and Q at (100, -100), 200 units from the second node, so
                // R is 10 m. R is positive when a path along +z bends towards +x.
                float R = std::sqrt(Dot(q1, q1)) * 0.05f;
                if (dz1 * dx2 - dx1 * dz2 < 0.0f) R = -R;
                if (R != 0.0f && std::isfinite(R)) {
                    curveYaw = speed / R;
                    const float ra = car.MountFront[2];
                    const float rb = car.MountRear[2];
                    const float F[3] = {P[0] + forward[0] * ra, P[1] + forward[1] * ra,
                                        P[2] + forward[2] * ra};
                    float v[3] = {F[0] - (Q[0] + s1[0]) * 0.5f, F[1] - (Q[1] + s1[1]) * 0.5f,
                                  F[2] - (Q[2] + s1[2]) * 0.5f};
                    // The vector from the centre to the front axle stands at right angles to the
                    // nose when the car follows the circle. Any difference is added as an angle
                    // that turns the nose back onto the circle, next to the angle from wheelbase
                    // and radius: 25 units at R = 10 m give atan(0.25), about 0.24 rad.
                    if (Normalize(v)) {
                        float c = Dot(forward, v);
                        if (Dot(right, v) > 0.0f) c = -c;
                        // A dot product of unit vectors can round past 1.
                        steering +=
                            std::atan((ra - rb) / (R * 10.0f)) + std::asin(std::clamp(c, -1.0f, 1.0f));
                    }
                    const float mass = pathmath::DivisorOr(car.MassCopy, 1000.0f);
                    const float load =
                        car.WheelLoad[0] + car.WheelLoad[1] + car.WheelLoad[2] + car.WheelLoad[3];
                    // The wheel load per mass stands for gravity; the lower bound keeps the
                    // division below defined when the wheels carry nothing.
                    const float g = std::max(std::isfinite(load) ? load / mass : 0.0f, 3.33f);
                    const float grip = pathmath::DivisorOr(car.Grip, 1.0f);
                    const float F2 = pathmath::DivisorOr(car.KiGripFactor, 1.0f);
                    float q = std::min(speed / R * speed / (grip * F2 * g * g), 1.5f);
                    // Squaring loses the side of the turn, so the next line takes it from R again.
                    // The cap at 1 keeps asin defined.
                    q = std::min(q * q * GripCorrectionValue(car) * 0.5f, 1.0f);
                    steering += R >= 0.0f ? std::asin(q) : -std::asin(q);
                }
            }
        }
        // The way back onto the line asks no more of the tyres than the grip
        // the turn leaves them (as the track steering's lateral correction).
        const float D = pathmath::DivisorOr(car.MountFront[2] - car.MountRear[2], kPlanFallbackWheelbase);
        steering +=
            LimitLateralCorrection(correction, speed, curveYaw, D, GripAcceleration(car, Tunables().Gravity));
    }

    // 6.
    if (ki.KiReverse != 0) steering = -steering;
    // A clamp would let a value that is not a number through to the controls, so it becomes
    // straight ahead first.
    if (!std::isfinite(steering)) steering = 0.0f;
    car.SteerTarget = std::clamp(steering, -0.6f, 0.6f);
    car.SmoothSteering(false, frameTime);
}

// Runs the turnaround as a state machine. State 1 picks the way in, 2 brakes, 3 rolls round while
// the car still moves along the path, 4 picks the side, 5 and 7 alternate between forwards and
// backwards, and 8 and 9 back straight out. A state that only decides goes on to the next within
// the frame; one that drives leaves the loop, and its steering is applied below.
void UpdateKiTurnaround(RoadState& roads, Car& car, float frameTime) {
    CarRoads* r = RoadsOf(roads, car);
    if (r == nullptr) return;
    CarKi& ki = r->ki;
    CarAdvice& advice = r->advice;
    const RoutePlan& plan = r->routePlan;
    if (plan.finalCount < 2) {
        ki.KiRecoveryState = 0;
        return;
    }
    const float* s0 = plan.finalPath[0].pathPoint;
    const float* s1 = plan.finalPath[1].pathPoint;
    float u[3] = {s1[0] - s0[0], s1[1] - s0[1], s1[2] - s0[2]};
    // Nodes at the same place give no direction; +z stands in for it, and the side axis is then
    // +x.
    if (!Normalize(u)) u[0] = 0.0f, u[1] = 0.0f, u[2] = 1.0f;
    float side[3] = {u[2], 0.0f, -u[0]};
    if (!Normalize(side)) side[0] = 1.0f, side[1] = 0.0f, side[2] = 0.0f;
    float forward[3];
    RouteColumn(car.Rot, 2, forward);
    const float rel[3] = {car.Pos[0] - s0[0], car.Pos[1] - s0[1], car.Pos[2] - s0[2]};
    const float lateral = Dot(side, rel);
    const float vu = Dot(car.Vel, u);
    const float vf = Dot(car.Vel, forward);
    const float fu = Dot(forward, u);
    const float fs = Dot(forward, side);
    // The nose is within about 45 degrees of the path, so the turn is done. States 8 and 9 are
    // exempt, because a car backing out normally faces along its path already.
    if (fu > 0.707f && ki.KiRecoveryState < 8) {
        ki.KiRecoveryState = 0;
        return;
    }
    float steering = 0.0f;
    // Several states can pass in one frame, as 1, 4, 5 when the car is slow. The bound ends the
    // loop whatever the states do.
    for (int32_t pass = 0; pass < 8; ++pass) {
        const int32_t state = ki.KiRecoveryState;
        if (state == 1) {
            if (vu > 5.0f) {
                // Compares the car's offset from the first node with the middle of the road bounds
                // to choose the side for the slide.
                const float middle =
                    (plan.finalPath[0].roadBounds[0] + plan.finalPath[0].roadBounds[1]) * 0.5f;
                ki.KiRecoverySteer = lateral <= middle ? -0.6f : 0.6f;
                ki.KiRecoveryState = 3;
            } else {
                ki.KiRecoveryState = vu < -10.0f ? 2 : 4;
            }
            continue;
        }
        if (state == 2) {
            if (std::fabs(vu) >= 5.0f) {
                TurnaroundFullBrake(ki, advice);
                break;
            }
            ki.KiRecoveryState = 4;
            continue;
        }
        if (state == 3) {
            if (vu > 1.0f) {
                // No drive and no brake, with the clutch at 0: the car rolls on while the steering
                // swings it round. Once the nose is past a right angle to the path, the steering
                // follows the remaining angle instead of the fixed side.
                ki.KiSpeedLimit = 0.0f;
                advice.AdvisedSpeed = 0.0f;
                ki.KiBrakeDemand = 0.0f;
                car.Clutch = 0.0f;
                steering = fu >= 0.0f ? -fs : ki.KiRecoverySteer;
                break;
            }
            ki.KiRecoveryState = 4;
            continue;
        }
        if (state == 4) {
            // Picks the shorter way round from the side to which the nose already points.
            ki.KiRecoverySteer = fs <= 0.0f ? 0.6f : -0.6f;
            ki.KiRecoveryMark = car.FrontContactTime + 0.2f;
            ki.KiRecoveryBraking = 1;
            ki.KiRecoveryState = 5;
            continue;
        }
        if (state == 5) {
            // A car still rolling backwards is braked first. The mark is cleared once it is slower
            // than 0.5 m/s, and the phase then does not brake again.
            if (ki.KiRecoveryBraking != 0 && vf < -0.5f) {
                TurnaroundFullBrake(ki, advice);
            } else {
                ki.KiRecoveryBraking = 0;
                TurnaroundDriveAt(ki, advice, 5.0f);
            }
            if (fu > 0.0f) ki.KiRecoverySteer = -fs;
            steering = ki.KiRecoverySteer;
            // The front contact time has to pass the mark by this much before the car changes to
            // reverse. With the 0.2 s in the mark, that is 0.2 s in total at a standstill, 0.6 s
            // at 2 m/s and 1.2 s while it still rolls backwards.
            const float more = vf < 0.0f ? 1.0f : std::min(1.0f, vf * 0.2f);
            if (car.FrontContactTime > ki.KiRecoveryMark + more) {
                ki.KiRecoveryMark = car.RearContactTime + 0.2f;
                ki.KiRecoveryBraking = 1;
                ki.KiRecoveryState = 7;
            }
            break;
        }
        if (state == 7) {
            if (ki.KiRecoveryBraking != 0 && vf > 0.5f) {
                TurnaroundFullBrake(ki, advice);
            } else {
                ki.KiRecoveryBraking = 0;
                ki.KiReverse = 1;
                TurnaroundDriveAt(ki, advice, 5.0f);
            }
            if (fu > 0.0f) ki.KiRecoverySteer = -fs;
            // Backwards the same wheel angle turns the nose the other way, so the sign flips to
            // keep the turn going in one direction.
            steering = -ki.KiRecoverySteer;
            const float more = vf > 0.0f ? 1.0f : std::min(1.0f, -vf * 0.2f);
            if (car.RearContactTime > ki.KiRecoveryMark + more) {
                ki.KiRecoveryMark = car.FrontContactTime + 0.2f;
                ki.KiRecoveryBraking = 1;
                ki.KiRecoveryState = 5;
            }
            break;
        }
        if (state == 8) {
            ki.KiRecoverySteer = 5.0f;  // the back-out timer
            // Kept so that state 9 can notice when the path has swung away from the direction in
            // which the back-out began.
            ki.KiRecoveryDirection[0] = u[0];
            ki.KiRecoveryDirection[1] = u[1];
            ki.KiRecoveryDirection[2] = u[2];
            ki.KiRecoveryState = 9;
            continue;
        }
        if (state == 9) {
            bool done = false;
            // Goes on while the path is within 60 degrees of its first direction. The steering
            // straightens the car to the path and brings it back to the line: 10 units to the side
            // add 0.2 rad towards it.
            if (Dot(ki.KiRecoveryDirection, u) >= 0.5f) {
                steering = std::clamp(
                    std::asin(std::clamp(fs, -1.0f, 1.0f)) + std::clamp(lateral * -0.02f, -0.6f, 0.6f), -0.6f,
                    0.6f);
            } else {
                steering = 0.0f;
                done = true;
            }
            ki.KiRecoverySteer -= frameTime;
            const float away[3] = {car.Pos[0] * 0.1f - ki.KiStuckPosition[0],
                                   car.Pos[1] * 0.1f - ki.KiStuckPosition[1],
                                   car.Pos[2] * 0.1f - ki.KiStuckPosition[2]};
            // The back-out ends when its 5 s are over, the path has swung away or the car is more
            // than 200 m from the stuck reference. It then brakes, and the state stays 9 until the
            // car is down to 1 m/s and can take a forward gear.
            if (ki.KiRecoverySteer > 0.0f && !done && Dot(away, away) <= 200.0f * 200.0f) {
                ki.KiReverse = 1;
                TurnaroundDriveAt(ki, advice, 5.0f);
                break;
            }
            TurnaroundFullBrake(ki, advice);
            if (car.Speed <= 1.0f) {
                ki.KiRecoveryState = 0;
                car.Gear = 1;
                car.Clutch = 0.0f;
                ki.KiReverse = 0;
            }
            return;  // the full brake keeps the steering as it is
        }
        // A state without a branch above starts the manoeuvre at the choice of side.
        ki.KiRecoveryState = 4;
    }
    if (!std::isfinite(steering)) steering = 0.0f;
    car.SteerTarget = std::clamp(steering, -0.6f, 0.6f);
    car.SmoothSteering(false, frameTime);
}

// Watches a car on the road network and frees it in one of three ways: a search for an open link
// after a long block, a back-out when its front is against something, or a return to its own road
// position. The timers are kept here, so it has to run once a frame for the car.
void CheckKiStuck(RoadState& roads, Car& car, float frameTime, float raceClock) {
    CarRoads* r = RoadsOf(roads, car);
    if (r == nullptr) return;
    CarKi& ki = r->ki;
    const float dt = frameTime;

    // 1.
    if (ki.KiStuckCooldown > 0.0f) ki.KiStuckCooldown -= dt;

    // 2. A car that found no way on for long.
    if (ki.KiStuckArmed != 0 && ki.KiBlockedTimer > kBlockedReset) {
        PutKiCarOnRoad(roads, car, *r, true, raceClock);
        ki.KiStuckArmed = 0;
        // Disarmed, and with a second left on the timer, the reset cannot repeat until the timer
        // has run down to 0 and arms it again.
        ki.KiBlockedTimer = 1.0f;
        return;
    }

    // 3.
    if (ki.KiBlockedTimer <= 0.0f) {
        ki.KiStuckArmed = 1;
    } else {
        // HoldKiCar adds twice the frame time when it counts a block, so a car held in each frame
        // gains one frame time net and reaches the reset after about 15 s.
        ki.KiBlockedTimer -= dt;
    }

    // 4. and 5. Meant to stand, or backing out.
    if (ki.TargetSpeed < 1.0f) {
        // A car that is meant to stand must not collect stuck time, so the watch starts afresh
        // where it is.
        ki.KiStuckTimer = 0.0f;
        StuckReference(ki, car);
        return;
    }
    if (ki.KiRecoveryState == 9) {
        // The reference stays where it is, because UpdateKiTurnaround measures the length of the
        // back-out from it.
        ki.KiStuckTimer = 0.0f;
        return;
    }

    // 6. How long the car may make no progress, and whether it backs out.
    const float speed = std::isfinite(car.Speed) ? car.Speed : 0.0f;
    // The limit starts at 10 s, rises to 40 s for a car rolling freely and drops to 5 s with a
    // wheel off the ground. Contact halves it, and a possible back-out halves it again: a car
    // standing with its nose against a wall gets 10 * 0.5 * 0.5 = 2.5 s.
    float limit = kStuckTime;
    float step = dt;
    bool backOut = ki.KiRecoveryState == 0 && !(ki.KiStuckCooldown > 0.0f);
    if (car.WheelsOnGround >= car.WheelCount) {
        if (speed > 3.0f && car.ContactTime == 0.0f) limit = 40.0f;
        // A turnaround needs time without covering distance, so the timer runs at a fifth: 10 s of
        // stuck time last 50 s.
        if (ki.KiRecoveryState != 0) step = dt * 0.2f;
    } else {
        limit = 5.0f;
        backOut = false;
    }
    if (car.ContactTime > 0.5f) limit *= 0.5f;
    if (!(car.FrontContactTime >= 0.5f && speed <= 3.0f)) {
        backOut = false;
    } else if (backOut) {
        limit *= 0.5f;
    }

    // 7.
    if (MadeProgress(ki, car, limit, step)) return;

    // 8. Fallen far below its road.
    const bool fallen = car.WheelsOnGround == 0 && r->roadPosition.segment >= 0 &&
                        car.Pos[1] < r->roadPosition.roadPoint[1] - kFallenDepth;

    // 9.
    if (ki.KiStuckTimer > limit || fallen) {
        if (backOut) {
            // State 8 only asks for the back-out; UpdateKiTurnaround starts it when it next runs.
            // The cooldown rules out a second one for 18 s, so a car stuck again within that time
            // is put onto its road instead.
            ki.KiRecoveryState = 8;
            ki.KiStuckCooldown = kBackOutCooldown;
            StuckReference(ki, car);
        } else {
            PutKiCarOnRoad(roads, car, *r, false, raceClock);
        }
    }
}

// The same watch for a track-race car, but it asks for a set-back with a countdown and does not
// move the car itself. It knows no back-out and does not look at the turnaround state.
void CheckTrackRaceStuck(RoadState& roads, Car& car, float frameTime) {
    CarRoads* r = RoadsOf(roads, car);
    if (r == nullptr) return;
    CarKi& ki = r->ki;
    // Meant to stand, wrecked, or a set-back under way (or not allowed).
    if (ki.TargetSpeed < 1.0f || car.Wrecked != 0 || car.SetBackTimer != 0.0f || car.SetBackPending != 0) {
        ki.KiStuckTimer = 0.0f;
        StuckReference(ki, car);
        return;
    }
    const float speed = std::isfinite(car.Speed) ? car.Speed : 0.0f;
    float limit = kStuckTime;
    if (car.WheelsOnGround >= car.WheelCount) {
        if (speed > 3.0f && car.ContactTime == 0.0f) limit = 40.0f;
    } else {
        limit = 5.0f;
    }
    if (car.ContactTime > 0.5f) limit *= 0.5f;
    // MadeProgress comes first because it also advances the timer that the second test reads.
    if (MadeProgress(ki, car, limit, frameTime) || ki.KiStuckTimer <= limit) return;
    car.SetBackIdle = 0.0f;
    // The running countdown also stops this check: from the next call on, the test at the top
    // holds the watch at zero, so the request is not made twice.
    car.SetBackTimer = kStuckSetBackCountdown;
    car.SetBackDone = 0;
    car.SetBackPending = 1;
    ki.KiStuckTimer = 0.0f;
    StuckReference(ki, car);
}

// Adds one link to a path of a single link, choosing the road that leaves its end node most nearly
// straight on. Longer paths, empty ones and dead ends stay as they are.
void ExtendPathStraight(RoadState& roads, const Car& car) {
    CarRoads* r = RoadsOf(roads, car);
    if (r == nullptr || r->linkPathCount != 1 || r->nodePathCount < 2) return;
    const RoadNet& net = roads.net;
    const int32_t only = r->linkPath[0];
    if (!ValidLink(net, only)) return;
    const RoadLink& link = net.links()[static_cast<size_t>(only)];
    const int32_t node = r->nodePath[static_cast<size_t>(r->nodePathCount - 1)];
    if (node < 0 || node >= net.nodeCount()) return;
    float exitDir[3];
    // A reversed link is driven from parameter 1 to 0, so it leaves its curve at 0 and its tangent
    // is turned round. For the entry into the next link the two ends swap.
    HermiteTangent(net.segments()[static_cast<size_t>(link.segment)].curve, link.reversed != 0 ? 0.0f : 1.0f,
                   exitDir);
    if (link.reversed != 0) exitDir[0] = -exitDir[0], exitDir[1] = -exitDir[1], exitDir[2] = -exitDir[2];
    if (!Normalize(exitDir)) return;
    const RoadNode& n = net.nodes()[static_cast<size_t>(node)];
    int32_t best = -1;
    float bestDot = 0.0f;
    for (int32_t k = 0; k < n.linkCount; ++k) {
        const int32_t candidate = n.firstLink + k;
        if (!ValidLink(net, candidate)) continue;
        const RoadLink& c = net.links()[static_cast<size_t>(candidate)];
        // The car's own segment is left out, since taking it would be a U-turn.
        if (c.segment == link.segment || c.oneWay >= 3 || !ValidSegment(net, c.segment)) continue;
        const RoadSegment& seg = net.segments()[static_cast<size_t>(c.segment)];
        if (seg.kind != 0) continue;
        float entry[3];
        HermiteTangent(seg.curve, c.reversed != 0 ? 1.0f : 0.0f, entry);
        if (c.reversed != 0) entry[0] = -entry[0], entry[1] = -entry[1], entry[2] = -entry[2];
        if (!Normalize(entry)) continue;
        const float dot = Dot(entry, exitDir);
        // The first candidate is accepted whatever its angle, so a lone road that bends back by
        // 120 degrees, with a dot product of -0.5, is still taken.
        if (best < 0 || dot > bestDot) {
            best = candidate;
            bestDot = dot;
        }
    }
    if (best < 0) return;
    AppendLink(*r, best);
    AppendNode(*r, net.links()[static_cast<size_t>(best)].toNode);
}

// Compares the direction out of each link with the direction into the next and fails at the first
// bend that is too sharp. A path of one link has no joint and counts as straight; an empty path or
// an invalid link does not.
bool IsPathStraight(const RoadState& roads, const Car& car) {
    if (car.Slot < 0 || car.Slot >= kMaxCars) return false;
    const CarRoads& r = roads.cars[static_cast<size_t>(car.Slot)];
    const RoadNet& net = roads.net;
    if (r.linkPathCount <= 0) return false;
    for (int32_t i = 0; i + 1 < r.linkPathCount; ++i) {
        const int32_t a = r.linkPath[static_cast<size_t>(i)];
        const int32_t b = r.linkPath[static_cast<size_t>(i + 1)];
        if (!ValidLink(net, a) || !ValidLink(net, b)) return false;
        const RoadLink& la = net.links()[static_cast<size_t>(a)];
        const RoadLink& lb = net.links()[static_cast<size_t>(b)];
        float exitDir[3], entry[3];
        HermiteTangent(net.segments()[static_cast<size_t>(la.segment)].curve, la.reversed != 0 ? 0.0f : 1.0f,
                       exitDir);
        if (la.reversed != 0) exitDir[0] = -exitDir[0], exitDir[1] = -exitDir[1], exitDir[2] = -exitDir[2];
        HermiteTangent(net.segments()[static_cast<size_t>(lb.segment)].curve, lb.reversed != 0 ? 1.0f : 0.0f,
                       entry);
        if (lb.reversed != 0) entry[0] = -entry[0], entry[1] = -entry[1], entry[2] = -entry[2];
        if (Dot(exitDir, entry) < 0.9f) return false;
    }
    return true;
}

}  // namespace bm
