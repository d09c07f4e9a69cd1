// The spree and crash watchers of the action replay and the crash camera
// path.
#include "replay/action_replay_watch.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "physics/world_queries.h"
#include "platform/math3d.h"
#include "platform/random.h"
#include "race/action_replay.h"
#include "racecamera/stunt_path.h"
#include "racecamera/stunt_sequence.h"
#include "replay/replay_playback.h"
#include "vehicles/car_contact_state.h"
#include "vehicles/car_motion.h"

namespace bm {
namespace {

constexpr float kKmhPerMs = 3.6f;
constexpr float kMomentLength = 2.5f;  // seconds a crash moment runs before its replay
constexpr float kKeySpacing = 0.5f;    // seconds between the crash path's keys
constexpr int32_t kSpreeKnocks = 20;
constexpr float kSpreePause = 5.0f;  // seconds between spree replays
constexpr int32_t kSpreeMode = 5;
constexpr int32_t kCrashPathMode = 14;
constexpr int32_t kRelaxPasses = 5;

Vec3 Horizontal(const Vec3& v) {
    return {v.x, 0.0f, v.z};
}

// The path sampled at the key times, its inner samples smoothed.
std::vector<Vec3> SmoothedPath(const PositionHistory& path, const std::vector<float>& times) {
    // Each inner key becomes a quarter of its neighbours' sum plus half of itself: heights 0, 4, 0
    // give (0 + 8 + 0) / 4 = 2 in the middle.
    std::vector<Vec3> p(times.size());
    for (size_t k = 0; k < times.size(); ++k)
        p[k] = SampleKeyPath(path, times[k]);
    // The result starts as a copy, so the two end keys stay exact and the smoothing reads only
    // unsmoothed samples.
    std::vector<Vec3> s = p;
    for (size_t k = 1; k + 1 < p.size(); ++k)
        s[k] = (p[k - 1] + p[k] * 2.0f + p[k + 1]) * 0.25f;
    return s;
}

// One side's camera points: beside the reference path, dollied along its
// chord, pulled in front of what blocks the view. False when the view is
// not clear enough.
bool PlaceCameras(const std::vector<Vec3>& t, const std::vector<Vec3>& look, const std::vector<float>& times,
                  bool otherSide, const LevelGeometry* level, std::vector<Vec3>& c,
                  std::vector<float>& free) {
    // Needs at least two keys, because the chord and the time span are taken between the first and
    // the last. BuildCrashCameraPath gives up earlier with fewer.
    const size_t n = t.size();
    // 5. The side direction, and the points at a distance on it.
    const Vec3 a = t[n / 2] - t[0];
    const Vec3 b = t[n - 1] - t[0];
    // Crossing twice with the chord points the side to the inside of a bend on a level path. For
    // (0,0,0), (1,0,1), (0,0,2) the normal is (0,-2,0) and the side (-4,0,0), away from the bulge
    // towards +x.
    Vec3 normal = Cross(a, b);
    // A straight path has no bend to give a normal; the vertical one still yields a side at right
    // angles to the chord.
    if (std::fabs(normal.y) < 1e-6f) normal = Vec3{0.0f, 1.0f, 0.0f};
    Vec3 side = Horizontal(Cross(normal, b));
    if (otherSide) side = side * -1.0f;
    float length = Length(side);
    // If the chord has no horizontal extent, the side is zero. Dividing by 1 keeps it so, and the
    // direction below becomes straight up.
    if (length < 1e-32f) length = 1.0f;
    side = side * (1.0f / length);
    Vec3 dir{side.x, 0.2f, side.z};
    dir = dir * (1.0f / Length(dir));
    // Drawn anew in each call, so the second side tried gets its own distance and dolly.
    const float distance = 100.0f + 50.0f * SimpleRandomFloat();
    c.resize(n);
    for (size_t k = 0; k < n; ++k)
        c[k] = t[k] + dir * distance;
    // 6. The dolly through the middle of the chord.
    const float fraction = 0.5f + 0.3f * SimpleRandomFloat();
    const Vec3 chord = c[n - 1] - c[0];
    // The dolly covers the given fraction of the chord, centred: 0.6 runs from 20 % to 80 % of it.
    // Only the first and last points placed above matter here, since the loop below replaces them
    // all.
    Vec3 start = c[0] + chord * ((1.0f - fraction) * 0.5f);
    start.y += 5.0f * SimpleRandomFloat();
    const float span = times[n - 1] - times[0];
    for (size_t k = 0; k < n; ++k)
        c[k] = start + chord * (fraction * (times[k] - times[0]) / span);
    // 7. The line of sight from each target.
    free.resize(n);
    for (size_t k = 0; k < n; ++k) {
        const float wanted = Length(c[k] - look[k]);
        if (level != nullptr) {
            Vec3 point;
            // The point reported by the call becomes the camera position; its return value is not
            // needed.
            HasLineOfSight(*level, look[k], c[k], point);
            c[k] = point;
        }
        free[k] = Length(c[k] - look[k]);
        // A camera closer than 20 is refused outright, one closer than 40 only if the level took
        // more than 10 away. With 120 wanted, 35 left fails and 45 passes; with 42 wanted, 35 left
        // passes.
        if (free[k] < 20.0f || (free[k] < 40.0f && wanted - free[k] > 10.0f)) return false;
    }
    return true;
}

}  // namespace

// Linear interpolation between recorded positions, held at the first and last sample outside their
// times. The samples must be in ascending time. A history with one sample gives that position for
// every time, and an empty one gives the zero vector.
Vec3 SampleKeyPath(const PositionHistory& path, float time) {
    const int32_t count = std::clamp(path.Count, 0, kPositionHistorySize);
    if (count == 0) return {};
    const auto at = [&](int32_t i) {
        const PositionHistory::Sample& s = path.Samples[i];
        return Vec3{s.x, s.y, s.z};
    };
    if (!(time > path.Samples[0].time)) return at(0);
    if (time >= path.Samples[count - 1].time) return at(count - 1);
    // The last key whose time is below the time.
    int32_t low = 0;
    int32_t high = count - 1;
    // Keeps Samples[low].time below the time and Samples[high].time at or above it, until the two
    // are neighbours.
    while (high - low > 1) {
        const int32_t mid = (low + high) / 2;
        if (path.Samples[mid].time < time)
            low = mid;
        else
            high = mid;
    }
    const float t0 = path.Samples[low].time;
    const float t1 = path.Samples[high].time;
    const float u = t1 > t0 ? (time - t0) / (t1 - t0) : 1.0f;
    return at(low) + (at(high) - at(low)) * u;
}

bool BuildCrashCameraPath(const CrashPathInputs& in, StuntCameraPath& path, float& start) {
    // Emptied first, so any failure below leaves a path without keys rather than the previous one.
    path.count = 0;
    if (in.Player == nullptr) return false;
    // 1. The key times from a second before the moment up to now.
    start = in.MomentTime - 1.0f;
    std::vector<float> times;
    // Each time is computed from the start, so rounding does not add up. A moment at 10 with the
    // clock at 12.5 gives 9.0, 9.5 ... 12.5, eight keys.
    for (int32_t k = 0; start + kKeySpacing * static_cast<float>(k) <= in.GameClock; ++k)
        times.push_back(start + kKeySpacing * static_cast<float>(k));
    const size_t n = times.size();
    if (n < 2 || !path.Reserve(static_cast<int32_t>(n))) return false;
    // 2. and 3. The reference path.
    std::vector<Vec3> t = SmoothedPath(*in.Player, times);
    // With a second vehicle the cameras are placed around the midpoint of both paths.
    if (in.Partner != nullptr) {
        const std::vector<Vec3> q = SmoothedPath(*in.Partner, times);
        for (size_t k = 0; k < n; ++k)
            t[k] = (t[k] + q[k]) * 0.5f;
    }
    // 4. The look targets, raised.
    std::vector<Vec3> look(n);
    for (size_t k = 0; k < n; ++k) {
        const Vec3 player = SampleKeyPath(*in.Player, times[k]);
        if (in.Partner == nullptr) {
            look[k] = player;
            continue;
        }
        const Vec3 partner = SampleKeyPath(*in.Partner, times[k]);
        // The view passes from the player to the partner within one second around the moment: for
        // a moment at 10 the weight is 0 at 9.5, 0.5 at 10 and 1 from 10.5 on.
        const float u = std::clamp(times[k] - (in.MomentTime - 0.5f), 0.0f, 1.0f);
        look[k] = player * (1.0f - u) + partner * u;
    }
    // Drawn once for the whole path, so all targets rise equally and the view does not jitter.
    const float raise = 5.0f + 10.0f * SimpleRandomFloat();
    for (Vec3& l : look)
        l.y += raise;
    // 5. to 7. This side, else the other.
    std::vector<Vec3> c;
    std::vector<float> free;
    // The other side is tried only when the first fails; it refills both arrays from the start.
    if (!PlaceCameras(t, look, times, false, in.Level, c, free) &&
        !PlaceCameras(t, look, times, true, in.Level, c, free))
        return false;
    // 8. Relaxation along each target's ray, not past the free distance.
    for (int32_t pass = 0; pass < kRelaxPasses; ++pass) {
        // A pass reads only the positions of the pass before, so the order of the keys does not
        // influence the result.
        const std::vector<Vec3> previous = c;
        for (size_t k = 0; k < n; ++k) {
            Vec3 sum = previous[k];
            float weight = 1.0f;
            if (k > 0) {
                sum += previous[k - 1];
                weight += 1.0f;
            }
            if (k + 1 < n) {
                sum += previous[k + 1];
                weight += 1.0f;
            }
            const Vec3 mean = sum * (1.0f / weight);
            const Vec3 ray = previous[k] - look[k];
            const float rayLength = Length(ray);
            // A camera standing on its target has no ray and keeps its position.
            if (!(rayLength > 0.0f)) continue;
            const Vec3 unit = ray * (1.0f / rayLength);
            // Projecting the mean on the key's own ray changes the distance but not the viewing
            // direction; the limit keeps the camera on the near side of what blocked it.
            const float along = std::min(Dot(mean - look[k], unit), free[k]);
            c[k] = look[k] + unit * along;
        }
    }
    // 9. Not too close to the targets.
    const float nearest = 100.0f + 50.0f * SimpleRandomFloat();
    const float lift = 25.0f + 15.0f * SimpleRandomFloat();
    for (size_t k = 0; k < n; ++k) {
        float distance = Length(c[k] - look[k]);
        if (!(distance < nearest)) continue;
        // The lift grows with the missing distance: with a lift of 30 and a minimum of 120, a
        // camera at 60 rises by 15. If it is still too near, it is then pushed out along its ray
        // to the minimum.
        c[k].y += lift / nearest * (nearest - distance);
        distance = Length(c[k] - look[k]);
        if (distance < nearest && distance > 0.0f) c[k] = look[k] + (c[k] - look[k]) * (nearest / distance);
    }
    // 10. and 11. The keys, looking at their targets.
    path.count = static_cast<int32_t>(n);
    for (size_t k = 0; k < n; ++k) {
        StuntCameraKey& key = path.keys[k];
        key = StuntCameraKey{};
        // Key times count from the start of the path, so the first key is at 0 and the caller
        // needs the start to place the path on the game clock.
        key.time = times[k] - start;
        key.flags = kStuntKeyPosition | kStuntKeyOrientation;
        key.position[0] = c[k].x;
        key.position[1] = c[k].y;
        key.position[2] = c[k].z;
        const float forward[3] = {look[k].x - c[k].x, look[k].y - c[k].y, look[k].z - c[k].z};
        const float up[3] = {0.0f, 1.0f, 0.0f};
        float basis[9];
        BasisFromForwardUp(forward, up, basis);
        MatrixToQuaternion(key.orientation, basis);
    }
    path.keys[0].blendRel = 0.0f;
    path.keys[0].flags |= kStuntKeyBlendRel;
    PrepareStuntCameraPath(path);
    return path.count > 0;
}

// Called once per step with the step's length. The spree watcher files its request directly; the
// crash watcher runs ReplayClock, where a negative value means no moment, and builds a camera path
// once the moment has run its length.
void WatchActionReplays(ActionReplayRequest& request, float gameClock, float stepTime,
                        const ActionReplayWatch& watch, const ActionReplayHold& hold) {
    if (watch.Player == nullptr || watch.PlayerMotion == nullptr) return;
    CarContactState& car = *watch.Player;
    const CarMotion& motion = *watch.PlayerMotion;
    // 5. The spree.
    car.SpreeTimer += stepTime;
    // Armed at 20 knocks, the spree is reported only when the count is back at 0, that is, after
    // it has ended. One that ends within the pause is dropped, not postponed.
    if (car.SpreeArmed != 0) {
        if (car.KnockCount == 0) {
            car.SpreeArmed = 0;
            if (car.SpreeTimer > kSpreePause) {
                car.SpreeTimer = 0.0f;
                RequestActionReplay(request, kSpreeMode, 1.0f, car.KnockStartTime - 3.0f, hold);
            }
        }
    } else if (car.KnockCount >= kSpreeKnocks) {
        car.SpreeArmed = 1;
    }
    // 6. The crash.
    const float w = motion.Speed * kKmhPerMs;
    const float v = motion.PrevSpeed * kKmhPerMs;
    if (v > 20.0f || w > 20.0f) {
        // A speed change of 80 km/h within one step counts as a crash: 100 to 15 does, 90 to 15
        // does not. A moment already running is not restarted.
        if (car.ReplayClock < 0.0f && std::fabs(w - v) >= 80.0f) {
            car.ReplayClock = 0.0f;
            car.ReplayMomentTime = gameClock;
            // Without a victim the path follows the player alone.
            car.ReplayVictim = nullptr;
        } else if (car.ReplayClock == 0.0f && car.ReplayScore < watch.CrashPoints) {
            // The clock set to 0 above moves on in the same call when the step time is positive,
            // so a 0 found here does not come from that branch. Such a moment goes on only if its
            // score reaches CrashPoints.
            car.ReplayClock = -1.0f;
        }
    } else if (car.ReplayClock == 0.0f) {
        car.ReplayClock = -1.0f;
    }
    if (watch.BlinkTimer > 0.0f) car.ReplayClock = -1.0f;
    if (car.ReplayClock < 0.0f) return;
    car.ReplayClock += stepTime;
    if (!(car.ReplayClock > kMomentLength)) return;
    // Reset before the path is built, so a failed build drops the moment instead of trying again
    // in the next step.
    car.ReplayClock = -1.0f;
    // The crash path: the vehicle hit stands where it was hit.
    if (watch.Stunt != nullptr && StuntCameraRunning(*watch.Stunt)) FinishStuntCamera(false, *watch.Stunt);
    PositionHistory partner;
    CrashPathInputs in;
    in.Player = &motion.PositionHistory;
    if (car.ReplayVictim != nullptr) {
        // A single sample is enough, since SampleKeyPath then returns the same position for every
        // key.
        partner.Count = 1;
        partner.Samples[0] = {car.ReplayVictimPos[0], car.ReplayVictimPos[1], car.ReplayVictimPos[2],
                              car.ReplayVictimTime};
        in.Partner = &partner;
    }
    in.MomentTime = car.ReplayMomentTime;
    in.GameClock = gameClock;
    in.Level = watch.Level;
    float start = 0.0f;
    StuntCameraPath& path = ActiveStuntCameraPath();
    if (!BuildCrashCameraPath(in, path, start)) return;
    if (watch.Stunt != nullptr && watch.Stunt->Sequence != nullptr) watch.Stunt->Sequence->StartClock = start;
    // 12.
    if (hold.OnCancelPending || request.Countdown > 0.0f) return;
    request.CameraMode = kCrashPathMode;
    // No countdown: the replay is to start at once, at the clock time of the path's first key.
    request.Countdown = 0.0f;
    request.Start = true;
    request.StartTime = start;
}

}  // namespace bm
