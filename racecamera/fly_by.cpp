/*
 * Builds a short camera flight along the track and hands it to the stunt camera. Points are taken
 * from track segments ahead of the player's car in falling order, then smoothed and raised, and
 * each gets a direction to follow. Starting the flight turns them into timed keys of the shared
 * active stunt path and sets the sequence running. The path must be built before it is started,
 * and starting uses it up: its points are released whether the flight begins or fails.
 */
#include "racecamera/fly_by.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "camera/render_view.h"
#include "platform/math3d.h"
#include "race/race_info.h"
#include "race/race_state.h"
#include "racecamera/stunt_path.h"
#include "roads/track_roads.h"

namespace bm {

namespace {

constexpr int32_t kFlyByLead = 23;
constexpr int32_t kScanLimit = 12;

// Runs twice in a build: first so that the height step has lengths to add up, then again because
// raising the points changes both direction and length.
void Directions(FlyByPoint* p) {
    for (int32_t i = 0; i + 1 < kFlyByPoints; ++i) {
        float length = 0.0f;
        for (int k = 0; k < 3; ++k) {
            p[i].direction[k] = p[i + 1].position[k] - p[i].position[k];
            length += p[i].direction[k] * p[i].direction[k];
        }
        p[i].length = std::sqrt(length);
    }
    std::copy_n(p[kFlyByPoints - 2].direction, 3, p[kFlyByPoints - 1].direction);
    p[kFlyByPoints - 1].length = p[kFlyByPoints - 2].length;
}

}  // namespace

void FreeFlyByPath(FlyByPath& path) {
    if (path.active) path.points.reset();
    path.active = false;
    CameraCutFlag = true;
}

bool BuildFlyByPath(const FlyByInputs& in, FlyByPath& path) {
    // 1.
    FreeFlyByPath(path);
    path.speed = kFlyBySpeed;
    // 2.
    const TrackRoads* track = in.Track;
    // A positive count no larger than the segment array keeps the modulo and the indexing below
    // valid.
    if (in.SplitScreen || track == nullptr || track->count <= 0 ||
        static_cast<int64_t>(track->segments.size()) < track->count)
        return false;
    if (in.RaceMode == kModeWaypoint || in.RaceMode == kModeCheckpoint || in.RaceMode == kModeFreeRide)
        return false;
    path.points.reset(new (std::nothrow) FlyByPoint[kFlyByPoints]);
    if (path.points == nullptr) return false;
    FlyByPoint* p = path.points.get();
    // 3.
    int32_t lead = 0;
    if (in.FlyingStart) {
        // The default 27.8 m/s gives 17.375, cut to 17 segments.
        lead = static_cast<int32_t>(in.FlyingStartSpeed * 0.625f);
    } else if (track->closed) {
        lead = 10;
    }
    // 4.
    const int64_t first = static_cast<int64_t>(std::max(in.PlayerSegment, 0)) + kFlyByLead + lead;
    // 5. Each index is brought into the usable segments (modulo their count).
    const int64_t count = track->count;
    for (int32_t i = 0; i < kFlyByPoints; ++i) {
        int64_t index = (first - i) % count;
        if (index < 0) index += count;
        const TrackSegment& segment = track->segments[static_cast<size_t>(index)];
        std::copy_n(segment.position, 3, p[i].position);
        p[i].marked = segment.roadFlag != 0;
        p[i].roll = 0.0f;
    }
    // 6. Smoothing in place with the (already smoothed) points before.
    for (int32_t i = 2; i < kFlyByPoints; ++i) {
        // Point 2 is averaged with point 1 alone, later points with the two before them. Raw
        // values 0, 10, 20, 30 become 0, 10, 15, 18.3.
        const int32_t n = i >= 3 ? 3 : 2;
        for (int k = 0; k < 3; ++k) {
            float sum = p[i].position[k] + p[i - 1].position[k];
            if (n == 3) sum += p[i - 2].position[k];
            p[i].position[k] = sum / static_cast<float>(n);
        }
    }
    // 7.
    Directions(p);
    // 8. Heights.
    for (int32_t i = 0; i < kFlyByPoints; ++i) {
        // Falls from 320 at point 0 to 0 at point 10 and -288 at the last. Squared below, this
        // gives heights of about 107, 25 and 91 units when neither scan shortens it.
        float d = std::min(static_cast<float>((10 - i) * 32), 320.0f);
        bool near = false;
        float sum = 0.0f;
        // Adds up track length to the next marked point, the end of the path or 12 points. A sum
        // shorter than d replaces it, which brings the camera down near marked segments.
        for (int32_t j = i, summed = 0; j < kFlyByPoints && !p[j].marked && summed < kScanLimit;
             ++j, ++summed)
            sum += p[j].length;
        if (sum > 0.0f && sum < d) {
            d = sum;
            near = true;
        }
        sum = 0.0f;
        bool ranOut = false;
        for (int32_t j = i, summed = 0; summed < kScanLimit; --j, ++summed) {
            if (j < 0) {
                ranOut = true;
                break;
            }
            if (p[j].marked) break;
            sum += p[j].length;
        }
        // Unlike the forward scan, a backward scan that runs off the start of the path is thrown
        // away.
        if (!ranOut && sum > 0.0f && sum < d) {
            d = sum;
            near = true;
        }
        if (p[i].marked) {
            d = 0.0f;
            near = true;
        }
        const float x = 0.01f * d;
        float h = 0.25f + 0.08f * x * x;
        // Worth 10 units at d = 0 and nothing at d = 320, so a marked point ends up 35 units high.
        if (near) h += 0.1f * (1.0f - 0.003125f * d);
        h = std::min(100.0f * h, 200.0f);
        p[i].position[1] += h;
        p[i].pitch = std::asin(std::clamp(0.002f * h, -1.0f, 1.0f));
    }
    // 9. and 10.
    Directions(p);
    path.active = true;
    return true;
}

bool StartFlyByCamera(FlyByPath& path, float gameClock, RaceState& race, const StuntCameraLinks& links) {
    // 1. and 2.
    FinishStuntCamera(false, links);
    if (!path.active) return false;
    if (links.Sequence == nullptr) {  // no sequence to fly it
        FreeFlyByPath(path);
        return false;
    }
    // 3.
    StuntCameraPath& active = ActiveStuntCameraPath();
    if (!active.Reserve(kFlyByPoints)) {
        FreeFlyByPath(path);
        return false;
    }
    const FlyByPoint* p = path.points.get();
    // 4. and 5.
    for (int32_t i = 0; i < kFlyByPoints; ++i) {
        StuntCameraKey& key = active.keys[static_cast<size_t>(i)];
        key = StuntCameraKey{};
        std::copy_n(p[i].position, 3, key.position);
        float m[9];
        // The height difference is left out, so the heading stays level and the tilt comes from
        // the stored pitch alone.
        MatrixFromDirection(m, p[i].direction[0], 0.0f, p[i].direction[2]);
        float pitch[9];
        MatrixFromEuler(p[i].pitch, 0.0f, 0.0f, pitch);
        MultiplyMatrix3(pitch, m, m);
        float rows[9];
        TransposeMatrix3(m, rows);
        MatrixToQuaternion(key.orientation, rows);
        if (i == 0) {
            key.time = 0.0f;
        } else {
            const StuntCameraKey& before = active.keys[static_cast<size_t>(i - 1)];
            float d = 0.0f;
            for (int k = 0; k < 3; ++k)
                d += (key.position[k] - before.position[k]) * (key.position[k] - before.position[k]);
            // Keys 100 units apart at speed 200 are 0.5 s apart. Each time builds on the key
            // before, so the keys must be filled in rising order.
            key.time = before.time + std::sqrt(d) / path.speed;
        }
        key.flags = kStuntKeyPosition | kStuntKeyOrientation;
    }
    StuntCameraKey& first = active.keys[0];
    first.blendRel = 0.0f;
    first.zoom = 0.45f;
    first.flags |= kStuntKeyBlendRel | kStuntKeyZoom;
    active.count = kFlyByPoints;
    // 6.
    PrepareStuntCameraPath(active);
    // The race clocks have not been touched yet, so giving up here leaves them as they were.
    if (active.count == 0) {
        FreeFlyByPath(path);
        return false;
    }
    // 7.
    StuntCameraSequence& s = *links.Sequence;
    s.StartClock = gameClock;
    if (links.View != nullptr) links.View->cut = true;
    // 8.
    race.PhaseTimer -= active.lastTime;
    race.RaceClockAll -= active.lastTime;
    // 9.
    s.Running = true;
    s.NoSuccessor = true;
    s.ValueRef = kNoStuntValue;
    // 10.
    FreeFlyByPath(path);
    return true;
}

}  // namespace bm
