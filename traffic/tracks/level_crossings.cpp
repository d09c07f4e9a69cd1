#include "traffic/tracks/level_crossings.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "roads/hermite.h"
#include "roads/road_net.h"
#include "traffic/graph/traffic_manager.h"
#include "traffic/tracks/spline_tracks.h"
#include "traffic/tracks/trains.h"

namespace bm {

namespace {

// Each curve is followed as a line of this many pieces.
constexpr int32_t kCrossingSteps = 16;
// The stop lines keep this far off the ends of a lane's range (parameter).
constexpr float kStopLineMargin = 0.01f;

struct LinePoint {
    float x, y, z, t;
};

void CurveLine(const HermiteSegment& curve, std::vector<LinePoint>& out) {
    out.clear();
    for (int32_t k = 0; k <= kCrossingSteps; ++k) {
        const float t = static_cast<float>(k) / static_cast<float>(kCrossingSteps);
        float p[3];
        HermitePoint(curve, t, p);
        out.push_back({p[0], p[1], p[2], t});
    }
}

// Where the pieces a0-a1 and b0-b1 cross on the ground: the share along
// each; false for parallel pieces or none.
bool PiecesCross(const LinePoint& a0, const LinePoint& a1, const LinePoint& b0, const LinePoint& b1,
                 float& sa, float& sb) {
    const float ax = a1.x - a0.x, az = a1.z - a0.z;
    const float bx = b1.x - b0.x, bz = b1.z - b0.z;
    const float d = ax * bz - az * bx;
    if (std::fabs(d) < 1e-6f) return false;
    const float cx = b0.x - a0.x, cz = b0.z - a0.z;
    sa = (cx * bz - cz * bx) / d;
    sb = (cx * az - cz * ax) / d;
    return sa >= 0.0f && sa <= 1.0f && sb >= 0.0f && sb <= 1.0f;
}

float Lerp(float a, float b, float s) {
    return a + (b - a) * s;
}

// The lane's stop line before the crossing at the segment's parameter tc:
// kCrossingStopBack against the lane's direction, kept inside the lane's
// range; false when the lane has no room before the crossing.
bool StopLineParameter(const RoadSegment& segment, const RoadLane& lane, float tc, float& t) {
    // The lane's range in its direction, as the traffic's graph takes it.
    const float t0 = std::bit_cast<float>(segment.trafficA);
    const float t1 = std::bit_cast<float>(segment.trafficB);
    const float length = segment.length > 0.0f ? segment.length : 1.0f;
    const float back = kCrossingStopBack / length;
    if (lane.direction == 0) {
        const float start = t0 >= 1.0f ? 0.0f : t0;
        const float end = t1 <= 0.0f ? 1.0f : t1;
        const float lo = start + kStopLineMargin;
        if (!(tc > lo && tc < end)) return false;
        t = std::max(tc - back, lo);
    } else {
        const float start = t1 <= 0.0f ? 1.0f : t1;
        const float end = t0 >= 1.0f ? 0.0f : t0;
        const float hi = start - kStopLineMargin;
        if (!(tc < hi && tc > end)) return false;
        t = std::min(tc + back, hi);
    }
    return true;
}

bool CarriesTraffic(const RoadSegment& segment) {
    if (segment.kind != 0) return false;
    for (const RoadLane& lane : segment.lanes)
        if (lane.present != 0) return true;
    return false;
}

}  // namespace

void AddLevelCrossings(LevelCrossings& out, const TrainTable& trains, const RoadNet& net,
                       TrafficManager& manager) {
    out.crossings.clear();
    std::vector<const SplineTrack*> tracks;
    for (int32_t i = 0; i < trains.count; ++i) {
        const SplineTrack* track = trains.cars[static_cast<size_t>(i)].track;
        if (track != nullptr && std::find(tracks.begin(), tracks.end(), track) == tracks.end())
            tracks.push_back(track);
    }
    if (tracks.empty()) return;
    std::vector<LinePoint> rail, road;
    const std::span<const RoadSegment> segments = net.segments();
    for (const SplineTrack* track : tracks) {
        // The track's own segments; the last one (a copy or an extension
        // past the end) is not run on.
        for (int32_t r = 0; r < track->linkCount(); ++r) {
            CurveLine(track->Segment(r).curve, rail);
            for (size_t s = 0; s < segments.size(); ++s) {
                const RoadSegment& segment = segments[s];
                if (!CarriesTraffic(segment)) continue;
                CurveLine(segment.curve, road);
                for (int32_t i = 0; i < kCrossingSteps; ++i)
                    for (int32_t j = 0; j < kCrossingSteps; ++j) {
                        float sa = 0.0f, sb = 0.0f;
                        const auto a = static_cast<size_t>(i), b = static_cast<size_t>(j);
                        if (!PiecesCross(road[a], road[a + 1], rail[b], rail[b + 1], sa, sb)) continue;
                        const float y = Lerp(road[a].y, road[a + 1].y, sa);
                        if (std::fabs(y - Lerp(rail[b].y, rail[b + 1].y, sb)) > kCrossingHeight) continue;
                        // A crossing met again through a piece's end is the
                        // same one.
                        const Vec3 point{Lerp(road[a].x, road[a + 1].x, sa), y,
                                         Lerp(road[a].z, road[a + 1].z, sa)};
                        bool known = false;
                        for (const LevelCrossing& c : out.crossings)
                            known = known || (c.segment == static_cast<int32_t>(s) && c.track == track &&
                                              std::fabs(c.point.x - point.x) < 1.0f &&
                                              std::fabs(c.point.z - point.z) < 1.0f);
                        if (known) continue;
                        LevelCrossing crossing;
                        crossing.track = track;
                        crossing.point = point;
                        crossing.segment = static_cast<int32_t>(s);
                        crossing.group = manager.CreateObstacleGroup();
                        const float tc = Lerp(road[a].t, road[a + 1].t, sa);
                        for (const RoadLane& lane : segment.lanes) {
                            float t = 0.0f;
                            if (lane.present == 0 || !StopLineParameter(segment, lane, tc, t)) continue;
                            // Kept clear from the stop line to as far past
                            // the track's line.
                            const float toRails = std::fabs(tc - t) * segment.length;
                            manager.AddObstacle(crossing.group, static_cast<uint32_t>(lane.trafficA), t,
                                                toRails + kCrossingStopBack);
                            ++crossing.stopLines;
                        }
                        out.crossings.push_back(crossing);
                    }
            }
        }
    }
    for (LevelCrossing& crossing : out.crossings)
        crossing.closed = false;
    UpdateLevelCrossings(out, trains, manager);
}

bool TrainNearCrossing(const LevelCrossing& crossing, const TrainTable& trains) {
    for (int32_t i = 0; i < trains.count; ++i) {
        const Train& car = trains.cars[static_cast<size_t>(i)];
        if (car.track != crossing.track || car.carModel == nullptr) continue;
        const float* box = car.carModel->parts.bounds;
        const float half = std::max(std::fabs(box[2]), std::fabs(box[5]));
        const Vec3 position = car.body.position * 10.0f;
        const float dx = crossing.point.x - position.x, dz = crossing.point.z - position.z;
        const float gap = std::sqrt(dx * dx + dz * dz) - half;
        if (gap < kCrossingClear) return true;
        // Coming towards it (its train's motion, which every car shares).
        const Vec3& v = car.body.velocity;
        if (gap < kCrossingWarning && v.x * dx + v.z * dz > 0.0f) return true;
    }
    return false;
}

void UpdateLevelCrossings(LevelCrossings& crossings, const TrainTable& trains, TrafficManager& manager) {
    for (LevelCrossing& crossing : crossings.crossings) {
        const bool closed = TrainNearCrossing(crossing, trains);
        if (closed == crossing.closed) continue;
        crossing.closed = closed;
        manager.SetObstacleGroupActive(crossing.group, closed);
    }
}

}  // namespace bm
