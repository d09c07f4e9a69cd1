/*
 * Plans a driving line from the car along a chain of road links. The links become a row of curve
 * pieces, which are sampled coarsely into level 3 from just behind the car. A level is relaxed
 * sideways inside its corridor, like a stretched string, and then resampled into the next finer
 * one, down to level 0. The final path takes the finest nodes first, goes on with coarser ones
 * where those end, and then gets its curvature and lengths. The steps share one RoutePlan and rely
 * on the counts, starts and ends that earlier steps left in it.
 */
#include "drivers/route_planner.h"

#include <algorithm>
#include <cmath>

#include "drivers/path_math.h"
#include "drivers/path_obstacles.h"
#include "physics/entity_grid.h"
#include "physics/moving_object.h"
#include "platform/vec3.h"
#include "roads/road_net.h"
#include "roads/road_position.h"

namespace bm {
namespace {

using namespace pathmath;

constexpr float kMinLookahead = 1500.0f;
// Widest spacing of the samples on a segment piece, unless the cap of 62 samples stretches it.
constexpr float kSampleSpacing = 360.0f;
// The node spacing the refinement aims at for level 0.
constexpr float kFinestSpacing = 32.0f;
// At least this many passes run even if the line looks still, because momentum from earlier passes
// can move it again.
constexpr int32_t kMinPasses = 7;
constexpr int32_t kMaxPasses = 500;

float Lookahead(const RoutePlan& plan) {
    return std::max(plan.lookahead, kMinLookahead);
}

PathNode* Level(RoutePlan& plan, int32_t level) {
    return plan.levels[static_cast<size_t>(level)].data();
}

const RoadLink* LinkAt(const RoadNet& net, int32_t link) {
    if (link < 0 || link >= net.linkCount()) return nullptr;
    return &net.links()[static_cast<size_t>(link)];
}

// Link i of the plan (the plan takes only links of the network).
const RoadLink& PlanLink(const RoutePlan& plan, int32_t i) {
    return plan.net->links()[static_cast<size_t>(plan.links[static_cast<size_t>(i)])];
}

// The segment of a segment piece (-1 when the piece's link is not valid).
int32_t PieceSegment(const RoutePlan& plan, const PathPiece& piece) {
    if (piece.index < 0 || piece.index >= plan.linkCount) return -1;
    const RoadLink* link = LinkAt(*plan.net, plan.links[static_cast<size_t>(piece.index)]);
    return link != nullptr ? link->segment : -1;
}

// Point, unit tangent and axes of a node on a piece at a parameter.
void PlaceNodeOnPiece(const PathPiece& piece, float t, PathNode& node) {
    HermitePoint(piece.curve, t, node.roadPoint);
    HermiteTangent(piece.curve, t, node.forwardAxis);
    if (!Normalise3(node.forwardAxis)) {
        node.forwardAxis[0] = 0.0f;
        node.forwardAxis[1] = 0.0f;
        node.forwardAxis[2] = 1.0f;
    }
    const float* f = node.forwardAxis;
    // World up crossed with forward, so the lateral axis stays horizontal on a slope while the up
    // axis below tilts with the road.
    node.lateralAxis[0] = f[2];
    node.lateralAxis[1] = 0.0f;
    node.lateralAxis[2] = -f[0];
    if (!Normalise3(node.lateralAxis)) {
        node.lateralAxis[0] = 1.0f;
        node.lateralAxis[2] = 0.0f;
    }
    Cross3(node.forwardAxis, node.lateralAxis, node.upAxis);
    if (!Normalise3(node.upAxis)) {
        node.upAxis[0] = 0.0f;
        node.upAxis[1] = 1.0f;
        node.upAxis[2] = 0.0f;
    }
}

// Has to follow a change of roadPoint, lateralAxis or lateralOffset, since relaxing and measuring
// read pathPoint and not the offset.
void SetPathPoint(PathNode& node) {
    for (int k = 0; k < 3; ++k)
        node.pathPoint[k] = node.roadPoint[k] + node.lateralAxis[k] * node.lateralOffset;
}

// The road corridor of one node, narrowed by the margin; bounds = road
// bounds, band cleared.
void NodeCorridor(const RoutePlan& plan, PathNode& node) {
    float lower = 0.0f, upper = 0.0f;
    if (node.piece >= 0 && node.piece < plan.pieceCount) {
        const PathPiece& piece = plan.pieces[static_cast<size_t>(node.piece)];
        if (piece.kind == kPieceJunction) {
            lower = piece.corridor[0];
            upper = piece.corridor[1];
        } else {
            float profile[4];
            RoadProfileAt(*plan.net, PieceSegment(plan, piece), node.pieceParameter, piece.reversed != 0,
                          profile);
            lower = profile[0];
            upper = profile[3];
        }
    }
    lower += plan.margin;
    upper -= plan.margin;
    // A road narrower than two margins collapses to its middle: -50 to 50 with a margin of 60
    // gives 10 and -10, so both become 0. lower <= upper has to hold because std::clamp is later
    // called with these bounds.
    if (lower > upper) lower = upper = 0.5f * (lower + upper);
    node.roadBounds[0] = lower;
    node.roadBounds[1] = upper;
    node.bounds[0] = lower;
    node.bounds[1] = upper;
    node.band[0] = 0.0f;
    node.band[1] = 0.0f;
}

// Where a junction curve meets the segment pieces beside it.
float ArrivalParameter(const JunctionCurve& curve, bool reversed) {
    // Where the curve ends on the link it enters, as a parameter in travel direction; a reversed
    // curve ends on segment A. A value of 0.1 with side 0 stays 0.1, and 0.9 with side 1 gives 0.1
    // too.
    const float value = reversed ? curve.parameterA : curve.parameterB;
    const bool side = (reversed ? curve.sideA : curve.sideB) != 0;
    return side ? 1.0f - value : value;
}
float DepartureParameter(const JunctionCurve& curve, bool reversed) {
    // The mirror case, where the curve leaves the link before it: here side 0 is the one that
    // flips, so 0.1 gives 0.9.
    const float value = reversed ? curve.parameterB : curve.parameterA;
    const bool side = (reversed ? curve.sideB : curve.sideA) != 0;
    return side ? value : 1.0f - value;
}

// The junction curve of the node between two links joining their segments:
// its index (-1 none) and whether it is used reversed.
int32_t FindJunction(const RoadNet& net, const RoadLink& previous, const RoadLink& link, bool& reversed) {
    // A curve serves both directions of travel, so the two segments are tried in either order.
    // reversed is written only on a match.
    const int32_t nodeIndex = link.fromNode;
    if (nodeIndex < 0 || nodeIndex >= net.nodeCount()) return -1;
    const RoadNode& node = net.nodes()[static_cast<size_t>(nodeIndex)];
    for (int32_t k = 0; k < node.junctionCount; ++k) {
        const int32_t j = node.firstJunction + k;
        if (j < 0 || j >= net.junctionCurveCount()) break;
        const JunctionCurve& curve = net.junctionCurves()[static_cast<size_t>(j)];
        if (curve.segmentA == previous.segment && curve.segmentB == link.segment) {
            reversed = false;
            return j;
        }
        if (curve.segmentA == link.segment && curve.segmentB == previous.segment) {
            reversed = true;
            return j;
        }
    }
    return -1;
}

// Refuses when the plan or its storage is full. BuildPieces then stops, so the pieces kept form an
// unbroken stretch from the first.
bool AppendPiece(RoutePlan& plan, const PathPiece& piece) {
    if (plan.pieceCount >= kPlanPieceCapacity || plan.pieceCount >= static_cast<int32_t>(plan.pieces.size()))
        return false;
    plan.pieces[static_cast<size_t>(plan.pieceCount++)] = piece;
    return true;
}

// Lays out, link by link, the curve leading in, if there is one, and then the segment trimmed to
// where the curves arrive and leave. startDistance is the running sum of the piece lengths, so
// distances can be compared along the whole route.
void BuildPieces(RoutePlan& plan) {
    const RoadNet& net = *plan.net;
    const RouteRequest& request = plan.request;
    // Junction curve entering each link and its direction.
    int32_t entering[kPlanLinkCapacity];
    bool enteringReversed[kPlanLinkCapacity];
    for (int32_t i = 0; i < plan.linkCount; ++i) {
        entering[i] = -1;
        enteringReversed[i] = false;
        if (i == 0) {
            // The first link has no predecessor to search with. The curve carried over from the
            // previous plan is used again if it led into this same link, so a car still on it
            // keeps that curve in its path.
            if (plan.carriedJunction >= 0 && plan.carriedJunction < net.junctionCurveCount() &&
                plan.carriedLink == plan.links[0]) {
                entering[0] = plan.carriedJunction;
                enteringReversed[0] = plan.carriedReversed != 0;
            }
            continue;
        }
        entering[i] = FindJunction(net, PlanLink(plan, i - 1), PlanLink(plan, i), enteringReversed[i]);
    }

    float distance = 0.0f;
    for (int32_t i = 0; i < plan.linkCount; ++i) {
        const RoadLink& link = PlanLink(plan, i);
        const RoadSegment& segment = net.segments()[static_cast<size_t>(link.segment)];
        const bool linkReversed = link.reversed != 0;
        float offset = request.useFixedOffset != 0 ? request.fixedOffset : 0.0f;
        // A valid lane wins over the fixed offset; a value outside the lane range leaves that
        // offset in place. Lane offsets belong to the segment's own direction and change sign on a
        // reversed link.
        if (request.lanes != nullptr) {
            const int8_t lane = request.lanes[i];
            if (lane >= 0 && lane < kRoadLanesPerSegment) {
                offset = segment.lanes[lane].offset;
                if (linkReversed) offset = -offset;
            }
        }
        if (entering[i] >= 0) {
            const JunctionCurve& curve = net.junctionCurves()[static_cast<size_t>(entering[i])];
            PathPiece piece;
            piece.curve = curve.curve;
            piece.reversed = enteringReversed[i] ? 1 : 0;
            if (piece.reversed != 0) ReverseHermite(piece.curve);
            piece.length = curve.length;
            piece.start = 0.0f;
            piece.end = 1.0f;
            piece.index = static_cast<int16_t>(entering[i]);
            piece.kind = kPieceJunction;
            // One corridor has to hold for the whole curve, so the largest lower and the smallest
            // upper bound of the samples are taken.
            float lower = curve.corridor[0][0], upper = curve.corridor[0][1];
            for (const auto& sample : curve.corridor) {
                lower = std::max(lower, sample[0]);
                upper = std::min(upper, sample[1]);
            }
            // Reversing swaps the sides: -30 to 50 becomes -50 to 30.
            piece.corridor[0] = piece.reversed != 0 ? -upper : lower;
            piece.corridor[1] = piece.reversed != 0 ? -lower : upper;
            piece.lateralOffset = offset;
            piece.startDistance = distance;
            if (!AppendPiece(plan, piece)) return;
            distance += piece.length;
        }
        PathPiece piece;
        piece.curve = segment.curve;
        piece.reversed = linkReversed ? 1 : 0;
        if (linkReversed) ReverseHermite(piece.curve);
        piece.start = 0.0f;
        piece.end = 1.0f;
        if (entering[i] >= 0) {
            piece.start =
                ArrivalParameter(net.junctionCurves()[static_cast<size_t>(entering[i])], enteringReversed[i]);
            piece.afterJunction = 1;
        }
        if (i + 1 < plan.linkCount && entering[i + 1] >= 0) {
            piece.end = DepartureParameter(net.junctionCurves()[static_cast<size_t>(entering[i + 1])],
                                           enteringReversed[i + 1]);
        }
        piece.length = (piece.end - piece.start) * segment.length;
        // Here index is the position in plan.links, while a junction piece holds the network's
        // curve index, so readers have to look at kind first.
        piece.index = static_cast<int16_t>(i);
        piece.kind = kPieceSegment;
        piece.lateralOffset = offset;
        piece.startDistance = distance;
        if (!AppendPiece(plan, piece)) return;
        distance += piece.length;
    }
}

// The sampling of the pieces into level 3, with the search for the car and
// the collection of obstacles between consecutive nodes.
class CoarseSampler {
public:
    CoarseSampler(RoutePlan& plan, const EntityGrid* grid) : plan_(plan), grid_(grid) {}

    // Samples piece by piece until the level is full or the nodes cover the lookahead, measured
    // from the first node kept and not from the start of the first link.
    void Run() {
        const float limit = Lookahead(plan_);
        for (int32_t p = 0; p < plan_.pieceCount; ++p) {
            plan_.piecesSampled = p + 1;
            const PathPiece& piece = plan_.pieces[static_cast<size_t>(p)];
            const bool last = p == plan_.pieceCount - 1;
            float params[64];
            int32_t n = 0;
            if (piece.kind == kPieceSegment) {
                // Curves that overlap on a short segment can make its length negative; it then
                // gets no evenly spaced samples.
                const float length = std::max(piece.length, 0.0f);
                int32_t samples = static_cast<int32_t>(std::ceil(length / kSampleSpacing));
                samples = std::clamp(samples, 0, 62);
                // The start is included and the end is not: 1000 units give 3 samples, at 0, 1/3
                // and 2/3 of the piece.
                for (int32_t j = 0; j < samples; ++j)
                    params[n++] = piece.start + (piece.end - piece.start) * static_cast<float>(j) /
                                                    static_cast<float>(samples);
            } else {
                // Before the car is found a curve gives its start, which may turn out to lie
                // behind the car; afterwards it gives its middle, as the start is skipped below.
                params[n++] = 0.0f;
                if (found_) params[n++] = 0.5f;
            }
            if (last) params[n++] = piece.end;
            // The first sample coincides with the end of the previous piece;
            // a junction curve's start is only kept while it may be the
            // sample behind the car.
            const bool skipFirst = (piece.kind == kPieceSegment && piece.afterJunction != 0) ||
                                   (piece.kind == kPieceJunction && p > 0 && found_);
            for (int32_t j = skipFirst ? 1 : 0; j < n; ++j) {
                Sample(p, piece, params[j]);
                if (Full() || covered_ >= limit) return;
            }
        }
    }

private:
    bool Full() const { return plan_.levelCounts[3] >= kPlanLevelCapacity; }

    void Sample(int32_t pieceIndex, const PathPiece& piece, float t) {
        PathNode node;
        node.piece = pieceIndex;
        node.pieceParameter = t;
        PlaceNodeOnPiece(piece, t, node);
        node.sampleNumber = sampleNumber_;
        sampleNumber_ += 1.0f;
        const float span = piece.end - piece.start;
        node.roadDistance =
            piece.startDistance + (span != 0.0f ? piece.length * (t - piece.start) / span : 0.0f);
        node.lateralOffset = piece.lateralOffset;
        SetPathPoint(node);
        node.onJunction = piece.kind == kPieceJunction ? 1 : 0;
        if (!found_) {
            float* direction = plan_.request.direction;
            // Turns the plan's own copy of the car's direction to agree with the road; StartOffset
            // uses that copy later.
            if (Dot3(direction, node.forwardAxis) < 0.0f) {
                for (int k = 0; k < 3; ++k)
                    direction[k] = -direction[k];
            }
            float toCar[3];
            Sub3(plan_.request.position, node.roadPoint, toCar);
            if (Dot3(node.forwardAxis, toCar) > 0.0f) {
                // Still ahead of this sample: it may be the one behind the car.
                previous_ = node;
                havePrevious_ = true;
                return;
            }
            // This is the first sample the car has not passed. The remembered one goes in before
            // it, so the level begins just behind the car. If the car has passed every sample,
            // nothing is emitted and no path results.
            found_ = true;
            if (havePrevious_) Emit(previous_);
            if (Full()) return;
        }
        Emit(node);
    }

    void Emit(const PathNode& source) {
        PathNode* level = Level(plan_, 3);
        int32_t& count = plan_.levelCounts[3];
        PathNode& node = level[count];
        node = source;
        node.momentum = 0.0f;
        node.step = 0.0f;
        node.stop = 0;
        if (count > 0) {
            PathNode& previous = level[count - 1];
            // Collect reads this step to place the obstacles, so it has to be set first.
            previous.step = node.roadDistance - previous.roadDistance;
            covered_ += Distance(node.roadPoint, previous.roadPoint);
            if (plan_.obstacleCount < kPlanObstacleCapacity) Collect(count - 1, previous, node);
        }
        ++count;
    }

    // Records the target and the grid's objects between nodes a and b. The target is located by
    // its own position, goes first and is exempt from the dropping below.
    void Collect(int32_t nodeIndex, const PathNode& a, const PathNode& b) {
        const PathSlice slice = MakePathSlice(a, b);
        const RouteRequest& request = plan_.request;
        const int32_t first = plan_.obstacleCount;
        int32_t count = first;
        if (request.target != nullptr) {
            const Vec3 p = request.target->Position();
            const float point[3] = {p.x, p.y, p.z};
            SlicePoint at;
            if (SliceCoordinates(point, slice, at) && std::fabs(at.lateral) < kSliceSearchRange) {
                PathObstacle& record = plan_.obstacles[static_cast<size_t>(count++)];
                record = PathObstacle{};
                record.object = request.target;
                record.fraction = at.fraction;
                record.lateral = at.lateral;
                record.height = at.height;
                record.kind = request.target->Kind();
                record.noMargin = request.targetWithoutMargin;
            }
        }
        const int32_t firstCollected = count;
        if (grid_ != nullptr && count < kPlanObstacleCapacity) {
            count += CollectSliceObjects(slice, kPlanObstacleCapacity - count, plan_.ownObject, *grid_,
                                         &plan_.obstacles[static_cast<size_t>(count)]);
        }
        for (int32_t r = first; r < count; ++r) {
            PathObstacle& record = plan_.obstacles[static_cast<size_t>(r)];
            bool dropped = false;
            if (r >= firstCollected) {
                record.noMargin = 0;
                // The target is dropped here because it is handled above. Dropped objects keep
                // their slot and their key, so the record numbers in the keys stay valid.
                dropped = std::fabs(record.height) > 30.0f ||
                          (record.object != nullptr &&
                           (record.object == plan_.trailerObject || record.object == plan_.excludedObject ||
                            record.object == request.target)) ||
                          (request.ignoreTriggerObstacles != 0 && record.kind == kMovingTriggerObstacle);
            }
            // With a at 720, a step of 360 and a fraction of 0.25 the obstacle lies at 810.
            record.distance = dropped ? kObstacleDropped : a.roadDistance + a.step * record.fraction;
            record.node = dropped ? -1 : nodeIndex;
            const float axesA[6] = {a.lateralAxis[0], a.lateralAxis[1], a.lateralAxis[2],
                                    a.upAxis[0],      a.upAxis[1],      a.upAxis[2]};
            const float axesB[6] = {b.lateralAxis[0], b.lateralAxis[1], b.lateralAxis[2],
                                    b.upAxis[0],      b.upAxis[1],      b.upAxis[2]};
            InterpolateFrame(axesA, axesB, record.fraction, record.frame);
            ObstacleExtents(record);
            plan_.obstacleKeys[static_cast<size_t>(r)] = {record.distance, r};
        }
        plan_.obstacleCount = count;
    }

    RoutePlan& plan_;
    // May be null; then just the target is collected.
    const EntityGrid* grid_;
    bool found_ = false;
    bool havePrevious_ = false;
    PathNode previous_;
    float sampleNumber_ = 0.0f;
    float covered_ = 0.0f;
};

// The car's crossing of a node's cross-section (or the fixed offset).
float StartOffset(const RoutePlan& plan, const PathNode& node) {
    if (plan.request.useFixedOffset != 0) return plan.request.fixedOffset;
    return CrossingOffset(plan.request.position, plan.request.direction, node.roadPoint, node.lateralAxis);
}

// Equal bounds hold the node: whatever force acts on it, RelaxLevel corrects it back to this
// offset. roadBounds stays as it was.
void Pin(PathNode& node, float offset) {
    node.lateralOffset = offset;
    SetPathPoint(node);
    node.bounds[0] = offset;
    node.bounds[1] = offset;
}

}  // namespace

void CopyPathNode(const PathNode& from, PathNode& to) {
    to = from;
}

// Begins at the level's start node; nodes before it keep what they had. The obstacles come second
// because NodeCorridor resets the bounds and band they are cut into.
void SetCorridor(RoutePlan& plan, int32_t level, bool withObstacles) {
    PathNode* nodes = Level(plan, level);
    const int32_t count = plan.levelCounts[static_cast<size_t>(level)];
    for (int32_t i = plan.levelStarts[static_cast<size_t>(level)]; i < count; ++i)
        NodeCorridor(plan, nodes[i]);
    if (withObstacles) CutObstacles(plan, level);
}

// Needs the roadBounds from SetCorridor. For the start node, a car off the road is moved to the
// road's edge. Below level 3 the next node is pinned too if the car's line crosses it on the road,
// which fixes the direction the path sets out in as well as its place.
void PinStart(RoutePlan& plan, int32_t level) {
    PathNode* nodes = Level(plan, level);
    const int32_t count = plan.levelCounts[static_cast<size_t>(level)];
    const int32_t start = plan.levelStarts[static_cast<size_t>(level)];
    if (start < 0 || start >= count) return;
    PathNode& node = nodes[start];
    const float s = std::clamp(StartOffset(plan, node), node.roadBounds[0], node.roadBounds[1]);
    Pin(node, s);
    if (level < 3 && start + 1 < count) {
        PathNode& next = nodes[start + 1];
        const float t = StartOffset(plan, next);
        if (t >= next.roadBounds[0] && t <= next.roadBounds[1]) Pin(next, t);
    }
}

// Shifts the nodes sideways to straighten the line as far as the corridor lets it. Forces are
// gathered for the whole level and then applied together, so a pass works on the positions the
// last one left. The end nodes take forces too, but their pinned bounds bring them back.
int32_t RelaxLevel(RoutePlan& plan, int32_t level, float tolerance) {
    PathNode* nodes = Level(plan, level);
    const int32_t count = plan.levelCounts[static_cast<size_t>(level)];
    const int32_t start = plan.levelStarts[static_cast<size_t>(level)];
    for (int32_t i = start; i < count; ++i)
        nodes[i].force = 0.0f;
    int32_t passes = 0;
    while (passes < kMaxPasses) {
        ++passes;
        for (int32_t i = start + 1; i + 1 < count; ++i) {
            PathNode& node = nodes[i];
            float chord[3], rel[3];
            Sub3(nodes[i + 1].pathPoint, nodes[i - 1].pathPoint, chord);
            Sub3(node.pathPoint, nodes[i - 1].pathPoint, rel);
            const float chordSquared = Dot3(chord, chord);
            if (!(chordSquared > 0.0f)) continue;  // coinciding neighbours pull nowhere
            const float along = Dot3(rel, chord) / chordSquared;
            float rest[3];
            for (int k = 0; k < 3; ++k)
                rest[k] = rel[k] - chord[k] * along;
            // d is how far the node sticks out sideways from the line between its neighbours. The
            // node is pushed back by half of it and the neighbours follow by a quarter each: d 8
            // gives -4, 2 and 2, which adds up to 0. The momentum is spread in the same 1:2:1
            // proportion.
            const float d = Dot3(rest, node.lateralAxis);
            const float m = 0.707f * node.momentum;
            nodes[i - 1].force += 0.25f * d + 0.25f * m;
            nodes[i + 1].force += 0.25f * d + 0.25f * m;
            node.force += 0.5f * m - 0.5f * d;
        }
        float largest = 0.0f;
        bool inRun = false;
        bool above = false;
        for (int32_t i = start; i < count; ++i) {
            PathNode& node = nodes[i];
            const float force = node.force;
            const float x = node.lateralOffset + force;
            node.force = 0.0f;
            float correction = 0.0f;
            const bool banded = node.band[0] != 0.0f || node.band[1] != 0.0f;
            if (banded) {
                // A node may not stay inside its band. The side is chosen at the first node of a
                // banded run and kept for the run, so neighbours are not pushed to opposite edges:
                // in a band from -20 to 40 an x of 15 is above the middle, 10, and goes to 40.
                if (!inRun) {
                    above = x > 0.5f * (node.band[0] + node.band[1]);
                    inRun = true;
                }
                if (node.band[0] < x && x < node.band[1])
                    correction = (above ? node.band[1] : node.band[0]) - x;
            } else {
                inRun = false;
            }
            // The bounds come after the band and override it, so the node stays in its corridor
            // even where the band's edge lies outside.
            if (x < node.bounds[0]) correction = node.bounds[0] - x;
            if (x > node.bounds[1]) correction = node.bounds[1] - x;
            const float updated = x + correction;
            largest = std::max(largest, std::fabs(updated - node.lateralOffset));
            node.lateralOffset = updated;
            // A correction counts double and turns the momentum away from the limit: offset 55,
            // force 5 and an upper bound of 50 give a correction of -10 and a momentum of -15.
            node.momentum = force + 2.0f * correction;
            SetPathPoint(node);
        }
        if (passes >= kMinPasses && largest < tolerance) break;
    }
    plan.relaxPasses[static_cast<size_t>(level)] = passes;
    FinishLevel(plan, level);
    return passes;
}

// Puts the path points back onto their nodes' cross-sections. Resampled points can lie before or
// behind them, so the new offset is where the line through neighbouring path points crosses the
// section. The offsets are computed for the whole level before a point moves, as the crossings
// need the old points.
void FinishLevel(RoutePlan& plan, int32_t level) {
    PathNode* nodes = Level(plan, level);
    const int32_t count = plan.levelCounts[static_cast<size_t>(level)];
    if (count <= 0) return;
    {
        float rel[3];
        Sub3(nodes[0].pathPoint, nodes[0].roadPoint, rel);
        nodes[0].lateralOffset = Dot3(rel, nodes[0].lateralAxis);
    }
    for (int32_t i = 1; i < count; ++i) {
        PathNode& node = nodes[i];
        int32_t a = node.lateralOffset > 0.0f ? i - 1 : i;
        int32_t b = a + 1;
        // The last node has no line after it and uses the one before.
        if (b >= count) {
            b = count - 1;
            a = b - 1;
        }
        float along[3];
        Sub3(nodes[b].pathPoint, nodes[a].pathPoint, along);
        node.lateralOffset = CrossingOffset(nodes[a].pathPoint, along, node.roadPoint, node.lateralAxis);
    }
    for (int32_t i = 0; i < count; ++i) {
        PathNode& node = nodes[i];
        const float clamped = std::clamp(node.lateralOffset, node.bounds[0], node.bounds[1]);
        node.clamped = clamped != node.lateralOffset ? 1 : 0;
        node.lateralOffset = clamped;
        SetPathPoint(node);
    }
}

// Lengths count from the start node; nodes before it keep old values.
void MeasureLevel(RoutePlan& plan, int32_t level) {
    PathNode* nodes = Level(plan, level);
    const int32_t count = plan.levelCounts[static_cast<size_t>(level)];
    const int32_t start = plan.levelStarts[static_cast<size_t>(level)];
    if (start < 0 || start >= count) return;
    nodes[start].pathLength = 0.0f;
    for (int32_t i = start + 1; i < count; ++i)
        nodes[i].pathLength = nodes[i - 1].pathLength + Distance(nodes[i].pathPoint, nodes[i - 1].pathPoint);
}

// Resets the counts first, so that an early return leaves an empty path. The carried junction is
// not reset with them: BuildPieces still reads it, and it is replaced below once level 3 has two
// nodes.
void BuildPath(RoutePlan& plan, const EntityGrid* grid) {
    plan.levelCounts.fill(0);
    plan.levelStarts.fill(0);
    plan.levelEnds.fill(-1);
    plan.pieceCount = 0;
    plan.piecesSampled = 0;
    plan.obstacleCount = 0;
    plan.linkCount = 0;
    plan.finalCount = 0;
    const RouteRequest& request = plan.request;
    if (plan.net == nullptr || request.links == nullptr || request.linkCount <= 0) return;
    if (plan.levels[3].size() < static_cast<size_t>(kPlanLevelCapacity)) return;

    // Links up to the lookahead; a link outside the network ends the list.
    const float limit = Lookahead(plan);
    float running = 0.0f;
    for (int32_t i = 0; i < request.linkCount && plan.linkCount < kPlanLinkCapacity; ++i) {
        const RoadLink* link = LinkAt(*plan.net, request.links[i]);
        if (link == nullptr || link->segment < 0 || link->segment >= plan.net->segmentCount()) break;
        if (i == 0) {
            // The first link counts as 0, because the car may already be near its end. With a
            // limit of 1500 and links of 800, 900, 700 and 600 the sum goes 0, 900, 1600, and the
            // fourth is left out.
            running = -link->length;
        } else if (running >= limit) {
            break;
        }
        plan.links[static_cast<size_t>(plan.linkCount++)] = request.links[i];
        running += link->length;
    }
    if (plan.linkCount == 0) return;

    BuildPieces(plan);
    CoarseSampler(plan, grid).Run();

    const int32_t count = plan.levelCounts[3];
    plan.levelStarts[3] = 0;
    if (count < 2) return;
    SortObstacleKeys(plan);
    // The corridor comes before the pin, which clamps to the road bounds. Obstacles are not cut in
    // on this level.
    SetCorridor(plan, 3, false);
    PinStart(plan, 3);
    PathNode* nodes = Level(plan, 3);
    // A path that begins on a curve means the car may still be on it. The next request may no
    // longer hold the link before the curve, and FindJunction could not find it then, so it is
    // remembered together with the link it leads into.
    const int32_t firstIndex = nodes[0].piece;
    const PathPiece& firstPiece = plan.pieces[static_cast<size_t>(firstIndex)];
    if (firstPiece.kind == kPieceJunction && firstIndex + 1 < plan.pieceCount) {
        // The curve and the link it leads into (the segment piece after it).
        plan.carriedJunction = firstPiece.index;
        plan.carriedReversed = firstPiece.reversed;
        plan.carriedLink =
            plan.links[static_cast<size_t>(plan.pieces[static_cast<size_t>(firstIndex + 1)].index)];
    } else {
        plan.carriedJunction = -1;
        plan.carriedReversed = 0;
        plan.carriedLink = 0;
    }
    // Holds the far end at the offset it was sampled with, so that relaxing has a fixed point
    // there.
    PathNode& last = nodes[count - 1];
    last.bounds[0] = last.lateralOffset;
    last.bounds[1] = last.lateralOffset;
}

// Resamples a relaxed level into the next finer one. The walk goes from junction node to junction
// node, so that a fine node lands close to those it reaches, and ends at the coarse end or when
// the node budget is used up. The fine level is emptied first, so after an early return
// AssemblePath passes it over.
void RefineLevel(RoutePlan& plan, int32_t level) {
    const int32_t fine = level - 1;
    int32_t& fineCount = plan.levelCounts[static_cast<size_t>(fine)];
    fineCount = 0;
    plan.levelStarts[static_cast<size_t>(fine)] = 0;
    plan.levelEnds[static_cast<size_t>(fine)] = -1;
    const PathNode* coarse = Level(plan, level);
    const int32_t count = plan.levelCounts[static_cast<size_t>(level)];
    const int32_t start = plan.levelStarts[static_cast<size_t>(level)];
    if (count < 2 || count - start < 2) return;
    MeasureLevel(plan, level);
    const float total = coarse[count - 1].pathLength;
    // A level without length cannot be refined (the step would be 0 x inf).
    if (!(total > 0.0f) || !std::isfinite(total)) return;
    // Apart from the minimum of 8, the fine level gets no more nodes than the coarse one, so with
    // a smaller step it tends to cover just the nearer part of the road.
    const int32_t most = std::clamp(count, 8, kPlanFineNodes);
    const float spacing = total / static_cast<float>(count - start - 1);
    // Spreads the way down to 32 units evenly over the levels left: a spacing of 256 becomes 128
    // from level 3, then 64, then 32.
    const float step = spacing * std::pow(kFinestSpacing / spacing, 1.0f / static_cast<float>(level));

    PathNode* nodes = Level(plan, fine);
    nodes[0] = coarse[start];
    nodes[0].bounds[0] = nodes[0].roadBounds[0];
    nodes[0].bounds[1] = nodes[0].roadBounds[1];
    fineCount = 1;
    int32_t runStart = start;
    int32_t c = start;  // coarse interval of the walk
    int32_t piece = nodes[0].piece;
    int32_t stoppedAt = -1;
    bool reachedEnd = false;
    while (fineCount < most) {
        int32_t runEnd = runStart + 1;
        while (runEnd < count - 1 && coarse[runEnd].onJunction == 0)
            ++runEnd;
        // The last node of the run before stands for the junction node and takes its mark, so the
        // next refinement splits there again.
        if (runStart > start) nodes[fineCount - 1].onJunction = 1;
        const float runLength = coarse[runEnd].pathLength - coarse[runStart].pathLength;
        const int32_t m = std::max(1, static_cast<int32_t>(std::floor(runLength / step + 0.5f)));
        // The factor keeps the last sample just short of the run's end, where rounding could carry
        // it past. A run of 1000 with step 128 gets m = 8 and h just under 125.
        const float h = runLength / static_cast<float>(m) * 0.9999f;
        for (int32_t j = 1; j <= m && fineCount < most; ++j) {
            const float at = coarse[runStart].pathLength + h * static_cast<float>(j);
            while (c + 1 < runEnd && coarse[c + 1].pathLength < at)
                ++c;
            const PathNode& a = coarse[c];
            const PathNode& b = coarse[c + 1];
            const float gap = b.pathLength - a.pathLength;
            const float u = gap > 0.0f ? std::clamp((at - a.pathLength) / gap, 0.0f, 1.0f) : 0.0f;
            PathNode& node = nodes[fineCount];
            node = PathNode{};
            const int32_t i0 = std::max(c - 1, 0), i3 = std::min(c + 2, count - 1);
            CatmullRomPoint(coarse[i0].pathPoint, a.pathPoint, b.pathPoint, coarse[i3].pathPoint, u,
                            node.pathPoint);
            node.roadDistance = a.roadDistance + (b.roadDistance - a.roadDistance) * u;
            node.sampleNumber = a.sampleNumber + (b.sampleNumber - a.sampleNumber) * u;
            node.momentum = a.momentum + (b.momentum - a.momentum) * u;
            // The search goes on from the piece of the node before and moves forwards only.
            while (piece + 1 < plan.pieceCount) {
                const PathPiece& p = plan.pieces[static_cast<size_t>(piece)];
                if (node.roadDistance <= p.startDistance + p.length) break;
                ++piece;
            }
            const PathPiece& p = plan.pieces[static_cast<size_t>(piece)];
            node.piece = piece;
            node.pieceParameter =
                p.start + (p.length != 0.0f ? (node.roadDistance - p.startDistance) / p.length : 0.0f) *
                              (p.end - p.start);
            node.onJunction = p.kind == kPieceJunction ? 1 : 0;
            float pathPoint[3];
            Copy3(node.pathPoint, pathPoint);
            PlaceNodeOnPiece(p, node.pieceParameter, node);
            float rel[3];
            Sub3(pathPoint, node.roadPoint, rel);
            // Just the sideways part of the point is kept as the offset; FinishLevel removes what
            // is left along the road.
            node.lateralOffset = Dot3(rel, node.lateralAxis);
            Copy3(pathPoint, node.pathPoint);
            NodeCorridor(plan, node);
            ++fineCount;
            // The coarse node after the last interval used, from which AssemblePath goes on if
            // this level ends early.
            stoppedAt = c + 1;
        }
        if (runEnd >= count - 1) {
            reachedEnd = fineCount < most || stoppedAt >= count - 1;
            break;
        }
        runStart = runEnd;
        c = runEnd;
    }
    plan.levelEnds[static_cast<size_t>(fine)] = reachedEnd ? -1 : stoppedAt;

    for (int32_t i = 0; i < fineCount; ++i) {
        nodes[i].step = i + 1 < fineCount ? nodes[i + 1].roadDistance - nodes[i].roadDistance : 0.0f;
        // Relaxing clears the forces but not the momentum, so an eighth of the coarse level's
        // motion carries into the finer one.
        nodes[i].momentum *= 0.125f;
    }
    int32_t fineStart = 0;
    for (int32_t i = 0; i < fineCount; ++i) {
        float toCar[3];
        Sub3(plan.request.position, nodes[i].roadPoint, toCar);
        if (Dot3(nodes[i].forwardAxis, toCar) > 0.0f) fineStart = i;
    }
    // The start is the last node the car has passed, moved back if needed so that two nodes remain
    // from it on.
    plan.levelStarts[static_cast<size_t>(fine)] = std::min(fineStart, std::max(fineCount - 2, 0));

    // The order matters: obstacles are relocated before they are cut into the corridors,
    // FinishLevel clamps to those corridors, and PinStart follows because it overrides the offset
    // and bounds of the first nodes.
    TrackObstacles(plan, fine);
    SetCorridor(plan, fine, true);
    FinishLevel(plan, fine);
    PinStart(plan, fine);
    if (fineCount >= 1) nodes[fineCount - 1].step = 0.0f;
    // Holding the last two nodes fixes both place and direction where the line passes into the
    // coarser level.
    for (int32_t i = std::max(fineCount - 2, 0); i < fineCount; ++i) {
        nodes[i].bounds[0] = nodes[i].lateralOffset;
        nodes[i].bounds[1] = nodes[i].lateralOffset;
    }
}

// Strings the levels together, beginning at the start node of the finest level with at least two
// nodes. levelEnds gives the index in the next coarser level to go on from; -1 means the level
// already reaches the end.
void AssemblePath(RoutePlan& plan) {
    plan.finalCount = 0;
    const int32_t capacity = std::min(kPlanFinalCapacity, static_cast<int32_t>(plan.finalPath.size()));
    int32_t finest = 0;
    while (finest < 3 && plan.levelCounts[static_cast<size_t>(finest)] < 2)
        ++finest;
    float reference = 100.0f;
    int32_t from = plan.levelStarts[static_cast<size_t>(finest)];
    for (int32_t level = finest; level < kPlanLevels; ++level) {
        const PathNode* nodes = Level(plan, level);
        const int32_t count = plan.levelCounts[static_cast<size_t>(level)];
        for (int32_t i = std::max(from, 0); i < count && plan.finalCount < capacity; ++i) {
            PathNode* out = plan.finalPath.data();
            if (plan.finalCount >= 2) {
                const float d = Distance(nodes[i].pathPoint, out[plan.finalCount - 1].pathPoint);
                // Skips a node closer than half the last spacing, as can happen where levels join:
                // after a spacing of 120 a node 50 away is left out, while one 70 away is kept and
                // sets the new spacing.
                if (d < 0.5f * reference) continue;
                reference = d;
            } else if (plan.finalCount == 1) {
                reference = Distance(nodes[i].pathPoint, out[0].pathPoint);
            }
            CopyPathNode(nodes[i], out[plan.finalCount]);
            out[plan.finalCount].speedLimit = 1000.0f;
            ++plan.finalCount;
        }
        const int32_t end = plan.levelEnds[static_cast<size_t>(level)];
        if (level == 3 || end < 0) break;
        from = end;
    }
}

// Gives the inner nodes a signed radius in metres, where 0 means straight, and its inverse. The
// end nodes lack a neighbour on one side and copy the node next to them.
void ComputeCurvature(RoutePlan& plan) {
    PathNode* nodes = plan.finalPath.data();
    const int32_t count = plan.finalCount;
    if (count < 3) {
        for (int32_t i = 0; i < count; ++i) {
            nodes[i].radius = 0.0f;
            nodes[i].curvature = 0.0f;
        }
        return;
    }
    for (int32_t i = 1; i + 1 < count; ++i) {
        PathNode& node = nodes[i];
        float d1[3], d2[3], e1[3], e2[3];
        Sub3(node.pathPoint, nodes[i - 1].pathPoint, d1);
        Sub3(nodes[i + 1].pathPoint, node.pathPoint, d2);
        Cross3(d1, node.upAxis, e1);
        Cross3(d2, node.upAxis, e2);
        // B(i - 1) + e1 a = B(i + 1) + e2 b in x and z.
        const float det = e1[0] * (-e2[2]) - (-e2[0]) * e1[2];
        node.radius = 0.0f;
        node.curvature = 0.0f;
        // Parallel normals mean a straight stretch, which keeps the zeros set above.
        if (!(std::fabs(det) >= 1e-8f)) continue;
        const float rx = nodes[i + 1].pathPoint[0] - nodes[i - 1].pathPoint[0];
        const float rz = nodes[i + 1].pathPoint[2] - nodes[i - 1].pathPoint[2];
        const float a = (rx * (-e2[2]) - (-e2[0]) * rz) / det;
        if (a == 0.0f) continue;
        float centre[3];
        for (int k = 0; k < 3; ++k)
            centre[k] = nodes[i - 1].pathPoint[k] + e1[k] * a;
        centre[1] = node.pathPoint[1];
        // The normals start at the neighbours and not at the chord middles, so on level ground
        // they meet opposite the node on the circle through the three points. The distance is
        // therefore the diameter; 0.05 halves it and turns 10 units into a metre, so 800 units
        // give 40 m.
        float radius = 0.05f * Distance(centre, node.pathPoint);
        float turn[3];
        Cross3(d1, d2, turn);
        // Positive means a turn towards the positive lateral side.
        if (Dot3(turn, node.upAxis) < 0.0f) radius = -radius;
        if (!(std::fabs(radius) >= 0.0001f) || !std::isfinite(radius)) continue;
        node.radius = radius;
        node.curvature = 1.0f / radius;
    }
    nodes[0].radius = nodes[1].radius;
    nodes[0].curvature = nodes[1].curvature;
    nodes[count - 1].radius = nodes[count - 2].radius;
    nodes[count - 1].curvature = nodes[count - 2].curvature;
    for (int32_t i = 1; i + 1 < count; ++i) {
        // Reads the curvatures, which stay unsmoothed, so earlier results do not feed into later
        // ones. Values of 0.01, 0.02 and 0.03 average to 0.02 and give a radius of 55 instead of
        // 50.
        const float mean = (nodes[i - 1].curvature + nodes[i].curvature + nodes[i + 1].curvature) / 3.0f;
        if (std::fabs(mean) > 1e-8f) nodes[i].radius = 1.1f / mean;
    }
    nodes[0].radius = nodes[1].radius;
    nodes[count - 1].radius = nodes[count - 2].radius;
}

// Replaces lengths copied from the levels, which count from each level's own start. AdviseSpeed
// takes differences between neighbours, so they have to run on across the joints.
void MeasurePath(RoutePlan& plan) {
    PathNode* nodes = plan.finalPath.data();
    if (plan.finalCount <= 0) return;
    nodes[0].pathLength = 0.0f;
    nodes[0].roadLength = 0.0f;
    for (int32_t i = 1; i < plan.finalCount; ++i) {
        nodes[i].pathLength = nodes[i - 1].pathLength + Distance(nodes[i].pathPoint, nodes[i - 1].pathPoint);
        nodes[i].roadLength = nodes[i - 1].roadLength + Distance(nodes[i].roadPoint, nodes[i - 1].roadPoint);
    }
}

// Runs the stages in their order: a level is relaxed before it is refined, and level 0 is relaxed
// last. A finalCount of 0 tells the caller that no path was found.
void Plan(RoutePlan& plan, const RouteRequest& request, const EntityGrid* grid) {
    plan.request = request;
    plan.finalCount = 0;
    BuildPath(plan, grid);
    if (plan.levelCounts[3] < 2) {
        plan.finalCount = 0;
        return;
    }
    // Indexed by level; a finer level is relaxed to a quarter of the tolerance of the next coarser
    // one.
    static constexpr float kTolerance[kPlanLevels] = {0.0078125f, 0.03125f, 0.125f, 0.5f};
    for (int32_t level = 3; level >= 1; --level) {
        if (plan.levelCounts[static_cast<size_t>(level)] >= 2) RelaxLevel(plan, level, kTolerance[level]);
        RefineLevel(plan, level);
    }
    if (plan.levelCounts[0] >= 2) RelaxLevel(plan, 0, kTolerance[0]);
    AssemblePath(plan);
    ComputeCurvature(plan);
    MeasurePath(plan);
}

}  // namespace bm
