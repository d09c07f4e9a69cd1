/*
 * Runs a camera sequence from start to end: a start stamps the game clock, each frame turns the
 * clock since that stamp into a path time, and the last key, a stop time, a stop or a skip ends
 * it. Every end goes through FinishStuntCamera, with notification only from AdvanceStuntCamera.
 * The state sits in the linked sequence and the keys in the active path, which must be filled
 * before StartStuntCamera.
 */
#include "racecamera/stunt_sequence.h"

#include <algorithm>

#include "camera/render_view.h"
#include "race/race_state.h"
#include "racecamera/stunt_path.h"
#include "vehicles/car_core.h"
#include "vehicles/car_race_state.h"

namespace bm {

namespace {

void MarkCut(const StuntCameraLinks& links) {
    if (links.View != nullptr) links.View->cut = true;
}

bool HasKeys() {
    return ActiveStuntCameraPath().count > 0;
}

}  // namespace

bool StuntCameraRunning(const StuntCameraLinks& links) {
    return links.Sequence != nullptr && links.Sequence->Running;
}

void FinishStuntCamera(bool notify, const StuntCameraLinks& links) {
    if (links.Sequence == nullptr) return;
    StuntCameraSequence& s = *links.Sequence;
    StuntCameraScript* script = links.Script;
    // Without a script the value counts as none, so Release and CallDone below are reached only
    // with a non-null script. A value of -1 goes to CallDone but has no reference to release.
    const int32_t value = script != nullptr ? s.ValueRef : kNoStuntValue;
    if (!notify) {
        if (value >= 0) script->Release(value);
        s.Time = 0.0f;
        s.StopAfter = -1.0f;
        s.ValueRef = kNoStuntValue;
        s.Running = false;
        MarkCut(links);
        if (links.Cars) {
            for (int32_t i = 0; i < links.Cars->Count(); ++i) {
                const CarCore& core = (*links.Cars)[i];
                CarStepState& step = (*links.Cars)[i];
                if (core.Active != 0 && step.BlackoutTimer > 1.0f) step.BlackoutTimer = 1.0f;
            }
        }
        CameraCutFlag = true;
        return;
    }
    // Cleared before CallDone, because the callback may start another sequence. That start
    // finishes without notification first, and a value still stored here would be released there
    // and again below; clearing afterwards would wipe out the new sequence.
    s.ValueRef = kNoStuntValue;
    s.Running = false;
    MarkCut(links);
    if (value != kNoStuntValue) {
        script->CallDone(value);
        if (value >= 0) script->Release(value);
    }
    if (!(s.Running && HasKeys())) s.StopAfter = -1.0f;
    CameraCutFlag = true;
}

void StartStuntCamera(int32_t valueRef, float gameClock, const StuntCameraLinks& links) {
    if (links.Sequence == nullptr) return;
    StuntCameraSequence& s = *links.Sequence;
    // 4. A stop time set before carries over.
    const float stopAfter = s.StopAfter;
    // Resets StopAfter to -1, hence the copy above, and releases a value the previous sequence
    // still holds.
    FinishStuntCamera(false, links);
    s.StartClock = gameClock;
    s.StopAfter = stopAfter;
    // 5. and 6.
    s.ValueRef = valueRef;
    s.Running = true;
    s.NoSuccessor = true;
    MarkCut(links);
    // 7.
    if (links.Script != nullptr && valueRef != kNoStuntValue)
        s.NoSuccessor = !links.Script->HasSuccessor(valueRef);
    // 8.
    s.ReplayOrbitCamera = false;
    CameraCutFlag = true;
}

bool PlayStuntCamera(const StuntCameraKey* keys, int32_t count, int32_t valueRef, float gameClock,
                     const StuntCameraLinks& links) {
    StuntCameraPath& path = ActiveStuntCameraPath();
    // 2.
    if (count <= 0 || keys == nullptr || !path.Reserve(count)) {
        path.count = 0;
        return false;
    }
    // 3. The keys are prepared already.
    std::copy_n(keys, count, path.keys.get());
    path.count = count;
    path.firstTime = keys[0].time;
    path.lastTime = keys[count - 1].time;
    // 4. to 8.
    StartStuntCamera(valueRef, gameClock, links);
    return true;
}

void StopStuntCamera(float seconds, bool haveSeconds, const StuntCameraLinks& links) {
    if (haveSeconds && seconds > 0.0f) {
        if (links.Sequence != nullptr) links.Sequence->StopAfter = seconds;
        return;
    }
    FinishStuntCamera(false, links);
}

void SkipStuntCamera(RaceState& race, const StuntCameraLinks& links) {
    if (!StuntCameraRunning(links)) return;
    StuntCameraSequence& s = *links.Sequence;
    // Read before the finish, which sets Time to 0. With the last key at 12 and Time at 4.5, both
    // race clocks gain 7.5.
    const float remaining = ActiveStuntCameraPath().lastTime - s.Time;
    FinishStuntCamera(false, links);
    race.PhaseTimer += remaining;
    race.RaceClockAll += remaining;
}

void CountDownStuntCameraStop(float frameTime, bool leaving, const StuntCameraLinks& links) {
    if (!StuntCameraRunning(links)) return;
    StuntCameraSequence& s = *links.Sequence;
    if (leaving || !HasKeys() || !(s.StopAfter >= 0.0f)) return;
    s.StopAfter -= frameTime;
    if (s.StopAfter <= 0.0f) FinishStuntCamera(false, links);
}

bool AdvanceStuntCamera(float& gameClock, float frameTime, bool leaving, const StuntCameraLinks& links) {
    if (!StuntCameraRunning(links) || !HasKeys()) return false;
    StuntCameraSequence& s = *links.Sequence;
    // 2.
    const float lookAhead = leaving ? 0.0f : frameTime;
    s.Time = gameClock - s.StartClock + lookAhead;
    // 3.
    const float last = ActiveStuntCameraPath().lastTime;
    if (s.Time >= last) {
        const float clock = gameClock;
        // With a start at 90, a last key at 10 and a clock of 100.03, the callback sees 100. A
        // successor started from that clock has its first time at 0.03 plus the look-ahead, so the
        // overshoot is not lost.
        gameClock = s.StartClock + last;
        FinishStuntCamera(true, links);
        gameClock = clock;
        if (s.Running && HasKeys()) {
            s.Time = std::min(gameClock - s.StartClock + lookAhead, ActiveStuntCameraPath().lastTime);
        }
    }
    // 4.
    return s.Running && HasKeys();
}

void StuntCameraFade(StuntCameraSequence& s, float& blackoutTimer) {
    const float left = ActiveStuntCameraPath().lastTime - s.Time;
    if (s.NoSuccessor && (s.StopAfter < 0.0f || s.StopAfter > left)) s.StopAfter = left;
    // The added 1 is the value to which FinishStuntCamera lowers a higher timer: with 0.4 left the
    // timer starts at 1.4. A timer already above 0 is left alone, so the fade does not restart
    // each frame.
    if (blackoutTimer <= 0.0f && s.StopAfter >= 0.0f && s.StopAfter < 1.0f)
        blackoutTimer = s.StopAfter + 1.0f;
}

}  // namespace bm
