/*
 * Drives one race frame from the loader's flags: a finished or failed load is taken over once,
 * while the loader's handle is still open, and later frames measure their time and run a
 * simulation step. The links and the frame state sit in one static record that the setters, the
 * clock and the step share. The time must be measured before the step, because the step and the
 * race clock take it from CurrentFrameTime.
 */
#include "race/control/race_frame.h"

#include <algorithm>
#include <cmath>

#include "audio/sound_system.h"
#include "physics/entity_grid.h"
#include "platform/clock.h"
#include "platform/text/text_database.h"
#include "race/control/leave_race.h"
#include "race/control/race_load.h"
#include "race/control/simulation_step.h"
#include "race/frame_time.h"
#include "race/race_interfaces.h"
#include "race/race_loader.h"
#include "race/race_menu_state.h"
#include "race/replay_state.h"

namespace bm {
namespace {

constexpr float kMaxFrameTime = 0.2f;
constexpr float kStartFrameTime = 0.03f;
constexpr uint32_t kStartInterval = 30;
constexpr int32_t kStartFrames = 2;
constexpr float kCaptureFrameTime = 0.04f;
constexpr float kPortCheckDelay = 0.5f;
constexpr uint32_t kRestartInterval = 20;

struct FrameRecords {
    RaceFrameLinks links;
    RaceFrameState state;
};
FrameRecords& Records() {
    static FrameRecords records;
    return records;
}

uint32_t NowMs() {
    bm::Clock* clock = Records().links.FrameClock;
    return FrameClockMs(clock != nullptr ? *clock : SystemClock());
}

void SetRaceEventText(const char* text) {
    TextDatabase* database = Records().links.Database;
    if (database == nullptr) return;
    DbCell& cell = database->GetCell(kRaceEventTable, kRaceEventTextRow, kRaceEventColumn);
    if (!cell.IsEmptyCell()) cell.SetText(text);
}

bool PlaybackMode() {
    return CurrentReplayState().ReplayPlaying != 0;
}

}  // namespace

uint32_t FrameClockMs(bm::Clock& clock) {
    // Adding 0.5 before the floor rounds to the nearest millisecond: 1.2346 s gives 1235.
    const double ms = std::floor(clock.Seconds() * 1000.0 + 0.5);
    // Going through 64 bits keeps the low 32 bits, so the count wraps to 0 after about 49.7 days;
    // a direct conversion of a larger double would be undefined.
    return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(ms)));
}

RaceFrameState& CurrentRaceFrame() {
    return Records().state;
}

void SetRaceFrameLinks(const RaceFrameLinks& links) {
    Records().links = links;
}
const RaceFrameLinks& CurrentRaceFrameLinks() {
    return Records().links;
}

// The result is also stored in CurrentFrameTime, and the time scale is used up by the call, so a
// second call in the same frame would lose the scale and measure almost nothing.
float MeasureFrameTime(RaceFrameState& frame, uint32_t nowMs) {
    FrameTimeState& time = CurrentFrameTime();
    // 6.
    frame.PreviousFrameTime = time.FrameTime;
    // 7.1. and 7.2.
    const uint32_t interval = nowMs - frame.LastFrameStamp;
    // The unsigned difference stays right across a wrap of the clock: 5 - 4294967290 gives 11 ms.
    frame.LastFrameStamp = nowMs;
    // Half the sum of the last two intervals, in seconds, which evens out jitter: 16 ms and 20 ms
    // give 36 * 0.0005 = 0.018 s.
    float frameTime = static_cast<float>(frame.PreviousInterval + interval) * 0.0005f;
    frame.PreviousInterval = interval;
    // 7.3.
    frameTime = std::min(time.TimeScale * frameTime, kMaxFrameTime);
    // 7.4.
    if (frame.StartFrameCount < kStartFrames) {
        ++frame.StartFrameCount;
        frameTime = std::min(frameTime, kStartFrameTime);
        // The stored interval is cut as well, or the long pause of a load would return in the next
        // frame's average: 900 ms is kept as 30.
        if (interval > kStartInterval) frame.PreviousInterval = kStartInterval;
    }
    // 7.5.
    if (frame.FrameCapture != 0) {
        // Capture replaces the measured time with a fixed one, so the race advances evenly however
        // long a frame takes to save; at scale 1 that is 25 frames per race second.
        frameTime = time.TimeScale * kCaptureFrameTime;
        frame.PreviousFrameTime = frameTime;
    }
    // 7.6.
    time.TimeScale = 1.0f;
    time.FrameTime = frameTime;
    return frameTime;
}

void RestartFrameClock(uint32_t nowMs) {
    RaceFrameState& frame = Records().state;
    frame.LastFrameStamp = nowMs;
    // A nominal interval stands in for the one before the restart: restarted at 1000, a frame at
    // 1020 gets (20 + 20) * 0.0005 = 0.02 s.
    frame.PreviousInterval = kRestartInterval;
}

void RunRaceFrame() {
    static const SimulationStepInputs kNoInputs;
    RaceFrameHost* host = Records().links.Host;
    const SimulationStepInputs* inputs = host != nullptr ? host->StepInputs() : nullptr;
    RunSimulationStep(inputs != nullptr ? *inputs : kNoInputs);
    if (host != nullptr) host->StepDone();
    // The replay recorder's clock, as the recorder will advance it.
    ReplayState& replay = CurrentReplayState();
    // Advanced after the step, so during the step the clock still holds the time before this
    // frame; in playback it is left alone here.
    if (replay.ReplayPlaying == 0) replay.RaceClock += CurrentFrameTime().FrameTime;
}

void RunRaceModeFrame() {
    FrameRecords& r = Records();
    RaceFrameState& frame = r.state;
    const RaceLeaveLinks leave{r.links.Events, r.links.Database};
    // 1.
    if (LoaderBusy.load(std::memory_order_acquire) != 0) return;
    // 2.
    if (LoadFailed.load(std::memory_order_acquire) != 0) {
        // A closed handle means this failure was already handled, so the disc error is reported
        // once and later frames stop here.
        if (!LoaderHandleOpen()) return;
        CloseLoaderHandle();
        frame.PortCheckDelay = kPortCheckDelay;
        if (!PlaybackMode()) UnloadRace(false);
        ReportBadDisc(leave);
        return;
    }
    // 3.
    if (RaceReady.load(std::memory_order_acquire) == 0) return;
    // 4.
    if (LoaderHandleOpen()) {
        CloseLoaderHandle();
        SoundSystem::RestartStream();
        // Counting the start frames from 0 again puts the 0.03 s cap on the first two frames after
        // the load.
        frame.StartFrameCount = 0;
        frame.PortCheckDelay = kPortCheckDelay;
        if (!PlaybackMode()) {
            // The options go in before the ready event is posted, so whoever handles the event
            // finds them applied.
            if (r.links.Host != nullptr) r.links.Host->ApplyOptions();
            SetRaceEventText("LoadReadyRace");
            if (r.links.Events != nullptr) r.links.Events->PostEvent("LoadReadyRace", 0);
        } else {
            SetRaceEventText("LoadReadyReplay");
        }
    }
    // 5.
    if (CurrentRaceMenuState().BackgroundCount != 0) return;
    // 6. and 7.
    MeasureFrameTime(frame, NowMs());
    // 8. to 11. (The render statistics, the light flares, the fog and the
    // render targets come with the race's drawing.)
    // 12.
    bool replayFrame = false;
    // The menu holds back the step but not the clock: time is still measured, so closing the menu
    // causes no jump.
    if (CurrentRaceMenuState().InRaceMenu != 0) {
        // (The in-race-menu frame comes with the in-race menu.)
    } else if (!PlaybackMode()) {
        RunRaceFrame();
        frame.ReplayRanLast = 0;
    } else {
        // (The replay frame comes with the replay.)
        frame.ReplayRanLast = 1;
        replayFrame = true;
    }
    // Holds when this frame's step itself switched playback on, or when playback is on under the
    // menu and the last frame run was a live one.
    if (!replayFrame && frame.ReplayRanLast == 0 && PlaybackMode()) {
        // No proximity pair of the live race survives into the playback.
        ClearEntityGrid(RaceEntityGrid);
        ReportEntityGridChanges(RaceEntityGrid, nullptr);
    }
    ++frame.FramesRun;
    // 13. and 14. (The device state comes with the race's drawing.)
}

}  // namespace bm
