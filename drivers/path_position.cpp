/*
 * Reads a finished route plan without changing it: a world point becomes a place on the road, a
 * road place becomes a path node, and the nodes ahead become a braking demand. The point search
 * walks the slices between neighbouring nodes; the road distance interpolated there leads to the
 * piece, and the piece to the segment and its own parameter. The speed advice walks the same nodes
 * using their radii, limits and path lengths, so those have to be computed before it is asked.
 */
#include "drivers/path_position.h"

#include <algorithm>
#include <cmath>

#include "drivers/path_math.h"
#include "drivers/path_obstacles.h"
#include "roads/road_net.h"

namespace bm {
namespace {

using namespace pathmath;

// The parameter on a piece's curve at a road distance.
float PieceParameter(const PathPiece& piece, float distance) {
    // A piece without length has no distance to divide by, so its start stands for the whole
    // piece.
    if (!(piece.length != 0.0f)) return piece.start;
    return piece.start + (distance - piece.startDistance) / piece.length * (piece.end - piece.start);
}

}  // namespace

bool LocateOnPath(const RoutePlan& plan, PathPosition& position) {
    if (plan.finalCount < 3 || plan.net == nullptr) return false;
    const PathNode* nodes = plan.finalPath.data();
    for (int32_t i = 0; i + 1 < plan.finalCount; ++i) {
        const PathSlice slice = MakePathSlice(nodes[i], nodes[i + 1]);
        float rel[3];
        Sub3(position.position, slice.roadPointA, rel);
        // sa and sb are the point's sideways offsets on the two cross-sections. The points at
        // those offsets are joined, and u is measured along that line, which allows for a bend
        // making the slice longer on one side than on the other.
        const float sa = Dot3(rel, slice.lateralA);
        Sub3(position.position, slice.roadPointB, rel);
        const float sb = Dot3(rel, slice.lateralB);
        float qa[3], span[3], fromA[3];
        for (int k = 0; k < 3; ++k) {
            qa[k] = slice.roadPointA[k] + slice.lateralA[k] * sa;
            span[k] = slice.roadPointB[k] + slice.lateralB[k] * sb - qa[k];
        }
        const float spanSquared = Dot3(span, span);
        if (!(spanSquared > 0.0f) || !std::isfinite(spanSquared))
            continue;  // a degenerate slice holds nothing
        Sub3(position.position, qa, fromA);
        const float u = Dot3(fromA, span) / spanSquared;
        // Earlier slices have been passed already, so a point before this one ends the search.
        if (u < 0.0f) return false;
        if (!(u <= 1.0f)) continue;

        position.lateralOffset = (1.0f - u) * sa + u * sb;
        const float a[6] = {slice.lateralA[0], slice.lateralA[1], slice.lateralA[2],
                            slice.upA[0],      slice.upA[1],      slice.upA[2]};
        const float b[6] = {slice.lateralB[0], slice.lateralB[1], slice.lateralB[2],
                            slice.upB[0],      slice.upB[1],      slice.upB[2]};
        InterpolateFrame(a, b, u, position.frame);
        const float d = (1.0f - u) * nodes[i].roadDistance + u * nodes[i + 1].roadDistance;
        position.roadDistance = d;
        int32_t p = plan.pieceCount - 1;
        for (int32_t k = 0; k < plan.pieceCount; ++k) {
            const PathPiece& piece = plan.pieces[static_cast<size_t>(k)];
            // Takes the first piece whose end reaches d, so a distance on a joint belongs to the
            // earlier piece; one past the last end keeps the last piece.
            if (piece.startDistance + piece.length >= d) {
                p = k;
                break;
            }
        }
        if (p < 0) return false;
        const PathPiece& piece = plan.pieces[static_cast<size_t>(p)];
        float tp = PieceParameter(piece, d);
        const RoadNet& net = *plan.net;
        if (piece.kind == kPieceSegment) {
            if (piece.index < 0 || piece.index >= plan.linkCount) return false;
            const int32_t link = plan.links[static_cast<size_t>(piece.index)];
            if (link < 0 || link >= net.linkCount()) return false;
            position.segment = net.links()[static_cast<size_t>(link)].segment;
            // The piece runs in travel direction, the result in the segment's own: 0.3 on a
            // reversed link is 0.7 on the segment.
            position.parameter = piece.reversed != 0 ? 1.0f - tp : tp;
            return true;
        }
        if (piece.index < 0 || piece.index >= net.junctionCurveCount()) return false;
        const JunctionCurve& curve = net.junctionCurves()[static_cast<size_t>(piece.index)];
        const RoadSegment& segA = net.segments()[static_cast<size_t>(curve.segmentA)];
        const RoadSegment& segB = net.segments()[static_cast<size_t>(curve.segmentB)];
        const float lenA = segA.length, lenB = segB.length;
        const float ta = curve.sideA == 0 ? 1.0f - curve.parameterA : curve.parameterA;
        const float tb = curve.sideB != 0 ? 1.0f - curve.parameterB : curve.parameterB;
        if (piece.reversed != 0) tp = 1.0f - tp;
        // v is the signed distance from the joint of the two segments, negative on A and positive
        // on B. With ta 0.9, lenA 100, tb 0.1 and lenB 200 it runs from -10 to 20; halfway along
        // the curve it is 5, which is parameter 0.025 of B when sideB is 0.
        const float v = (1.0f - tp) * (ta - 1.0f) * lenA + tp * tb * lenB;
        if (v >= 0.0f) {
            float t = lenB > 0.0f ? v / lenB : 0.0f;
            if (curve.sideB != 0) t = 1.0f - t;
            position.segment = curve.segmentB;
            position.parameter = t;
        } else {
            float t = lenA > 0.0f ? v / lenA + 1.0f : 1.0f;
            if (curve.sideA == 0) t = 1.0f - t;
            position.segment = curve.segmentA;
            position.parameter = t;
        }
        return true;
    }
    return false;
}

int32_t FindPathNode(const RoutePlan& plan, int32_t segment, float t) {
    if (plan.net == nullptr) return -1;
    const RoadNet& net = *plan.net;
    int32_t found = -1;
    for (int32_t p = 0; p < plan.piecesSampled && p < plan.pieceCount; ++p) {
        const PathPiece& piece = plan.pieces[static_cast<size_t>(p)];
        if (piece.kind != kPieceSegment || piece.index < 0 || piece.index >= plan.linkCount) continue;
        const int32_t link = plan.links[static_cast<size_t>(piece.index)];
        if (link < 0 || link >= net.linkCount()) continue;
        const RoadLink& l = net.links()[static_cast<size_t>(link)];
        if (l.segment != segment) continue;
        found = p;
        // The node parameters compared below run in travel direction, so t is turned to match;
        // this happens once, as the loop ends here.
        if (l.reversed != 0) t = 1.0f - t;
        break;
    }
    if (found < 0) return -1;
    int32_t last = -1;
    for (int32_t i = 0; i < plan.finalCount; ++i) {
        const PathNode& node = plan.finalPath[static_cast<size_t>(i)];
        if (node.piece != found) continue;
        if (node.pieceParameter > t) return i;
        last = i;
    }
    return last;
}

// Simulates braking from node to node, with vp the speed left and w the vertical speed, and
// compares vp with what each node allows. Path lengths are scaled by 0.1 to metres to match the
// speeds. The walk ends where vp reaches 0.
float AdviseSpeed(const RoutePlan& plan, SpeedAdvice& advice, float gravity) {
    if (plan.finalCount < 3) {
        advice.targetSpeed = 0.0f;
        advice.brakeDemand = 1.0f;
        advice.freeRoad = 0;
        return 0.0f;
    }
    const float g = gravity;
    const float grip =
        advice.gripFactor > 0.0f && std::isfinite(advice.gripFactor) ? advice.gripFactor : 1.0f;
    const float speed = advice.speed;
    float vp = speed;
    float w = advice.verticalSpeed;
    const float a = grip * g;
    float lookedAhead = 0.0f;
    const float k = advice.halfSlope != 0 ? 0.5f : 1.0f;
    advice.targetSpeed = 1000.0f;
    advice.brakeDemand = 0.0f;
    advice.freeRoad = 1;
    bool crestSeen = false;
    const PathNode* nodes = plan.finalPath.data();
    for (int32_t i = 0; i < plan.finalCount && vp > 0.0f; ++i) {
        const PathNode& node = nodes[i];
        const float ds = i > 0 ? (node.pathLength - nodes[i - 1].pathLength) * 0.1f : 0.0f;
        if (ds > 0.0f) lookedAhead += ds;
        float ac = a, al = a;
        if (i > 0 && vp > 1.0f && ds > 0.0f) {
            const float s = node.forwardAxis[1] * k;
            const float dt = std::sqrt(std::max(0.0f, 1.0f - s * s)) * ds / vp;
            if (dt > 0.0f) {
                w -= g * dt;
                // q is the vertical acceleration needed to follow the road after free fall. On a
                // level road with w 0 it equals g and the grip is unchanged; at 0 or below the
                // road drops away faster than the car falls, and hardly any grip is left.
                const float q = (s * vp - w) / dt;
                if (q <= 0.0f) {
                    if (a > 0.1f) ac = 0.1f;
                    if (ac < a) al = ac;
                } else {
                    w += q * dt;
                    const float r = std::clamp(q / g, 0.2f, 2.0f);
                    if (crestSeen || r > 1.0f) {
                        ac = r * a;
                        if (ac < a) al = ac;
                    }
                }
            }
        }
        if (lookedAhead > 5.0f) crestSeen = true;
        float vc = 1000.0f;
        float lateral = 0.0f;
        if (node.radius != 0.0f) {
            const float radius = std::fabs(node.radius);
            vc = std::sqrt(radius * ac);
            lateral = vp * vp / radius;
            if (radius < 40.0f) advice.freeRoad = 0;
        }
        vc = std::min(vc, node.speedLimit);
        if (node.stop != 0) vc = 0.0f;
        if (lookedAhead < 10.0f) advice.targetSpeed = std::min(advice.targetSpeed, vc);
        // Grip used for cornering is missing for braking, but a quarter of al is kept so that vp
        // still falls in a tight bend.
        float b = al - lateral;
        if (al > 0.0f) {
            const float ratio = b / al;
            if (ratio < 0.66f) advice.freeRoad = 0;
            if (ratio < 0.25f) b = 0.25f * al;
        }
        if (i > 0 && ds > 0.0f) vp = std::sqrt(std::max(0.0f, vp * vp - 2.0f * b * ds));
        if (vc < speed) {
            // The share of the achievable slowdown this node needs: at 30 m/s, with 24 allowed
            // here and 20 reachable, 6 / 10 = 0.6, which clears freeRoad and gives a demand of
            // 0.36.
            float e = (speed - vc) / std::max(0.01f, speed - vp);
            if (e > 1.0f) e = 1.0f;
            if (e > 0.5f) advice.freeRoad = 0;
            e = e * e;
            if (e > advice.brakeDemand) {
                advice.brakeDemand = e;
                advice.targetSpeed = std::min(advice.targetSpeed, vc);
            }
        }
    }
    return lookedAhead * 10.0f;
}

}  // namespace bm
