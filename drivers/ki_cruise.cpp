/*
 * Gives computer drivers their path and pace for cruising, escorting, following waypoints and
 * hunting, and holds a car after a spin. The routines share the car's CarRoads: linkPath holds the
 * links from the car onwards, and nodePath is rebuilt from it with one entry more. A path is cut
 * at the car's place, then extended, joined to another car's path or dropped. In the goal, plan 1
 * asks for a new route and -1 says that the path is already set. The pace routines turn distances
 * along these paths into speed limits, brake demands or goal speeds, so they need the paths and
 * road positions to be current.
 */
#include "drivers/ki_cruise.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <span>
#include <vector>

#include "drivers/ki_driver.h"
#include "drivers/path_math.h"
#include "platform/random.h"
#include "roads/hermite.h"
#include "vehicles/car_assets.h"
#include "vehicles/car_contact_state.h"
#include "vehicles/car_control.h"
#include "vehicles/car_core.h"
#include "vehicles/car_drivetrain.h"
#include "vehicles/car_motion.h"
#include "vehicles/car_parts.h"

namespace bm {
namespace {

constexpr int32_t kCruiseMostLinks = 63;
constexpr int32_t kCruiseCandidates = 8;  // outgoing links looked at per junction
constexpr float kCruiseLeast = 2000.0f;   // units the path reaches at least
constexpr float kCruiseDeadEnd = 100.0f;
// Makes a recently driven segment unlikely but not impossible: a weight of 1000 drops to 50.
constexpr float kRecentWeight = 0.05f;

bool CruiseLink(const RoadNet& net, int32_t l) {
    return l >= 0 && l < net.linkCount();
}

// The link's direction where it leaves (exit) or enters (entry) its
// segment, in its direction of travel, normalised; false when it has none.
bool LinkDirection(const RoadNet& net, int32_t l, bool exit, float out[3]) {
    const RoadLink& link = net.links()[static_cast<size_t>(l)];
    const bool reversed = link.reversed != 0;
    // The curve parameter grows from start node to end node. A forward link is left at 1 and
    // entered at 0, a reversed one the other way round, and its tangent is turned to match the
    // travel.
    HermiteTangent(net.segments()[static_cast<size_t>(link.segment)].curve, exit != reversed ? 1.0f : 0.0f,
                   out);
    if (reversed) {
        out[0] = -out[0];
        out[1] = -out[1];
        out[2] = -out[2];
    }
    return Normalize(out);
}

// The matrix is stored row by row, so a column takes every third value; column 2 of a car's
// rotation is its forward axis.
void CruiseColumn(const float m[9], int c, float out[3]) {
    out[0] = m[c];
    out[1] = m[3 + c];
    out[2] = m[6 + c];
}

// The length of the car's link path (game units), the first link from the
// car on.
float CruisePathLength(const RoadNet& net, const CarRoads& r, float carParameter) {
    float length = 0.0f;
    for (int32_t k = 0; k < r.linkPathCount; ++k) {
        const RoadLink& link = net.links()[static_cast<size_t>(r.linkPath[static_cast<size_t>(k)])];
        if (k == 0) {
            const float t = std::clamp(carParameter, 0.0f, 1.0f);
            // Only the part still ahead counts. On a link of 800 units with the car at 0.25, 600
            // remain when driving forwards and 200 when the link is reversed.
            length += link.length * (link.reversed != 0 ? t : 1.0f - t);
        } else {
            length += link.length;
        }
    }
    return length;
}

// The weight of a link out of a junction: straight on for an escape, across
// for an evasion to the left, away from the player's car for one to the
// right, else the straighter and cheaper link.
float CruiseWeight(const RoadNet& net, const CarKi& ki, const RoadLink& link, const float entry[3],
                   const float exitDir[3], const float danger[3], bool closed, float c0) {
    // The cosine of the bend between the two links: 1 straight on, 0 square across, -1 straight
    // back.
    const float c = Dot(entry, exitDir);
    // Length against cost: 500 units at a cost of 50 give 1, at a cost of 100 only 0.5. Closed
    // links have a negative cost, so a path on closed roads uses a fixed value instead.
    const float b = closed ? 0.1f : link.length * 0.1f / pathmath::DivisorOr(c0, 1.0f);
    float w;
    if ((ki.KiFlags & kKiEscapePath) != 0) {
        w = c + 1.0f;
    } else if ((ki.KiFlags & kKiEvadeLeft) != 0) {
        // A square turn gets 1, a bend with cosine 0.5 gets 0.25, and straight on or straight back
        // gets 0.
        w = (1.0f - std::fabs(c)) * (1.0f - std::fabs(c));
    } else if ((ki.KiFlags & kKiEvadeRight) != 0) {
        float start[3];
        HermitePoint(net.segments()[static_cast<size_t>(link.segment)].curve,
                     link.reversed != 0 ? 1.0f : 0.0f, start);
        const float v[3] = {start[0] - danger[0], start[1] - danger[1], start[2] - danger[2]};
        float across[3] = {v[2], 0.0f, -v[0]};
        if (!Normalize(across)) across[0] = across[1] = across[2] = 0.0f;
        float u[3] = {v[0] + across[0], v[1] + across[1], v[2] + across[2]};
        if (!Normalize(u)) u[0] = u[1] = u[2] = 0.0f;
        // Maps the cosine from -1..1 to 0..1 before squaring: heading directly away gives 1,
        // across gives 0.25, towards the danger point gives 0.
        const float h = (Dot(entry, u) + 1.0f) * 0.5f;
        w = h * h;
    } else {
        // The cap makes bends with a cosine of 0.1 or more equal, so only links leading backwards
        // lose weight for their direction. The squared factor counts more: half the value for
        // money leaves a quarter of the weight.
        w = std::min(c + 1.0f, 1.1f) * b * b;
    }
    return w;
}

// The link chosen among the candidates: the heaviest for an escape, else
// drawn by weight.
int32_t ChooseCruiseLink(const CarKi& ki, const std::array<int32_t, kCruiseCandidates>& weight, int32_t count,
                         int64_t total) {
    int32_t chosen = 0;
    if ((ki.KiFlags & kKiEscapePath) != 0) {
        for (int32_t i = 1; i < count; ++i)
            if (weight[static_cast<size_t>(i)] > weight[static_cast<size_t>(chosen)]) chosen = i;
    } else {
        // The caller adds weights of at least 1 and never passes an empty list, so total is not
        // zero. With weights 1000 and 50 the draw lies below 1050; a draw of 700 takes the first
        // link and 1020 the second.
        const int64_t draw = static_cast<int64_t>(SimpleRandom()) % total;
        int64_t sum = 0;
        // The last candidate needs no test, since a draw beyond the sums before it can only belong
        // to it.
        for (chosen = 0; chosen < count - 1; ++chosen) {
            sum += weight[static_cast<size_t>(chosen)];
            if (sum >= draw) break;
        }
    }
    return chosen;
}

}  // namespace

// Keeps what is still ahead of the previous path and adds links, one junction at a time, until it
// is long enough. Because the old choices are kept, the random draw does not change the car's mind
// from call to call.
void BuildCruisePath(RoadState& roads, CarParts<CarCore, const CarMotion> car, KiGoal& goal,
                     const CarMotion* player) {
    CarCore& core = car;
    const CarMotion& motion = car;
    CarRoads* r = RoadsOf(roads, car);
    if (r == nullptr) return;
    const RoadNet& net = roads.net;
    CarKi& ki = r->ki;
    auto empty = [&] {
        r->linkPathCount = 0;
        r->nodePathCount = 0;
    };
    if (goal.carSegment < 0 || goal.carSegment >= net.segmentCount()) {
        empty();
        return;
    }

    // 1. The car's travel link and its reverse.
    const RoadSegment& S = net.segments()[static_cast<size_t>(goal.carSegment)];
    float tangent[3], forward[3];
    HermiteTangent(S.curve, std::clamp(goal.carParameter, 0.0f, 1.0f), tangent);
    CruiseColumn(motion.Rot, 2, forward);
    // The heading decides the direction of travel, not the velocity, so a car that stands or rolls
    // backwards still gets the direction it faces.
    const bool along = Dot(tangent, forward) >= 0.0f;
    const int32_t ahead = along ? S.endNode : S.startNode;
    const int32_t behind = along ? S.startNode : S.endNode;
    const int32_t travel = KiFindLink(net, behind, ahead);
    const int32_t reverse = KiFindLink(net, ahead, behind);

    // 2. Where the car stands in its path; the links left behind enter the
    // ring of recent segments.
    const bool oneWay = travel < 0 || net.links()[static_cast<size_t>(travel)].oneWay > 0;
    int32_t at = -1;
    for (int32_t k = 0; k < r->linkPathCount && at < 0; ++k) {
        const int32_t l = r->linkPath[static_cast<size_t>(k)];
        if ((travel >= 0 && l == travel) || (oneWay && reverse >= 0 && l == reverse)) at = k;
    }
    if (at < 0) {
        // In recovery states 1 to 7 the new path starts on the opposite link, against the way the
        // car faces now.
        const bool turning = ki.KiRecoveryState >= 1 && ki.KiRecoveryState <= 7;
        const int32_t first = turning ? reverse : travel;
        if (first < 0) {
            empty();
            return;
        }
        r->linkPath[0] = static_cast<int16_t>(first);
        r->linkPathCount = 1;
    } else if (at > 0) {
        for (int32_t k = 0; k < at; ++k) {
            const int32_t l = r->linkPath[static_cast<size_t>(k)];
            // The ring overwrites its oldest entry. The cast to 16 bits must match the one in the
            // comparison further down, or recent segments would not be recognised.
            core.RecentSegments[static_cast<size_t>(core.RecentSegmentIndex)] =
                static_cast<uint16_t>(net.links()[static_cast<size_t>(l)].segment);
            core.RecentSegmentIndex = (core.RecentSegmentIndex + 1) % kRecentSegmentCount;
        }
        // The ranges overlap, which std::copy allows here because the destination starts before
        // the source. The lanes need no shift, as they are all reset next.
        std::copy(r->linkPath.begin() + at, r->linkPath.begin() + r->linkPathCount, r->linkPath.begin());
        r->linkPathCount = static_cast<int16_t>(r->linkPathCount - at);
    }

    // 3. and 4.
    std::fill(r->linkLanes.begin(), r->linkLanes.begin() + r->linkPathCount, int8_t{-1});
    float length = CruisePathLength(net, *r, goal.carParameter);
    const float wanted = std::max(kCruiseLeast, r->routePlan.lookahead);

    // 5. A path that starts on a closed link may go on over closed links.
    const std::span<const float> costs =
        r->linkCosts.empty() ? net.defaultLinkCosts() : std::span<const float>(r->linkCosts);
    auto cost = [&](int32_t l) {
        return static_cast<size_t>(l) < costs.size() ? costs[static_cast<size_t>(l)] : 0.0f;
    };
    bool closed = cost(r->linkPath[0]) < 0.0f;

    // The player's car in 4 s (evading away from it), game units.
    float danger[3] = {0.0f, 0.0f, 0.0f};
    if (player != nullptr)
        for (int i = 0; i < 3; ++i)
            danger[i] = player->Pos[i] + 4.0f * player->Vel[i] * 10.0f;

    // 6. Extension over the junctions ahead.
    while (length < wanted && r->linkPathCount < kCruiseMostLinks) {
        const int32_t last = r->linkPath[static_cast<size_t>(r->linkPathCount - 1)];
        const RoadLink& lastLink = net.links()[static_cast<size_t>(last)];
        const RoadNode& node = net.nodes()[static_cast<size_t>(lastLink.toNode)];
        float exitDir[3];
        if (!LinkDirection(net, last, true, exitDir)) break;
        std::array<int32_t, kCruiseCandidates> candidate{};
        std::array<int32_t, kCruiseCandidates> weight{};
        int32_t count = 0;
        int64_t total = 0;
        for (int32_t i = 0; i < std::min<int32_t>(node.linkCount, kCruiseCandidates); ++i) {
            const int32_t out = node.firstLink + i;
            if (!CruiseLink(net, out)) continue;
            const RoadLink& link = net.links()[static_cast<size_t>(out)];
            // The link back along the same segment would be a U-turn in the junction; turning
            // round is left to the dead-end step.
            if (link.segment == lastLink.segment) continue;
            if (net.segments()[static_cast<size_t>(link.segment)].kind != 0) continue;
            const float c0 = cost(out);
            if (!closed && c0 < 0.0f) continue;
            if (node.junctionCount > 0) {
                // The turn table holds one row per outgoing link and one column per entry slot.
                // With 4 links, entry slot 1 and outgoing link 2, the place is the base plus 9. A
                // place or curve index outside its table does not forbid the turn.
                const int64_t slot = static_cast<int64_t>(node.turnTableBase) + lastLink.entrySlot +
                                     static_cast<int64_t>(node.linkCount) * i;
                if (slot >= 0 && slot < static_cast<int64_t>(net.turnTable().size())) {
                    const int32_t entry = net.turnTable()[static_cast<size_t>(slot)];
                    if (entry >= 0 && entry < net.junctionCurveCount() &&
                        net.junctionCurves()[static_cast<size_t>(entry)].allowed == 0)
                        continue;
                }
            }
            float entry[3];
            if (!LinkDirection(net, out, false, entry)) continue;
            float w = CruiseWeight(net, ki, link, entry, exitDir, danger, closed, c0);
            // The factor applies once for each time the segment stands in the ring, so two entries
            // leave 0.0025 of the weight.
            for (uint16_t recent : core.RecentSegments)
                if (recent == static_cast<uint16_t>(link.segment)) w *= kRecentWeight;
            const float scaled = w * 1000.0f;
            // Weights become integers in thousandths, at least 1, so a link of weight 0 can still
            // be drawn when nothing better exists. The finite test keeps NaN out of the cast,
            // which would be undefined. Eight weights of up to 1e9 need the 64-bit total.
            const int32_t integer =
                std::isfinite(scaled) ? static_cast<int32_t>(std::clamp(scaled, 1.0f, 1.0e9f)) : 1;
            candidate[static_cast<size_t>(count)] = out;
            weight[static_cast<size_t>(count)] = std::max(integer, 1);
            total += weight[static_cast<size_t>(count)];
            ++count;
        }
        // Nothing leads on from here; the path stays as long as it is, and the dead-end step
        // decides whether the car turns.
        if (count == 0) break;
        const int32_t chosen = ChooseCruiseLink(ki, weight, count, total);
        const int32_t next = candidate[static_cast<size_t>(chosen)];
        r->linkPath[static_cast<size_t>(r->linkPathCount)] = static_cast<int16_t>(next);
        r->linkLanes[static_cast<size_t>(r->linkPathCount)] = -1;
        ++r->linkPathCount;
        // The first open link ends the exception: from then on closed links are refused again.
        if (cost(next) >= 0.0f) closed = false;
        length += net.links()[static_cast<size_t>(next)].length;
    }

    // 7. A dead end: turn round, when the road runs back.
    if (length < kCruiseDeadEnd && r->linkPathCount < 2) {
        if (reverse < 0) {
            empty();
            return;
        }
        r->linkPath[0] = static_cast<int16_t>(reverse);
        r->linkLanes[0] = -1;
        r->linkPathCount = 1;
        goal.continuePastGoal = 1;
    }

    // The node path from the links.
    r->nodePathCount = 0;
    for (int32_t k = 0; k < r->linkPathCount; ++k) {
        const RoadLink& link = net.links()[static_cast<size_t>(r->linkPath[static_cast<size_t>(k)])];
        // The first link gives both its ends and the later ones only their far end, so three links
        // make four nodes.
        if (k == 0) r->nodePath[static_cast<size_t>(r->nodePathCount++)] = link.fromNode;
        r->nodePath[static_cast<size_t>(r->nodePathCount++)] = link.toNode;
    }
}

namespace {

constexpr float kHuntReach = 2000.0f;   // units of path measured to the hunted car
constexpr float kHuntCarried = 500.0f;  // units of the hunted car's path carried on
constexpr int32_t kHuntMostLinks = 253;

// The unit direction of travel of a link at a parameter of its segment.
bool TravelDirection(const RoadNet& net, int32_t l, float t, float out[3]) {
    const RoadLink& link = net.links()[static_cast<size_t>(l)];
    HermiteTangent(net.segments()[static_cast<size_t>(link.segment)].curve, std::clamp(t, 0.0f, 1.0f), out);
    if (link.reversed != 0) {
        out[0] = -out[0];
        out[1] = -out[1];
        out[2] = -out[2];
    }
    return Normalize(out);
}

// A car's travel link on its segment (by its heading), -1 without one.
int32_t EscortTravelLink(const RoadNet& net, const CarMotion& car, const RoadPosition& position) {
    if (position.segment < 0 || position.segment >= net.segmentCount()) return -1;
    const RoadSegment& s = net.segments()[static_cast<size_t>(position.segment)];
    float tangent[3], forward[3];
    HermiteTangent(s.curve, std::clamp(position.t, 0.0f, 1.0f), tangent);
    CruiseColumn(car.Rot, 2, forward);
    return Dot(tangent, forward) >= 0.0f ? KiFindLink(net, s.startNode, s.endNode)
                                         : KiFindLink(net, s.endNode, s.startNode);
}

// Where a link stands in a path of links; -1 when it does not.
int32_t EscortPlace(const std::array<int16_t, kCarPathEntries>& links, int32_t count, int32_t link) {
    // A missing travel link must not match anything, so the callers can pass it on untested.
    if (link < 0) return -1;
    for (int32_t i = 0; i < count; ++i)
        if (links[static_cast<size_t>(i)] == link) return i;
    return -1;
}

// The car's node path again from its links.
void EscortNodesFromLinks(const RoadNet& net, CarRoads& r) {
    r.nodePathCount = 0;
    for (int32_t i = 0; i < r.linkPathCount; ++i) {
        const RoadLink& link = net.links()[static_cast<size_t>(r.linkPath[static_cast<size_t>(i)])];
        if (i == 0) r.nodePath[static_cast<size_t>(r.nodePathCount++)] = static_cast<int16_t>(link.fromNode);
        r.nodePath[static_cast<size_t>(r.nodePathCount++)] = static_cast<int16_t>(link.toNode);
    }
}

// The car's path from place `to` on replaced by the escorted car's path
// from place `from` on (as far as the path holds).
void EscortTakePath(const RoadNet& net, CarRoads& r, int32_t to, const CarRoads& e, int32_t from) {
    int32_t n = to;
    // Stopping at kCarPathEntries - 1 links keeps the node path, which needs one entry more, at
    // kCarPathEntries at most.
    for (int32_t i = from; i < e.linkPathCount && n < kCarPathEntries - 1; ++i, ++n) {
        r.linkPath[static_cast<size_t>(n)] = e.linkPath[static_cast<size_t>(i)];
        r.linkLanes[static_cast<size_t>(n)] = -1;
    }
    r.linkPathCount = static_cast<int16_t>(n);
    EscortNodesFromLinks(net, r);
}

// A car's place along a path, metres: the links before its travel link and
// the part of that link behind it.
float EscortPosition(const RoadNet& net, const std::array<int16_t, kCarPathEntries>& links, int32_t place,
                     float t) {
    float units = 0.0f;
    for (int32_t i = 0; i < place; ++i)
        units += net.links()[static_cast<size_t>(links[static_cast<size_t>(i)])].length;
    const RoadLink& link = net.links()[static_cast<size_t>(links[static_cast<size_t>(place)])];
    const float done = std::clamp(t, 0.0f, 1.0f);
    units += link.length * (link.reversed != 0 ? 1.0f - done : done);
    return units * 0.1f;
}

}  // namespace

// Tries to reuse paths before asking for a route. The goal is first filled in for a new plan to
// the escorted car's position, and the two cases that find a usable path then set plan to -1.
void SetEscortGoal(RoadState& roads, CarParts<const CarCore, const CarMotion> car,
                   CarParts<const CarCore, const CarMotion> escorted, KiGoal& goal) {
    CarRoads* r = RoadsOf(roads, car);
    CarRoads* e = RoadsOf(roads, escorted);
    if (r == nullptr || e == nullptr) return;
    const RoadNet& net = roads.net;
    goal.goalSegment = e->roadPosition.segment;
    goal.goalParameter = e->roadPosition.t;
    goal.plan = 1;
    goal.continuePastGoal = 1;
    goal.slowAtGoal = 0;
    goal.directionMode = 0;
    const int32_t L = EscortTravelLink(net, car, r->roadPosition);
    const int32_t E = EscortTravelLink(net, escorted, e->roadPosition);

    // 1. Ahead of the escorted car on its path: its path from there on.
    const int32_t inEscorted = EscortPlace(e->linkPath, e->linkPathCount, L);
    // KiDistance is the wanted lead over the escorted car, negative for following behind. A car
    // that is to follow skips this case even when its link stands in the other path.
    if (r->ki.KiDistance >= 0.0f && inEscorted >= 0) {
        EscortTakePath(net, *r, 0, *e, inEscorted);
        goal.plan = -1;
        return;
    }

    // 2. On a path of its own: kept from its link on, joining the escorted
    // car's path where the escorted car drives.
    const int32_t inOwn = EscortPlace(r->linkPath, r->linkPathCount, L);
    if (inOwn >= 0) {
        if (inOwn > 0) {
            std::copy(r->linkPath.begin() + inOwn, r->linkPath.begin() + r->linkPathCount,
                      r->linkPath.begin());
            r->linkPathCount = static_cast<int16_t>(r->linkPathCount - inOwn);
            EscortNodesFromLinks(net, *r);
        }
        // Searched only after the cut, because the cut moves the places in the car's own path.
        const int32_t j = EscortPlace(r->linkPath, r->linkPathCount, E);
        const int32_t i = EscortPlace(e->linkPath, e->linkPathCount, E);
        if (j >= 0 && i >= 0) {
            // The shared link becomes the joint: the car's own links lead up to it, and the
            // escorted car's links follow from it on.
            EscortTakePath(net, *r, j, *e, i);
            goal.plan = -1;
            return;
        }
    }

    // 3. A new route to the escorted car.
    r->linkPathCount = 0;
    r->nodePathCount = 0;
}

// Sets a speed limit that draws the car to KiDistance metres ahead of the escorted car. Both cars
// must be measured along the same path, or their positions could not be compared.
void UpdateEscortPace(RoadState& roads, CarParts<const CarCore, const CarMotion> car,
                      CarParts<const CarCore, const CarMotion> escorted, const KiGoal& goal) {
    const CarMotion& escortedMotion = escorted;
    const CarMotion& motion = car;
    CarRoads* r = RoadsOf(roads, car);
    CarRoads* e = RoadsOf(roads, escorted);
    if (r == nullptr || e == nullptr) return;
    const RoadNet& net = roads.net;
    CarKi& ki = r->ki;
    const int32_t L = EscortTravelLink(net, car, r->roadPosition);
    const int32_t E = EscortTravelLink(net, escorted, e->roadPosition);

    // The path both travel links stand in: the car's own, else the escorted
    // car's.
    const std::array<int16_t, kCarPathEntries>* path = nullptr;
    int32_t pl = -1, pe = -1;
    pl = EscortPlace(r->linkPath, r->linkPathCount, L);
    pe = EscortPlace(r->linkPath, r->linkPathCount, E);
    if (pl >= 0 && pe >= 0) {
        path = &r->linkPath;
    } else {
        pl = EscortPlace(e->linkPath, e->linkPathCount, L);
        pe = EscortPlace(e->linkPath, e->linkPathCount, E);
        if (pl >= 0 && pe >= 0) path = &e->linkPath;
    }
    if (path == nullptr) {
        // Without a common path no pace can be set. A path that was to be kept is dropped so that
        // it gets planned again; with a new plan already asked for, it is left alone.
        if (goal.plan < 1) {
            r->linkPathCount = 0;
            r->nodePathCount = 0;
        }
        return;
    }
    const float p = EscortPosition(net, *path, pl, r->roadPosition.t);
    const float q = EscortPosition(net, *path, pe, e->roadPosition.t);
    float mine[3], theirs[3];
    // Only the speed along the road counts, so sideways sliding is ignored and driving against the
    // link gives a negative value.
    const float own = TravelDirection(net, L, r->roadPosition.t, mine) ? Dot(motion.Vel, mine) : 0.0f;
    const float se =
        TravelDirection(net, E, e->roadPosition.t, theirs) ? Dot(escortedMotion.Vel, theirs) : 0.0f;
    // Half a metre per second for each metre of error. With the escorted car at 80 m doing 15 m/s
    // and a wanted lead of 30 m, a car at 100 m is 10 m short and may go at 20 m/s; at 130 m it is
    // 20 m too far and gets 5 m/s.
    const float limit = std::min(se - (p - (ki.KiDistance + q)) * 0.5f, kKiNoLimit);
    // Up to 3 m/s over the limit are left to the limit itself; 10 m/s over gives a demand of 0.5
    // and 20 or more the full 1. The limit is still unclamped here, so a negative one brakes
    // harder.
    if (own - limit > 3.0f) ki.KiBrakeDemand = std::min(1.0f, (own - limit) * 0.05f);
    ki.KiSpeedLimit = std::max(limit, 0.0f);
}

// Aims the car at its current waypoint and keeps the path while the car's segment is on it.
// UpdateWaypointProgress must have set KiTargetIndex and KiRouteDone; it also empties the path,
// which brings about the new plan below.
void SetWaypointGoal(RoadState& roads, CarParts<const CarCore, const CarMotion, CarControl> car, KiGoal& goal,
                     float frameTime) {
    CarRoads* r = RoadsOf(roads, car);
    if (r == nullptr) return;
    CarKi& ki = r->ki;
    const RoadNet& net = roads.net;
    const std::vector<Waypoint>& points = roads.waypoints.points;

    // 1. No waypoint, or waiting at one: the car stops; the path (emptied
    // when the waypoint was reached) stays as it is.
    const bool valid = ki.KiTargetIndex >= 0 && static_cast<size_t>(ki.KiTargetIndex) < points.size() &&
                       points[static_cast<size_t>(ki.KiTargetIndex)].segment < net.segmentCount();
    if (!valid || ki.KiWaypointWait > 0.0f) {
        // The wait runs down only in this branch, so the call after it reaches zero goes on to the
        // next steps.
        ki.KiWaypointWait -= frameTime;
        StopKiCar(car, ki, 1.0f);
        return;
    }

    // 2.
    const Waypoint& point = points[static_cast<size_t>(ki.KiTargetIndex)];
    goal.goalSegment = point.segment;
    goal.goalParameter = point.t;
    // The two settings are opposites: at a stop the car slows down and ends there, at a waypoint
    // in passing it drives on beyond it.
    goal.slowAtGoal = ki.KiRouteDone;
    goal.continuePastGoal = ki.KiRouteDone != 0 ? 0 : 1;
    goal.speedAtGoal = 1.0f;
    goal.directionMode = 0;

    // 3. The path from the car's own segment on, or a new plan.
    int32_t k = -1;
    for (int32_t i = 0; i < r->linkPathCount; ++i) {
        const int32_t l = r->linkPath[static_cast<size_t>(i)];
        // Compares segments, not links, so the car keeps its place in the path whichever way it
        // faces.
        if (CruiseLink(net, l) && net.links()[static_cast<size_t>(l)].segment == goal.carSegment) {
            k = i;
            break;
        }
    }
    if (k > 0) {
        std::copy(r->linkPath.begin() + k, r->linkPath.begin() + r->linkPathCount, r->linkPath.begin());
        // The lanes move along with their links, so lanes already chosen stay with the right road.
        std::copy(r->linkLanes.begin() + k, r->linkLanes.begin() + r->linkPathCount, r->linkLanes.begin());
        r->linkPathCount = static_cast<int16_t>(r->linkPathCount - k);
        r->nodePathCount = 0;
        for (int32_t i = 0; i < r->linkPathCount; ++i) {
            const RoadLink& link = net.links()[static_cast<size_t>(r->linkPath[static_cast<size_t>(i)])];
            if (i == 0)
                r->nodePath[static_cast<size_t>(r->nodePathCount++)] = static_cast<int16_t>(link.fromNode);
            r->nodePath[static_cast<size_t>(r->nodePathCount++)] = static_cast<int16_t>(link.toNode);
        }
    } else if (k == 0) {
        ki.KiNoUTurn = 0;
    } else {
        goal.plan = 1;
        const auto& routes = roads.waypoints.routes;
        if (ki.KiRoute >= 0 && static_cast<size_t>(ki.KiRoute) < routes.size() && ki.KiRouteDone == 0) {
            const WaypointRoute& route = routes[static_cast<size_t>(ki.KiRoute)];
            const size_t next = static_cast<size_t>(ki.KiTargetIndex) + 1;
            // The flag alone does not rule out the last waypoint: with cruising after the route it
            // stays 0 there, and the next point could belong to another route.
            if (ki.KiWaypoint < route.pointCount - 1 && next < points.size() &&
                points[next].segment < net.segmentCount())
                goal.secondGoalSegment = points[next].segment;
        }
    }

    // 4. The waypoint as the planner's target.
    KiTarget& target = goal.kiTarget;
    target.kind = 6;
    target.position = {point.position[0], point.position[1], point.position[2]};
    std::copy(std::begin(point.orientation), std::end(point.orientation), target.rotation.m);
    // A box reaching 30 units, or 3 m, to each side of the waypoint and 30 units up from it.
    target.bounds = {{-30.0f, 0.0f, -30.0f}, {30.0f, 30.0f, 30.0f}};
    goal.targetWithoutMargin = 1;
    // Points at a member of the goal itself, so the goal must outlive its use, and a plain
    // member-wise copy would still point into the original.
    goal.target = &target;
}

// Returns true when the driver may steer the car and false when the controls were set here. The
// spin state goes from 0 over 1 to 2: the car must first be seen starting to slide and then moving
// backwards, so reversing on purpose from a standstill does not count as a spin.
bool UpdateSpinWait(RoadState& roads,
                    CarParts<const CarCore, const CarMotion, const CarAssets, CarControl, CarDrivetrain,
                             const CarContactState>
                        car,
                    float frameTime) {
    const CarMotion& motion = car;
    const CarAssets& assets = car;
    CarControl& control = car;
    CarDrivetrain& drivetrain = car;
    const CarContactState& contacts = car;
    CarRoads* r = RoadsOf(roads, car);
    if (r == nullptr) return true;
    CarKi& ki = r->ki;
    const float speed = std::sqrt(motion.Vel[0] * motion.Vel[0] + motion.Vel[1] * motion.Vel[1] +
                                  motion.Vel[2] * motion.Vel[2]);
    // The cosine between heading and velocity. It stays 1 for a slow car or a speed that is not
    // finite, which then counts as rolling forwards.
    float c = 1.0f;
    if (speed > 1.0f && std::isfinite(speed))
        c = (motion.Rot[2] * motion.Vel[0] + motion.Rot[5] * motion.Vel[1] + motion.Rot[8] * motion.Vel[2]) /
            speed;
    if (c > 0.8f || !(speed > 1.0f)) {
        ki.KiSpinState = 0;
    } else if (ki.KiSpinState == 0) {
        // The start of a slide lies between cosines 0.8 and 0.5, about 37 to 60 degrees off the
        // heading. It counts only with all wheels on the ground and no recent hard contact, so a
        // knock or a jump does not arm the state.
        if (c > 0.5f && contacts.HardContactTimer <= 0.5f && motion.WheelsOnGround >= assets.WheelCount)
            ki.KiSpinState = 1;
    } else if (ki.KiSpinState == 1 && c < 0.0f) {
        ki.KiSpinState = 2;
    }
    // Renewed on every call during the spin, so the countdown begins only when it is over. With
    // KiStopRate 2 the wait starts at 3, and the car is held for about 2 s until it drops below 1.
    if (ki.KiSpinState == 2) ki.KiStopWait = ki.KiStopRate + 1.0f;
    if (ki.KiStopWait <= 0.0f) return true;
    ki.KiStopWait -= frameTime;
    if (ki.KiStopWait < 1.0f) {
        const bool drive = ki.KiStopWait > 0.66f || contacts.HardContactTimer > 0.5f;
        if (ki.KiStopWait < 0.0f) ki.KiStopWait += 1.0f;
        if (drive) return true;
    }
    control.Throttle = 0.0f;
    control.Brake = 0.0f;
    control.Handbrake = 0.5f;
    drivetrain.Clutch = 0.0f;
    return false;
}

// Sets the goal speed from the gap to the hunted car along the path, and may reverse, stop or turn
// the car. The path must already run from the car's link to the hunted car's link, since the two
// parameters are applied to its first and last link.
void UpdateHuntPace(RoadState& roads, CarParts<const CarCore, const CarMotion> car,
                    CarParts<const CarCore, const CarMotion> hunted, KiGoal& goal) {
    const CarCore& huntedCore = hunted;
    const CarMotion& huntedMotion = hunted;
    const CarMotion& motion = car;
    CarRoads* r = RoadsOf(roads, car);
    // The slot is tested before it serves as an index into the road state's cars.
    if (r == nullptr || r->linkPathCount <= 0 || huntedCore.Slot < 0 || huntedCore.Slot >= kMaxCars) return;
    const RoadNet& net = roads.net;
    CarKi& ki = r->ki;
    const CarRoads& h = roads.cars[static_cast<size_t>(huntedCore.Slot)];
    const int32_t first = r->linkPath[0];
    const int32_t last = r->linkPath[static_cast<size_t>(r->linkPathCount - 1)];
    if (!CruiseLink(net, first) || !CruiseLink(net, last)) return;
    const float myT = std::clamp(r->roadPosition.t, 0.0f, 1.0f);
    const float itsT = std::clamp(h.roadPosition.t, 0.0f, 1.0f);

    // The path's direction at the hunted car, and its speed along it.
    float g[3];
    if (!TravelDirection(net, last, itsT, g)) return;
    // A hunted car coming back along the path counts as standing, not as a negative speed.
    const float s = std::max(Dot(huntedMotion.Vel, g), 0.0f);

    // 1. The distance along the path, metres.
    const RoadLink& firstLink = net.links()[static_cast<size_t>(first)];
    float d = 0.0f;
    if (r->linkPathCount == 1) {
        const HermiteSegment& curve = net.segments()[static_cast<size_t>(firstLink.segment)].curve;
        float a[3], b[3];
        HermiteTangent(curve, myT, a);
        HermiteTangent(curve, itsT, b);
        // The tangent's length is the distance per unit of parameter, here the mean of both
        // places. With lengths of 800 and 1000 and parameters 0.2 and 0.7 the distance is 450
        // units; it is negative when the hunted car is behind.
        d = (std::sqrt(Dot(a, a)) + std::sqrt(Dot(b, b))) * 0.5f * (itsT - myT);
        if (firstLink.reversed != 0) d = -d;
    } else {
        d = firstLink.length * (firstLink.reversed != 0 ? myT : 1.0f - myT);
        // Adds whole links in between and only the driven part of the last. Half of a 600 link, a
        // 400 link and a fifth of a 500 link give 800 units. Beyond the reach it stops adding, and
        // the sum is then only a lower bound.
        for (int32_t k = 1; k < r->linkPathCount && d <= kHuntReach; ++k) {
            const RoadLink& link = net.links()[static_cast<size_t>(r->linkPath[static_cast<size_t>(k)])];
            d += k + 1 < r->linkPathCount ? link.length
                                          : link.length * (link.reversed != 0 ? 1.0f - itsT : itsT);
        }
    }
    d *= 0.1f;
    float here[3], forward[3];
    CruiseColumn(motion.Rot, 2, forward);
    const bool against = TravelDirection(net, first, myT, here) && Dot(forward, here) < 0.0f;
    // From here on distance and speed are measured in the direction the car faces, so facing
    // against the path makes a car further along it lie behind, at a negative distance.
    const float sigma = against ? -1.0f : 1.0f;
    if (against) d = -d;

    // 2. and 3.
    float e = d - ki.KiDistance;
    // Within 2 m of the wanted distance there is no correction, and outside it the 2 m are taken
    // off, so the speed does not jump at the edge. At 40 m with 10 m wanted, 30 becomes 28, and
    // behind a car doing 20 m/s the speed is 14 + 20 = 34 m/s.
    e = std::fabs(e) <= 2.0f ? 0.0f : e - 2.0f * (e < 0.0f ? -1.0f : 1.0f);
    e = std::clamp(e, -20.0f, 500.0f);
    float v = e * 0.5f + sigma * s;
    if (std::fabs(v) < 1.0f) v = 0.0f;
    goal.speedAtGoal = std::max(v, 0.0f);
    // Back from metres to game units.
    goal.distanceAtGoal = ki.KiDistance * 10.0f;
    bool stops = v == 0.0f;

    // 4.
    if (!stops && ki.KiDistance != 0.0f && v * sigma < 0.0f) {
        stops = true;
    } else if (!stops && against && v < 0.0f && d > -15.0f) {
        // Less than 15 m behind, backing up is used instead of turning. With a standing car 10 m
        // behind and 5 m wanted, the error is -15, then -13, and the car reverses at 6.5 m/s.
        ki.KiReverse = 1;
        goal.speedAtGoal = -v;
    }
    if (stops) {
        ki.KiSpeedLimit = 0.0f;
        ki.KiBrakeDemand = 1.0f;
    }

    // 5.
    goal.continuePastGoal = 1;

    // 6. Stopped facing the wrong way: turn round over the first link.
    if (stops && against) {
        const int32_t back = KiFindLink(net, firstLink.toNode, firstLink.fromNode);
        // The opposite link runs the way the car already faces. Without one the path stays as it
        // was; either way the return keeps the hunted car's links from being added to it.
        if (back >= 0) {
            r->linkPath[0] = static_cast<int16_t>(back);
            r->linkLanes[0] = -1;
            r->linkPathCount = 1;
            r->nodePath[0] = firstLink.toNode;
            r->nodePath[1] = firstLink.fromNode;
            r->nodePathCount = 2;
        }
        return;
    }

    // 7. Carry the hunted car's path on.
    if (d > 0.0f && d < kHuntReach && h.linkPathCount > 1 && h.linkPath[0] == last) {
        float added = 0.0f;
        // Starts at 1 because link 0 is the one this path already ends on. The length is tested
        // before adding, so links of 200, 250 and 300 units are all taken and a fourth is not.
        for (int32_t k = 1; k < h.linkPathCount && added < kHuntCarried && r->linkPathCount < kHuntMostLinks;
             ++k) {
            const int32_t l = h.linkPath[static_cast<size_t>(k)];
            // A bad index ends the extension, since links after a gap would not join up.
            if (!CruiseLink(net, l)) break;
            r->linkPath[static_cast<size_t>(r->linkPathCount)] = static_cast<int16_t>(l);
            r->linkLanes[static_cast<size_t>(r->linkPathCount)] = -1;
            ++r->linkPathCount;
            if (r->nodePathCount < kHuntMostLinks)
                r->nodePath[static_cast<size_t>(r->nodePathCount++)] =
                    net.links()[static_cast<size_t>(l)].toNode;
            added += net.links()[static_cast<size_t>(l)].length;
        }
    }
}

}  // namespace bm
