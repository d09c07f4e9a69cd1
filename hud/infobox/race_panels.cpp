// The race progress panels: position, lap count, lap time, race distance.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "hud/infobox/info_panels.h"

namespace bm {
namespace {

// The flash of a timer running down over a blend time: from the flash
// colour back to the base; a blend time of 0 shows no flash.
uint32_t FlashColour(uint32_t flash, uint32_t base, float alpha, float timer, float blendTime) {
    // With a blend time of 0.4 and 0.1 left, a quarter of the flash colour remains.
    if (timer > 0.0f && blendTime > 0.0f) return LerpColour(flash, base, alpha, timer / blendTime);
    return ScaleAlpha(base, alpha);
}

}  // namespace

// ---- Position.
void PositionPanel::Reset(const InfoRaceValues& v) {
    HudInfoPanel::Reset(v);
    // Copying the position without starting the timer keeps the first Update from flashing over a
    // stale place.
    position = v.position;
    carCount = v.rankedCars;
    leadPos = v.leadPos;
    blendTimer = 0.0f;
    movedBack = false;
}

void PositionPanel::Update(float dt, const InfoRaceValues& v) {
    HudInfoPanel::Update(dt, v);
    if (v.position != position) {
        blendTimer = description().blendTime;
        // Must be worked out before the old position is overwritten. A larger number is a worse
        // place, so going from 3 to 4 counts as moving back.
        movedBack = v.position > position;
        position = v.position;
    } else {
        blendTimer = std::max(blendTimer - dt, 0.0f);
    }
    carCount = v.rankedCars;
    leadPos = v.leadPos;
    pushTimer = std::max(pushTimer - dt, 0.0f);
}

// Restarts the push without a jump in how far it is from its ends. In the last 1.5 seconds the
// timer is mirrored: with 1.0 left it becomes 9.0, as far from 10 as it was from 0. In the middle
// it returns to 8.5, and from 8.5 up it simply runs on.
void PositionPanel::Push() {
    if (pushTimer < 1.5f)
        pushTimer = 10.0f - pushTimer;
    else if (pushTimer < 8.5f)
        pushTimer = 8.5f;
}

uint32_t PositionPanel::Background() const {
    const InfoPanelDescription& d = description();
    uint32_t base = BaseColour();
    // A leadPos other than 0 sets the place to hold: with 3, places 1 to 3 get colorPosOk and
    // place 4 gets colorNotOk.
    if (leadPos != 0) base = position > leadPos ? d.colorNotOk : d.colorPosOk;
    // Losing a place flashes in flashColor and gaining one in flashColorDown.
    return FlashColour(movedBack ? d.flashColor : d.flashColorDown, base, alpha, blendTimer, d.blendTime);
}

void PositionPanel::Draw() const {
    const ReferenceMapping m = MapReference(*this);
    if (!m.valid) return;
    DrawPanelFrame(*this, m, Background());
    char value[16], count[16];
    std::snprintf(value, sizeof value, "%i", position);
    std::snprintf(count, sizeof count, "/%i", carCount);
    DrawValueAndCount(descriptions(), description().pair, value, count, m, alpha);
}

// ---- Lap count.
void LapCountPanel::Reset(const InfoRaceValues& v) {
    HudInfoPanel::Reset(v);
    // The lap number passes the total once the race is over; the cap keeps the panel at 3/3
    // instead of 4/3.
    lap = std::min(v.lap, v.totalLaps);
    totalLaps = v.totalLaps;
    blendTimer = 0.0f;
}

void LapCountPanel::Update(float dt, const InfoRaceValues& v) {
    HudInfoPanel::Update(dt, v);
    // The capped number is the one compared, so crossing the finish after the last lap causes no
    // flash.
    const int32_t l = std::min(v.lap, v.totalLaps);
    if (l != lap) {
        lap = l;
        blendTimer = description().blendTime;
    } else {
        blendTimer = std::max(blendTimer - dt, 0.0f);
    }
    totalLaps = v.totalLaps;
}

void LapCountPanel::Draw() const {
    const ReferenceMapping m = MapReference(*this);
    if (!m.valid) return;
    const InfoPanelDescription& d = description();
    DrawPanelFrame(*this, m, FlashColour(d.flashColor, BaseColour(), alpha, blendTimer, d.blendTime));
    char value[16], count[16];
    std::snprintf(value, sizeof value, "%i", lap);
    std::snprintf(count, sizeof count, "/%i", totalLaps);
    DrawValueAndCount(descriptions(), d.pair, value, count, m, alpha);
}

// ---- Lap time.
namespace {

float RunningTime(const InfoRaceValues& v) {
    return v.alternativeLapTime ? v.raceClock : v.lapClock;
}

}  // namespace

void LapTimePanel::Reset(const InfoRaceValues& v) {
    HudInfoPanel::Reset(v);
    shownTime = 0.0f;
    bestLapSeen = 0.0f;
    state = kRunning;
    stateTimer = 0.0f;
    // Capped here, while Update compares with the uncapped lap. After a reset past the finish, the
    // next Update therefore sees a new lap and loads the final time again.
    lap = std::min(v.lap, v.totalLaps);
}

// A new lap freezes the finished lap's time in a hold state. The hold is followed by a blend that
// fades the frozen time out, then kBlendIn fades the running time in, and kRunning follows. Each
// of these steps lasts as long as stateTimer, which is refilled on every change of state.
void LapTimePanel::Update(float dt, const InfoRaceValues& v) {
    HudInfoPanel::Update(dt, v);
    const InfoPanelDescription& d = description();
    const int32_t L = v.lap;
    const float B = v.bestLapTime;
    if (L != lap) {
        lap = L;
        const float T = v.lastLapTime;
        shownTime = T;
        // bestLapTime may already include the lap just finished, so the lap must also beat the
        // best from the previous frame. With an old best of 62.0, a lap of 61.4 is held as best,
        // while a repeat of 62.0 is held only as last. A value of 0 means that there is no best
        // yet.
        if (L > 1 && (B == 0.0f || T <= B) && (bestLapSeen == 0.0f || T < bestLapSeen) &&
            d.holdBestTime > 0.0f) {
            state = kHoldBest;
            stateTimer = d.holdBestTime;
        } else if (L > v.totalLaps || (L > 1 && d.holdLastTime > 0.0f)) {
            // Past the final lap this state is entered even with a hold time of 0, because the
            // final time has to stay up.
            state = kHoldLast;
            stateTimer = d.holdLastTime;
        } else {
            shownTime = RunningTime(v);
        }
    } else {
        switch (state) {
            case kRunning:
                shownTime = lap < 1 ? 0.0f : RunningTime(v);
                break;
            case kHoldLast:
            case kHoldBest:
                if (lap > v.totalLaps) break;  // the final time stays
                stateTimer -= dt;
                if (!(stateTimer > 0.0f)) {
                    // A negative blend time goes straight back to running. A blend time of 0 still
                    // enters the blend state, which the next Update leaves.
                    state = d.blendTime >= 0.0f ? (state == kHoldLast ? kBlendLast : kBlendBest) : kRunning;
                    stateTimer = d.blendTime;
                }
                break;
            case kBlendLast:
            case kBlendBest:
                stateTimer -= dt;
                // The held text has faded to nothing by now, so the number can change to the
                // running time unseen.
                if (stateTimer <= 0.0f) {
                    state = kBlendIn;
                    stateTimer = d.blendInTime;
                }
                break;
            case kBlendIn:
            default:
                shownTime = lap < 1 ? 0.0f : RunningTime(v);
                stateTimer -= dt;
                if (stateTimer <= 0.0f) {
                    state = kRunning;
                    stateTimer = 0.0f;
                }
                break;
        }
    }
    // Stored after the lap test, which needs the best time as it stood one frame earlier.
    bestLapSeen = B;
}

uint32_t LapTimePanel::Background() const {
    const InfoPanelDescription& d = description();
    const uint32_t base = BaseColour();
    // A blend of no length is over at once.
    const float blend = d.blendTime > 0.0f ? stateTimer / d.blendTime : 0.0f;
    switch (state) {
        case kHoldLast:
            return ScaleAlpha(d.colorLast, alpha);
        case kBlendLast:
            return LerpColour(d.colorLast, base, alpha, blend);
        case kHoldBest:
            return ScaleAlpha(d.colorBest, alpha);
        case kBlendBest:
            return LerpColour(d.colorBest, base, alpha, blend);
        default:
            return ScaleAlpha(base, alpha);
    }
}

// Falls from 1 to 0 as the held time fades out, then rises again for the running time. With both
// times at 0.5 and 0.2 left, the factor is 0.4 on the way out and 0.6 on the way in. A length of 0
// gives the end value at once.
float LapTimePanel::TextFactor() const {
    const InfoPanelDescription& d = description();
    if (state == kBlendLast || state == kBlendBest)
        return d.blendTime > 0.0f ? std::clamp(stateTimer / d.blendTime, 0.0f, 1.0f) : 0.0f;
    if (state == kBlendIn)
        return d.blendInTime > 0.0f ? std::clamp(1.0f - stateTimer / d.blendInTime, 0.0f, 1.0f) : 1.0f;
    return 1.0f;
}

void LapTimePanel::Draw() const {
    const ReferenceMapping m = MapReference(*this);
    if (!m.valid) return;
    DrawPanelFrame(*this, m, Background());
    char text[32];
    FormatPanelTime(shownTime, text);
    DrawPanelTextAt(descriptions(), description().text, text, m, alpha * TextFactor());
}

// ---- Race distance.
int32_t RaceDistPanel::Percent(const InfoRaceValues& v) {
    if (v.circuit) {
        // On a circuit only lap 1 is measured. Lap 0 gives 0 and later laps give 100; within lap
        // 1, 1250 of 5000 gives 25.
        if (v.lap == 0) return 0;
        if (v.lap != 1) return 100;
        if (!(v.trackLength > 0.0f)) return 0;
        const float p = std::floor(v.lapDistance / v.trackLength * 100.0f);
        return static_cast<int32_t>(std::clamp(p, 0.0f, 100.0f));
    }
    const float span = v.finishDistance - v.startDistance;
    if (span == 0.0f) return 0;  // start and finish in one place: nothing to measure
    // The signs cancel when the route runs towards smaller distances: from 5000 to 1000, a car at
    // 4000 has covered -1000 of -4000, which is 25 percent.
    const float p = std::floor((v.trackDistance - v.startDistance) * 100.0f / span);
    // std::clamp lets a NaN through, and converting one to an integer is undefined, so it is
    // turned into 0 first.
    return static_cast<int32_t>(std::clamp(std::isnan(p) ? 0.0f : p, 0.0f, 100.0f));
}

void RaceDistPanel::Reset(const InfoRaceValues& v) {
    HudInfoPanel::Reset(v);
    percent = Percent(v);
}

void RaceDistPanel::Update(float dt, const InfoRaceValues& v) {
    HudInfoPanel::Update(dt, v);
    percent = Percent(v);
}

void RaceDistPanel::Draw() const {
    const ReferenceMapping m = MapReference(*this);
    if (!m.valid) return;
    DrawPanelFrame(*this, m, ScaleAlpha(BaseColour(), alpha));
    char text[16];
    std::snprintf(text, sizeof text, "%i%%", percent);
    DrawPanelTextAt(descriptions(), description().text, text, m, alpha);
}

}  // namespace bm
