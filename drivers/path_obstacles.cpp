/*
 * Places moving objects in road coordinates and takes the space they block out of the route plan's
 * nodes. An object becomes a record with a fraction, a lateral offset and extents along the road's
 * axes; TrackObstacles moves the records onto the nodes of one level, and CutObstacles then
 * narrows those nodes. Both work on the records and sorted keys held in the plan, and a record's
 * node index belongs to the level tracked last, so a level must be tracked before it is cut.
 */
#include "drivers/path_obstacles.h"

#include <algorithm>
#include <cmath>

#include "drivers/path_math.h"
#include "physics/entity_grid.h"
#include "physics/moving_object.h"

namespace bm {
namespace {

using namespace pathmath;

void ToArray(const Vec3& v, float out[3]) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

// The lateral and up axes of both ends go in. The result is read as three rows of three, with the
// lateral axis first and the direction along the road at frame + 6.
void SliceFrame(const PathSlice& slice, float fraction, float frame[9]) {
    const float a[6] = {slice.lateralA[0], slice.lateralA[1], slice.lateralA[2],
                        slice.upA[0],      slice.upA[1],      slice.upA[2]};
    const float b[6] = {slice.lateralB[0], slice.lateralB[1], slice.lateralB[2],
                        slice.upB[0],      slice.upB[1],      slice.upB[2]};
    InterpolateFrame(a, b, fraction, frame);
}

// Relocates a record on the level's slice from a node, stepping one node at
// a time in one direction; false when it runs out of nodes.
bool Relocate(RoutePlan& plan, int32_t level, int32_t node, PathObstacle& record) {
    const PathNode* nodes = plan.levels[static_cast<size_t>(level)].data();
    const int32_t count = plan.levelCounts[static_cast<size_t>(level)];
    const int32_t start = plan.levelStarts[static_cast<size_t>(level)];
    const Vec3 p = record.object->Position();
    float point[3];
    ToArray(p, point);
    int32_t direction = 0;
    // A slice needs the node and its successor, so the last node cannot start one.
    while (node >= start && node + 1 < count) {
        const PathSlice slice = MakePathSlice(nodes[node], nodes[node + 1]);
        SlicePoint at;
        const bool inside = SliceCoordinates(point, slice, at);
        if (at.fraction < 0.0f) {
            // At a bend a point can lie past the end of one slice and before the start of the
            // next. Turning back would then step between the two for ever, so a change of
            // direction ends the search.
            if (direction > 0) return false;
            direction = -1;
            --node;
            continue;
        }
        if (at.fraction > 1.0f) {
            if (direction < 0) return false;
            direction = 1;
            ++node;
            continue;
        }
        // Catches a point between the ends whose cross-sections are crossed there, and a fraction
        // that is not a number, which passes both tests above.
        if (!inside) return false;
        record.fraction = at.fraction;
        record.lateral = at.lateral;
        record.height = at.height;
        // A node at 200 with a step of 40 and a fraction of 0.25 gives 210.
        record.distance = nodes[node].roadDistance + nodes[node].step * at.fraction;
        record.node = node;
        // The frame must be set before the extents, which are measured along its axes.
        SliceFrame(slice, at.fraction, record.frame);
        ObstacleExtents(record);
        return true;
    }
    return false;
}

// The record keeps its place in the plan and the count stays the same, so the record indices in
// the keys remain valid.
void Drop(PathObstacle& record) {
    record.distance = kObstacleDropped;
    record.node = -1;
}

// The free parts of [lower, upper] outside two blocked ranges, on whole
// units; parts of 0.1 or less are left out. Returns the count (at most 3).
int32_t FreeParts(float lower, float upper, const float blockA[2], const float blockB[2], float parts[3][2]) {
    float cuts[2][2] = {{std::trunc(blockA[0]), std::trunc(blockA[1])},
                        {std::trunc(blockB[0]), std::trunc(blockB[1])}};
    // The sweep below runs from low to high and needs the block that starts first in front.
    if (cuts[1][0] < cuts[0][0]) std::swap(cuts[0], cuts[1]);
    int32_t n = 0;
    float from = std::trunc(lower);
    const float to = std::trunc(upper);
    for (const auto& cut : cuts) {
        const float end = std::min(cut[0], to);
        if (end - from > 0.1f && n < 3) {
            parts[n][0] = from;
            parts[n][1] = end;
            ++n;
        }
        // The maximum handles overlapping and nested blocks: in 0 to 100, blocks 20 to 40 and 30
        // to 60 leave 0 to 20 and 60 to 100.
        from = std::max(from, cut[1]);
    }
    if (to - from > 0.1f && n < 3) {
        parts[n][0] = from;
        parts[n][1] = to;
        ++n;
    }
    return n;
}

// A node holds outer bounds and one blocked band between them, with 0, 0 for no band, so it can
// describe two free lanes at most. Each cut has to fit its result into that form.
void CutIntoNode(const PathObstacle& record, const float range[2], PathNode& node) {
    if (record.kind == kMovingTriggerObstacle) {
        node.stop = 1;
        return;
    }
    float lower = node.roadBounds[0], upper = node.roadBounds[1];
    const bool banded = node.band[0] != 0.0f || node.band[1] != 0.0f;
    // Here the range is kept instead of removed: bounds of -40 to 40 and a range of 5 to 25 become
    // 5 to 25, and a band cut earlier is discarded.
    if (record.noMargin != 0) {
        lower = std::max(lower, range[0]);
        upper = std::min(upper, range[1]);
        node.band[0] = node.band[1] = 0.0f;
    } else {
        if (range[1] < lower || range[0] > upper) return;
        if (!banded) {
            if (range[0] > lower && range[1] < upper) {
                node.band[0] = range[0];
                node.band[1] = range[1];
            } else {
                // When the range covers the whole width, both lines apply and the bounds cross.
                // Bounds of -30 to 30 with a range of -40 to 50 give 50 and -40, which the
                // midpoint step below turns into 5 and 5.
                if (range[0] <= lower) lower = std::max(lower, range[1]);
                if (range[1] >= upper) upper = std::min(upper, range[0]);
            }
        } else {
            float parts[3][2];
            const int32_t n = FreeParts(lower, upper, node.band, range, parts);
            if (n == 0) {
                lower = upper = 0.0f;
                node.band[0] = node.band[1] = 0.0f;
            } else if (n == 1) {
                lower = parts[0][0];
                upper = parts[0][1];
                node.band[0] = node.band[1] = 0.0f;
            } else if (n == 2) {
                // Two free parts fit as they are, with the band as the space between. Bounds -50
                // to 50, band -10 to 10 and range 5 to 30 give the band -10 to 30.
                lower = parts[0][0];
                upper = parts[1][1];
                node.band[0] = parts[0][1];
                node.band[1] = parts[1][0];
            } else {
                // Three free parts are one too many, so the narrowest is given up; on a tie the
                // leftmost goes. Bounds -60 to 60, band -30 to -10 and range 10 to 20 leave widths
                // 30, 20 and 40, so the middle is lost and the band becomes -30 to 20.
                const float widths[3] = {parts[0][1] - parts[0][0], parts[1][1] - parts[1][0],
                                         parts[2][1] - parts[2][0]};
                int32_t narrowest = 0;
                for (int32_t k = 1; k < 3; ++k)
                    if (widths[k] < widths[narrowest]) narrowest = k;
                if (narrowest == 0) {
                    lower = parts[1][0];
                    upper = parts[2][1];
                    node.band[0] = parts[1][1];
                    node.band[1] = parts[2][0];
                } else if (narrowest == 1) {
                    lower = parts[0][0];
                    upper = parts[2][1];
                    node.band[0] = parts[0][1];
                    node.band[1] = parts[2][0];
                } else {
                    lower = parts[0][0];
                    upper = parts[1][1];
                    node.band[0] = parts[0][1];
                    node.band[1] = parts[1][0];
                }
            }
        }
    }
    if (lower > upper) lower = upper = 0.5f * (lower + upper);
    // Both pairs take the result, and the next obstacle on this node starts from these narrowed
    // bounds.
    node.roadBounds[0] = node.bounds[0] = lower;
    node.roadBounds[1] = node.bounds[1] = upper;
}

}  // namespace

PathSlice MakePathSlice(const PathNode& a, const PathNode& b) {
    PathSlice s;
    Copy3(a.roadPoint, s.roadPointA);
    Copy3(b.roadPoint, s.roadPointB);
    Copy3(a.lateralAxis, s.lateralA);
    Copy3(a.upAxis, s.upA);
    Copy3(a.forwardAxis, s.forwardA);
    Copy3(b.lateralAxis, s.lateralB);
    Copy3(b.upAxis, s.upB);
    Copy3(b.forwardAxis, s.forwardB);
    return s;
}

// Shifts both road points sideways by the point's offset on their cross-section and measures the
// fraction along the line between the shifted points, which lets it follow a bend. For a straight
// slice 100 long, a point 25 along and 10 to the side gives fraction 0.25 and lateral 10. The
// fraction is also written when it lies outside 0 to 1 and the result is false; Relocate steps by
// it.
bool SliceCoordinates(const float point[3], const PathSlice& slice, SlicePoint& out) {
    out = SlicePoint{};
    float rel[3];
    Sub3(point, slice.roadPointA, rel);
    const float sa = Dot3(rel, slice.lateralA);
    Sub3(point, slice.roadPointB, rel);
    const float sb = Dot3(rel, slice.lateralB);
    float qa[3], qb[3], span[3], fromA[3];
    for (int k = 0; k < 3; ++k) {
        qa[k] = slice.roadPointA[k] + slice.lateralA[k] * sa;
        qb[k] = slice.roadPointB[k] + slice.lateralB[k] * sb;
    }
    Sub3(qb, qa, span);
    const float spanSquared = Dot3(span, span);
    // Shifted points that coincide give no direction and would divide by zero.
    if (!(spanSquared > 0.0f) || !std::isfinite(spanSquared)) return false;
    Sub3(point, qa, fromA);
    const float u = Dot3(fromA, span) / spanSquared;
    out.fraction = u;
    out.lateral = (1.0f - u) * sa + u * sb;
    // Height is measured straight up from the interpolated road point, not along the road's up
    // axis.
    out.height = point[1] - ((1.0f - u) * slice.roadPointA[1] + u * slice.roadPointB[1]);
    if (!(u >= 0.0f && u <= 1.0f)) return false;
    float aToQb[3], qaToB[3];
    Sub3(qb, slice.roadPointA, aToQb);
    Sub3(slice.roadPointB, qa, qaToB);
    // On the inner side of a sharp bend the two cross-sections can cross. The shifted end must lie
    // ahead of the first section and the shifted start behind the second, else the coordinates run
    // backwards.
    return Dot3(slice.forwardA, aToQb) > 0.0f && Dot3(slice.forwardB, qaToB) > 0.0f;
}

// Returns the records sorted by fraction. Once the space is used up the scan stops in grid order,
// so later entries are left out even if they are nearer. Frame, extents, distance and node keep
// their defaults here, and the record holds a pointer to the object, not a copy.
int32_t CollectSliceObjects(const PathSlice& slice, int32_t freeRecords, const MovingObject* excluded,
                            const EntityGrid& grid, PathObstacle* records) {
    const int32_t most = std::min(freeRecords, kPlanObstacleCapacity);
    if (most <= 0 || grid.entries == nullptr) return 0;
    int32_t kept = 0;
    for (int32_t e = 0; e < grid.count && e < grid.capacity && kept < most; ++e) {
        const MovingObject* object = grid.entries[static_cast<size_t>(e)].object;
        if (object == nullptr || object == excluded) continue;
        float point[3];
        ToArray(object->Position(), point);
        // The lateral offset inside the slice lies between the offsets on
        // the two cross-sections: far to one side of both, it is far.
        float rel[3];
        Sub3(point, slice.roadPointA, rel);
        const float sa = Dot3(rel, slice.lateralA);
        Sub3(point, slice.roadPointB, rel);
        const float sb = Dot3(rel, slice.lateralB);
        if ((sa >= kSliceSearchRange && sb >= kSliceSearchRange) ||
            (sa <= -kSliceSearchRange && sb <= -kSliceSearchRange))
            continue;
        SlicePoint at;
        if (!SliceCoordinates(point, slice, at) || !(std::fabs(at.lateral) < kSliceSearchRange)) continue;
        if (!object->FlagB()) continue;  // an obstacle whose trigger is off
        // Insertion by fraction.
        int32_t i = kept;
        // The strict comparison keeps objects with equal fractions in grid order.
        while (i > 0 && records[i - 1].fraction > at.fraction) {
            records[i] = records[i - 1];
            --i;
        }
        PathObstacle& record = records[i];
        record = PathObstacle{};
        record.object = object;
        record.fraction = at.fraction;
        record.lateral = at.lateral;
        record.height = at.height;
        record.kind = object->Kind();
        ++kept;
    }
    return kept;
}

// Turns the eight corners of the box into the road frame and keeps the lowest and highest value
// per axis. The object's position is left out, so the extents are offsets from its centre of
// coordinates: a box of 10 to each side and 20 to front and back, turned a quarter, reaches 20 to
// each side and 10 along the road. Needs record.frame to be set.
void ObstacleExtents(PathObstacle& record) {
    if (record.object == nullptr) return;
    const Mat3 rotation = record.object->Rotation();
    const MovingBounds box = record.object->Bounds();
    const float* frame = record.frame;
    float low[3] = {0, 0, 0}, high[3] = {0, 0, 0};
    for (int corner = 0; corner < 8; ++corner) {
        const float local[3] = {(corner & 1) != 0 ? box.max.x : box.min.x,
                                (corner & 2) != 0 ? box.max.y : box.min.y,
                                (corner & 4) != 0 ? box.max.z : box.min.z};
        float world[3] = {0, 0, 0};
        for (int r = 0; r < 3; ++r) {
            for (int k = 0; k < 3; ++k)
                world[k] += local[r] * rotation.m[r * 3 + k];
        }
        for (int axis = 0; axis < 3; ++axis) {
            const float v = Dot3(world, frame + axis * 3);
            // The first corner sets both limits; starting from zero would stretch a box that does
            // not contain its own origin.
            if (corner == 0 || v < low[axis]) low[axis] = v;
            if (corner == 0 || v > high[axis]) high[axis] = v;
        }
    }
    for (int axis = 0; axis < 3; ++axis) {
        record.extents[axis] = low[axis];
        record.extents[axis + 3] = high[axis];
    }
    float velocity[3];
    ToArray(record.object->Velocity(), velocity);
    // Signed along the road: an oncoming object has a negative speed.
    record.speed = Dot3(frame + 6, velocity);
}

// The rows of the rotation are the object's axes, so dot products with them undo the rotation. A
// point exactly on a face counts as outside.
bool PointInObjectBox(const MovingObject& object, const float point[3]) {
    const Mat3 rotation = object.Rotation();
    const MovingBounds box = object.Bounds();
    float position[3], rel[3];
    ToArray(object.Position(), position);
    Sub3(point, position, rel);
    const float local[3] = {Dot3(rel, rotation.m), Dot3(rel, rotation.m + 3), Dot3(rel, rotation.m + 6)};
    return local[0] > box.min.x && local[0] < box.max.x && local[1] > box.min.y && local[1] < box.max.y &&
           local[2] > box.min.z && local[2] < box.max.z;
}

// Refreshes the distance copies in the keys before sorting. Only the keys move; the records stay
// where they are.
void SortObstacleKeys(RoutePlan& plan) {
    auto& keys = plan.obstacleKeys;
    for (int32_t i = 0; i < plan.obstacleCount; ++i)
        keys[static_cast<size_t>(i)].distance =
            plan.obstacles[static_cast<size_t>(keys[static_cast<size_t>(i)].record)].distance;
    for (int32_t i = 1; i < plan.obstacleCount; ++i) {
        const PathObstacleKey key = keys[static_cast<size_t>(i)];
        int32_t j = i;
        while (j > 0 && keys[static_cast<size_t>(j - 1)].distance > key.distance) {
            keys[static_cast<size_t>(j)] = keys[static_cast<size_t>(j - 1)];
            --j;
        }
        keys[static_cast<size_t>(j)] = key;
    }
}

void TrackObstacles(RoutePlan& plan, int32_t level) {
    const PathNode* nodes = plan.levels[static_cast<size_t>(level)].data();
    const int32_t count = plan.levelCounts[static_cast<size_t>(level)];
    const int32_t start = plan.levelStarts[static_cast<size_t>(level)];
    // Without two nodes there is no slice to place anything on. Clearing the node indices makes
    // CutObstacles pass over the records.
    if (count < 2 || start + 1 >= count) {
        for (int32_t i = 0; i < plan.obstacleCount; ++i)
            plan.obstacles[static_cast<size_t>(i)].node = -1;
        return;
    }
    // These values stand when there is no own object or it lies outside the first slice: the start
    // of the level, at rest.
    float ownDistance = nodes[start].roadDistance;
    float ownSpeed = 0.0f;
    if (plan.ownObject != nullptr) {
        float point[3], velocity[3];
        ToArray(plan.ownObject->Position(), point);
        ToArray(plan.ownObject->Velocity(), velocity);
        const PathSlice slice = MakePathSlice(nodes[start], nodes[start + 1]);
        SlicePoint at;
        if (SliceCoordinates(point, slice, at)) {
            ownDistance = nodes[start].roadDistance + nodes[start].step * at.fraction;
            float frame[9];
            SliceFrame(slice, at.fraction, frame);
            ownSpeed = Dot3(frame + 6, velocity);
        }
    }
    for (int32_t k = 0; k < plan.obstacleCount; ++k) {
        PathObstacle& record =
            plan.obstacles[static_cast<size_t>(plan.obstacleKeys[static_cast<size_t>(k)].record)];
        if (!(record.distance > 0.0f) || record.object == nullptr) continue;
        // A trigger the car is already inside is dropped, or CutObstacles would mark the nodes
        // there as stops.
        if (record.kind == kMovingTriggerObstacle &&
            PointInObjectBox(*record.object, plan.request.position)) {
            Drop(record);
            continue;
        }
        int32_t node = -1;
        for (int32_t i = start; i < count; ++i) {
            // The first node whose stretch reaches the old distance is the starting guess for
            // Relocate.
            if (nodes[i].roadDistance + nodes[i].step >= record.distance) {
                node = i;
                break;
            }
        }
        if (node < 0 || node >= count - 1) {
            record.node = -1;  // beyond this level; kept for the coarser one
            continue;
        }
        // Metres from the car to the object's near end, less 40 units. The extents and speed read
        // here come from the record's earlier measurement and must be filled beforehand. An object
        // 440 ahead with a rear extent of -20 gives 38 m; a gap of zero or less skips the time
        // test.
        const float gap = (record.distance - ownDistance + record.extents[2] - 40.0f) * 0.1f;
        if (gap > 0.0f) {
            float closing = ownSpeed - record.speed;
            // Keeps the divisor away from zero without changing its sign.
            if (std::fabs(closing) < 0.1f) closing = closing < 0.0f ? -0.1f : 0.1f;
            const float t = gap / closing;
            // Drops what is not reached within 3 s and what pulls away. At 38 m, closing at 15 m/s
            // takes about 2.5 s and is kept; at 10 m/s it takes 3.8 s and is dropped.
            if (t > 3.0f || t < 0.0f) {
                Drop(record);
                continue;
            }
        }
        if (!Relocate(plan, level, node, record)) Drop(record);
    }
    // Relocate and Drop changed distances, so the order of the keys no longer holds.
    SortObstacleKeys(plan);
}

void CutObstacles(RoutePlan& plan, int32_t level) {
    PathNode* nodes = plan.levels[static_cast<size_t>(level)].data();
    const int32_t count = plan.levelCounts[static_cast<size_t>(level)];
    const int32_t start = plan.levelStarts[static_cast<size_t>(level)];
    // The order matters: when a node runs out of lanes, which part is given up depends on the
    // obstacles cut before.
    for (int32_t k = 0; k < plan.obstacleCount; ++k) {
        const PathObstacle& record =
            plan.obstacles[static_cast<size_t>(plan.obstacleKeys[static_cast<size_t>(k)].record)];
        if (record.node < 0 || record.distance == kObstacleDropped) continue;
        float range[2] = {record.lateral + record.extents[0], record.lateral + record.extents[3]};
        if (record.noMargin == 0) {
            // The margin widens the blocked range on both sides: lateral 15, extents of 10 each
            // way and a margin of 12 block -7 to 37.
            range[0] -= plan.margin;
            range[1] += plan.margin;
        }
        const float along[2] = {record.distance + record.extents[2], record.distance + record.extents[5]};
        for (int32_t i = start; i < count; ++i) {
            PathNode& node = nodes[i];
            // A node stands for the stretch from its distance to its distance plus step. With
            // steps of 40, an object from 210 to 250 cuts the nodes at 200 and 240 but not those
            // at 160 and 280.
            if (node.roadDistance + node.step < along[0] || node.roadDistance > along[1]) continue;
            CutIntoNode(record, range, node);
        }
    }
}

}  // namespace bm
