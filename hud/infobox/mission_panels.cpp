// The mission counter panels: waypoints, ramps, time left.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "hud/infobox/info_panels.h"

namespace bm {
namespace {

// One full turn in radians, so a phase counted in whole turns can go straight into the cosine in
// TimePanel::Background.
constexpr float kTimeBlinkTurn = 6.28318530718f;

// The fraction timer / blendTime weighs the flash colour against the base: with a blend time of
// 0.5 and 0.1 left, a fifth of the flash colour remains. Testing blendTime first keeps the
// division away from 0.
uint32_t NextFlash(const HudInfoPanel& p, float timer) {
    const InfoPanelDescription& d = p.description();
    if (timer > 0.0f && d.blendTime > 0.0f)
        return LerpColour(d.flashColor, p.BaseColour(), p.alpha, timer / d.blendTime);
    return ScaleAlpha(p.BaseColour(), p.alpha);
}

void DrawCounter(const HudInfoPanel& p, float timer, int32_t value, int32_t count) {
    const ReferenceMapping m = MapReference(p);
    if (!m.valid) return;
    DrawPanelFrame(p, m, NextFlash(p, timer));
    char a[16], b[16];
    std::snprintf(a, sizeof a, "%i", value);
    std::snprintf(b, sizeof b, "/%i", count);
    DrawValueAndCount(p.descriptions(), p.description().pair, a, b, m, p.alpha);
}

}  // namespace

// ---- Waypoints.
void WaypointsPanel::Figures(const InfoRaceValues& v, bool atReset, int32_t& count, int32_t& reached) {
    // A count set by the objective wins, and the index is then shown as it comes, without
    // clamping.
    if (v.waypointObjectiveCount != 0) {
        count = v.waypointObjectiveCount;
        reached = v.waypointIndex;
        return;
    }
    // Without an objective count, waypoints before firstCountedWaypoint are left out. With 10 on
    // the route, 2 as the first counted and an index of 4, this gives a count of 8 and a figure of
    // 3. The minimum of 1 also keeps the clamp range below valid.
    count = std::max(v.routeWaypoints - v.firstCountedWaypoint, 1);
    reached = v.waypointIndex - v.firstCountedWaypoint + 1;
    if (atReset) {
        reached = std::max(reached, 0);
        if (v.routeFinished) reached = count;
    } else {
        reached = std::clamp(reached, 0, count);
    }
}

void WaypointsPanel::Reset(const InfoRaceValues& v) {
    HudInfoPanel::Reset(v);
    // Writes straight into the shown members, so the first Update compares against current figures
    // instead of leftovers from an earlier race.
    Figures(v, true, waypointCount, waypoint);
    blendTimer = 0.0f;
}

void WaypointsPanel::Update(float dt, const InfoRaceValues& v) {
    HudInfoPanel::Update(dt, v);
    int32_t reached = 0;
    // The new figure goes into a local because it must still be compared with the shown one to
    // start the flash. The count is overwritten directly and never flashes.
    Figures(v, false, waypointCount, reached);
    if (reached != waypoint) {
        waypoint = reached;
        blendTimer = description().blendTime;
    } else {
        blendTimer = std::max(blendTimer - dt, 0.0f);
    }
}

void WaypointsPanel::Draw() const {
    DrawCounter(*this, blendTimer, waypoint, waypointCount);
}

// ---- Ramps.
void RampsPanel::Reset(const InfoRaceValues& v) {
    HudInfoPanel::Reset(v);
    rampsDone = v.rampsDone;
    numRamps = v.numRamps;
    blendTimer = 0.0f;
}

void RampsPanel::Update(float dt, const InfoRaceValues& v) {
    HudInfoPanel::Update(dt, v);
    if (v.rampsDone != rampsDone) {
        rampsDone = v.rampsDone;
        blendTimer = description().blendTime;
    } else {
        blendTimer = std::max(blendTimer - dt, 0.0f);
    }
    numRamps = v.numRamps;
}

void RampsPanel::Draw() const {
    DrawCounter(*this, blendTimer, rampsDone, numRamps);
}

// ---- Time.
void TimePanel::TakeTime(const InfoRaceValues& v) {
    // With keepOpen the value belongs to whoever sets timeLeft from outside, as SetPanelValue
    // does, so the race clocks must not overwrite it.
    if (keepOpen) {
        timeLeft = std::max(timeLeft, 0.0f);
        return;
    }
    float t = v.timeLeft;
    // The limit is held in tenths: 900 becomes 90.0, and with a lap clock of 12.5 the panel shows
    // 77.5. Before lap 1 the full limit stands still.
    if (v.startTime <= 0 && v.timeLimit > 0) {
        t = static_cast<float>(v.timeLimit) * 0.1f;
        if (v.lap > 0) t -= v.lapClock;
    }
    timeLeft = std::max(t, 0.0f);
}

void TimePanel::Reset(const InfoRaceValues& v) {
    HudInfoPanel::Reset(v);
    TakeTime(v);
}

bool TimePanel::Ticks(float previous, float now, float warningSeconds) {
    // True when a whole second is crossed below the warning limit: 5.02 to 4.98 ticks, 4.98 to
    // 4.96 does not. A frame that skips several seconds still ticks once.
    return now < warningSeconds && std::floor(now) < std::floor(previous);
}

void TimePanel::Update(float dt, const InfoRaceValues& v) {
    HudInfoPanel::Update(dt, v);
    const float previous = timeLeft;
    TakeTime(v);
    if (Ticks(previous, timeLeft, descriptions().timerSoundNumSeconds)) {
        ++ticks;
        PlayHudSound(timerSound_);
    }
}

uint32_t TimePanel::Background() const {
    const InfoWarning& w = description().warning;
    const uint32_t base = BaseColour();
    const float T = timeLeft;
    // The tests run from the highest threshold down, so each later line may assume that the time
    // is below the earlier ones. The thresholds must therefore be in descending order.
    if (T >= w.threshold[0]) return ScaleAlpha(base, alpha);
    // With a threshold of 30 and a blend of 2, a time of 29 gives an even mix. A blend of 0 cannot
    // pass this test, so the division is never by 0.
    if (w.threshold[0] - w.blend[0] < T)
        return LerpColour(w.color[0], base, alpha, (w.threshold[0] - T) / w.blend[0]);
    if (T >= w.threshold[1]) return ScaleAlpha(w.color[0], alpha);
    if (w.threshold[1] - w.blend[1] < T)
        return LerpColour(w.color[1], w.color[0], alpha, (w.threshold[1] - T) / w.blend[1]);
    if (T >= w.threshold[2]) return ScaleAlpha(w.color[1], alpha);
    if (w.threshold[2] > 0.0f) {
        // Rounding up to whole blinks makes the cosine start and end on a full turn. A frequency
        // of 1.5 over 5 seconds gives 8 blinks, and the weight of the last colour is 0 both at 5
        // and at 0, so the colour doesn't jump on entry.
        const float n = std::ceil(w.blinkFreq * w.threshold[2]);
        const float phase = n * (T / w.threshold[2]) * kTimeBlinkTurn;
        return LerpColour(w.color[2], w.color[1], alpha, 0.5f - 0.5f * std::cos(phase));
    }
    return ScaleAlpha(w.color[2], alpha);
}

void TimePanel::Draw() const {
    const ReferenceMapping m = MapReference(*this);
    if (!m.valid) return;
    DrawPanelFrame(*this, m, Background());
    char text[32];
    FormatPanelTime(timeLeft, text);
    DrawPanelTextAt(descriptions(), description().text, text, m, alpha);
}

}  // namespace bm
