/*
 * Finds a point's place on the road and works out a speed for each segment. A position update
 * starts from the segment of the previous result, walks across the segments' start planes to the
 * right one, and blends that record with the next into distances, edges and two frames. It also
 * reads the record at index count, so that one must exist. The speed computation is separate: a
 * backward pass limits speeds by braking, a forward pass lowers them by acceleration, and a closed
 * track continues both passes across the start line. Without a loaded track both leave their data
 * unchanged.
 */
#include "roads/track_position.h"

#include <algorithm>
#include <cmath>

#include "platform/math3d.h"
#include "roads/hermite.h"

namespace bm {
namespace {

int32_t Wrap(int32_t index, int32_t count) {
    // The C++ remainder keeps the sign of the index, so a negative one needs count added: -1 on
    // 200 segments gives -1, then 199. The count must not be 0.
    index %= count;
    return index < 0 ? index + count : index;
}

// A neighbour index: wrapped on a closed track, limited to 0 .. limit on an
// open one.
int32_t Neighbour(const TrackRoads& track, int32_t index, int32_t limit) {
    if (track.closed) return Wrap(index, track.count);
    return std::clamp(index, 0, limit);
}

const TrackSegment& At(const TrackRoads& track, int32_t index) {
    return track.segments[static_cast<size_t>(index)];
}

// Signed distance from the plane through the segment's start, square to its forward axis: positive
// ahead, negative behind.
float PlaneDistance(const TrackSegment& segment, const float point[3]) {
    float d = 0.0f;
    for (int i = 0; i < 3; ++i)
        d += (point[i] - segment.position[i]) * segment.ForwardAxis(i);
    return d;
}

// The point projected onto the segment's cross line (its position plus its
// side axis times the point's offset along the side axis).
void CrossLinePoint(const TrackSegment& segment, const float point[3], float out[3]) {
    float along = 0.0f;
    for (int i = 0; i < 3; ++i)
        along += (point[i] - segment.position[i]) * segment.SideAxis(i);
    for (int i = 0; i < 3; ++i)
        out[i] = segment.position[i] + segment.SideAxis(i) * along;
}

void IdealPoint(const TrackSegment& segment, float out[3]) {
    for (int i = 0; i < 3; ++i)
        out[i] = segment.position[i] + segment.SideAxis(i) * segment.idealOffset;
}

// The last segment whose start plane the point has passed, walking from
// start. The walk is bounded (a track whose planes all face one way would
// otherwise circle a closed loop for ever).
int32_t WalkToSegment(const TrackRoads& track, int32_t index, const float point[3]) {
    const int32_t last = track.count - 1;
    float previous = 0.0f;
    for (int32_t steps = 0; steps <= 2 * track.count + 2; ++steps) {
        const float d = PlaneDistance(At(track, index), point);
        if (d >= 0.0f) {
            // Being past one plane is not enough, as the next may be passed too. The walk ends
            // when a step back from an unpassed plane lands on a passed one. Starting at 10 with
            // planes 10 to 12 passed, it goes on to 13, finds a negative distance, steps back and
            // returns 12.
            if (previous < 0.0f) return index;
            previous = d;
            // A point beyond either end of an open track stays with the last or first segment, so
            // the index remains valid even if the step limit ends the walk.
            if (!track.closed && index >= last) return last;
            index = track.closed ? Wrap(index + 1, track.count) : index + 1;
        } else {
            previous = d;
            if (!track.closed && index <= 0) return 0;
            index = track.closed ? Wrap(index - 1, track.count) : index - 1;
        }
    }
    return index;
}

// Squared speed reached from the speed v over a stretch of d metres in a
// curve of radius r (0 straight) with the acceleration a; g is the factor of
// the pass. A stretch of no length keeps the speed (limited by the curve).
float StretchSpeed(float v, float d, float r, float a, float g) {
    d = std::max(d, 0.0f);
    const float v2 = v * v;
    float next;
    if (r == 0.0f) {
        next = (2.0f * d * a + v2) * g;
    } else {
        // Squared speed at which holding the curve uses up the whole acceleration a.
        const float limit = std::fabs(r) * a;
        if (v2 < limit) {
            // The straight-line formula with the curve's share taken off, which equals (v2 + 2da)
            // / (1 + 2d/|r|). With v 10, d 5, a 10, r 50 and g 1 it gives 20 / 0.12 = 167, about
            // 12.9 m/s, where a straight gives 200, about 14.1 m/s. A zero d would divide by zero,
            // hence the test.
            next = d > 0.0f ? ((v2 * 0.5f / d + a) / (0.5f / d + 1.0f / std::fabs(r))) * g : v2;
            next = std::min(next, limit);
        } else {
            next = limit;
        }
    }
    // The negated test also turns a NaN into 0.
    if (!(next > 0.0f)) return 0.0f;
    return std::min(std::sqrt(next), 1000.0f);
}

}  // namespace

int32_t NearestTrackSegment(const TrackRoads& track, int32_t index, const float point[3]) {
    int32_t best = -1;
    float bestDistance = 0.0f;
    for (int32_t k = index - 32; k <= index + 31; ++k) {
        int32_t candidate = k;
        if (track.closed) {
            candidate = Wrap(k, track.count);
        } else if (k < 0 || k >= track.count) {
            continue;
        }
        const TrackSegment& segment = At(track, candidate);
        float distance = 0.0f;
        for (int i = 0; i < 3; ++i) {
            const float d = point[i] - segment.position[i];
            distance += d * d;
        }
        // On a closed track shorter than the window some segments come up twice; the strict
        // comparison keeps the first hit.
        if (best < 0 || distance < bestDistance) {
            best = candidate;
            bestDistance = distance;
        }
    }
    // On an open track the whole window can lie outside; the index is then limited to the track,
    // so 5000 on 100 segments gives 99. The track needs at least one segment.
    return best < 0 ? std::clamp(index, 0, track.count - 1) : best;
}

void UpdateTrackPosition(const TrackRoads& track, TrackPosition& position, float x, float y, float z) {
    if (!track.loaded()) return;
    const float point[3] = {x, y, z};
    int32_t index = position.segment;
    if (index < 0 || index >= track.count) index = 0;
    // The lateral offset is still that of the previous update. A large one means the stored
    // segment may be a poor place to start walking from.
    if (std::fabs(position.lateral) > 100.0f) index = NearestTrackSegment(track, index, point);
    index = WalkToSegment(track, index, point);
    position.segment = index;

    const TrackSegment& a = At(track, index);
    // Not wrapped on a closed track: the extra record carries the distance of the full length,
    // while segment 0 would pull the interpolated distance back towards the start.
    const TrackSegment& b = At(track, index + 1);  // the next record, also after the last usable segment
    float pa[3], pb[3], v[3], toPoint[3];
    CrossLinePoint(a, point, pa);
    CrossLinePoint(b, point, pb);
    for (int i = 0; i < 3; ++i) {
        v[i] = pb[i] - pa[i];
        toPoint[i] = point[i] - pa[i];
    }
    const float vv = Dot(v, v);
    // The fraction is measured between the point's projections on the two cross lines, so it
    // follows the point's own side of a curve. When these nearly coincide there is no direction to
    // measure along, and t is 0. Distances 400 and 440 with t 0.25 give 410.
    const float t = std::sqrt(vv) > 0.01f ? Dot(toPoint, v) / vv : 0.0f;
    const float u = 1.0f - t;
    position.fraction = t;
    position.distance = u * a.distance + t * b.distance;
    position.idealDistance = u * a.idealDistance + t * b.idealDistance;
    position.idealOffset = u * a.idealOffset + t * b.idealOffset;
    position.leftEdge = (u * static_cast<float>(a.leftEdge) + t * static_cast<float>(b.leftEdge)) * 0.1f;
    position.rightEdge = (u * static_cast<float>(a.rightEdge) + t * static_cast<float>(b.rightEdge)) * 0.1f;
    position.thirdExtent =
        (u * static_cast<float>(a.thirdExtent) + t * static_cast<float>(b.thirdExtent)) * 0.1f;
    for (int i = 0; i < 3; ++i)
        position.roadPoint[i] = u * a.position[i] + t * b.position[i];
    for (int i = 0; i < 9; ++i)
        position.roadFrame[i] = u * a.orientation[i] + t * b.orientation[i];
    // A weighted sum of two rotations generally has axes that are neither unit length nor square
    // to each other; the offsets below need a proper frame.
    OrthonormalizeMatrix3(position.roadFrame);

    float fromRoad[3];
    for (int i = 0; i < 3; ++i)
        fromRoad[i] = point[i] - position.roadPoint[i];
    const float* frame = position.roadFrame;
    position.lateral = fromRoad[0] * frame[0] + fromRoad[1] * frame[3] + fromRoad[2] * frame[6];
    position.idealLateral = position.lateral - position.idealOffset;

    // Ideal frame: along the ideal line through the neighbours, levelled to
    // the road's up axis. Where the ideal line has no direction it follows
    // the road frame.
    float before[3], here[3], next[3], after[3];
    // The limit is count rather than count - 1, so an open track can use the record after its last
    // segment. At its ends a point is repeated and the chord gets shorter.
    IdealPoint(At(track, Neighbour(track, index - 1, track.count)), before);
    IdealPoint(a, here);
    IdealPoint(At(track, Neighbour(track, index + 1, track.count)), next);
    IdealPoint(At(track, Neighbour(track, index + 2, track.count)), after);
    float d1[3], d2[3], forward[3];
    for (int i = 0; i < 3; ++i) {
        // Chords across the neighbours: d1 gives the ideal line's direction at this segment, d2 at
        // the next, and the fraction blends them.
        d1[i] = next[i] - before[i];
        d2[i] = after[i] - here[i];
    }
    // A chord without direction adds nothing to the blend instead of an undefined vector.
    if (!Normalize(d1)) d1[0] = d1[1] = d1[2] = 0.0f;
    if (!Normalize(d2)) d2[0] = d2[1] = d2[2] = 0.0f;
    const float up[3] = {frame[1], frame[4], frame[7]};
    for (int i = 0; i < 3; ++i)
        forward[i] = u * d1[i] + t * d2[i];
    // Taking out the part along the up axis makes forward square to it, so the cross product below
    // has unit length.
    const float upPart = Dot(forward, up);
    for (int i = 0; i < 3; ++i)
        forward[i] -= upPart * up[i];
    if (!Normalize(forward)) {
        forward[0] = frame[2];
        forward[1] = frame[5];
        forward[2] = frame[8];
    }
    const float side[3] = {up[1] * forward[2] - up[2] * forward[1], up[2] * forward[0] - up[0] * forward[2],
                           up[0] * forward[1] - up[1] * forward[0]};
    for (int r = 0; r < 3; ++r) {
        position.idealFrame[r * 3 + 0] = side[r];
        position.idealFrame[r * 3 + 1] = up[r];
        position.idealFrame[r * 3 + 2] = forward[r];
    }

    // Height is measured along world y, not along the road's up axis. The limits allow 2.5 m
    // beyond either edge, 2 m below and 4 m above the road point, and the road flag comes from the
    // segment behind the point alone.
    const float height = point[1] - position.roadPoint[1];
    position.onRoad = a.roadFlag != 0 && position.lateral >= position.leftEdge - 25.0f &&
                              position.lateral <= position.rightEdge + 25.0f && height >= -20.0f &&
                              height <= 40.0f
                          ? 1
                          : 0;
}

void ComputeTrackSpeeds(TrackRoads& track, const CarHandling& car, float gravity) {
    if (!track.loaded()) return;
    const int32_t count = track.count;
    const float a = car.TrackSpeedGrip * gravity * 0.98f;
    const float k = car.MassCopy > 0.0f ? car.AirDrag / car.MassCopy * 0.6f : 0.0f;
    // Drag helps braking, so going backward the squared speed grows by a factor that rises with
    // the stretch length. The forward pass uses factor 1 and leaves drag out.
    auto backward = [&](float v, float d, float r) {
        d = std::max(d, 0.0f);
        return StretchSpeed(v, d, r, a, 2.0f * d * k + 1.0f);
    };
    auto forward = [&](float v, float d, float r) { return StretchSpeed(v, d, r, a, 1.0f); };
    auto segment = [&](int32_t i) -> TrackSegment& { return track.segments[static_cast<size_t>(i)]; };

    // Backward from the end of the track.
    float v = 1000.0f;
    // The stretch of the last segment ends at the track's ideal-line length. Differences are in
    // game units; the factor 0.1 makes them metres.
    float nextIdeal = track.RoadLengthKi;
    for (int32_t i = count - 1; i >= 0; --i) {
        TrackSegment& s = segment(i);
        v = backward(v, (nextIdeal - s.idealDistance) * 0.1f, s.roadRadius);
        s.advisedSpeed = v;
        nextIdeal = s.idealDistance;
    }
    // A closed track carries the start's speed over the end, lowering values
    // while they drop.
    if (track.closed) {
        v = segment(0).advisedSpeed;
        nextIdeal = track.RoadLengthKi;
        for (int32_t i = count - 1; i >= 0; --i) {
            TrackSegment& s = segment(i);
            v = backward(v, (nextIdeal - s.idealDistance) * 0.1f, s.roadRadius);
            // Once a value no longer drops by more than 0.001, the earlier segments already fit it
            // and the pass can stop; at most one more lap is made.
            if (!(v < s.advisedSpeed - 0.001f)) break;
            s.advisedSpeed = v;
            nextIdeal = s.idealDistance;
        }
    }
    // Forward from the start.
    float previousIdeal = 0.0f;
    for (int32_t i = 1; i < count; ++i) {
        TrackSegment& s = segment(i);
        const float speed =
            forward(segment(i - 1).advisedSpeed, (s.idealDistance - previousIdeal) * 0.1f, s.roadRadius);
        // Lowering alone keeps the braking limits of the backward pass intact.
        if (speed < s.advisedSpeed) s.advisedSpeed = speed;
        previousIdeal = s.idealDistance;
    }
    if (track.closed) {
        v = segment(count - 1).advisedSpeed;
        // The stretch across the start line: from the last segment to the track's end, plus the
        // first segment's own distance. Length 10000 with the last segment at 9960 and the first
        // at 0 gives 4 m.
        float stretch =
            (track.RoadLengthKi - segment(count - 1).idealDistance + segment(0).idealDistance) * 0.1f;
        for (int32_t i = 0; i < count; ++i) {
            TrackSegment& s = segment(i);
            if (i > 0) stretch = (s.idealDistance - segment(i - 1).idealDistance) * 0.1f;
            v = forward(v, stretch, s.roadRadius);
            if (!(s.advisedSpeed > v + 0.001f)) break;
            s.advisedSpeed = v;
        }
    }
}

}  // namespace bm
