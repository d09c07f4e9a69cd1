/*
 * Decides when a car has passed its next waypoint or track gate and carries out what follows from
 * it. UpdateWaypointCheckpoints serves the player's car in races over waypoints, with a gate, stop
 * or contact test chosen by RaceInfo.WaypointObj; UpdateTrackCheckpoints tests gates along a
 * track. Both take NextWaypoint + 1 as the target and keep CheckpointTarget and CheckpointSide in
 * the car between steps, since a crossing shows only by comparing two steps. A pass updates the
 * shared waypoint entries, then the signal and the time messages.
 */
#include "control/checkpoints.h"

#include <algorithm>
#include <cmath>

#include "audio/sound_system.h"
#include "control/car_flags.h"
#include "control/car_wrecks.h"
#include "control/marker_zones.h"
#include "control/race_load.h"
#include "control/waypoint_choice.h"
#include "platform/config.h"
#include "platform/vec3.h"
#include "race/race_info.h"
#include "race/race_interfaces.h"
#include "race/race_state.h"
#include "race/replay_state.h"
#include "roads/road_state.h"

namespace bm {
namespace {

using race_cars::Computer;

float GameTime() {
    return CurrentReplayState().RaceClock;
}

// The signed distance of the car from the waypoint's gate plane (the
// waypoint's third orientation column), and the offset to the waypoint.
float GateSide(const WaypointEntry& w, const CarMotion& car, float d[3]) {
    // The offset runs from the car to the gate, so the result is positive while the gate lies
    // ahead along its third axis and turns negative beyond it.
    for (int k = 0; k < 3; ++k)
        d[k] = w.position[k] - car.Pos[k];
    return d[0] * w.orientation[2] + d[1] * w.orientation[5] + d[2] * w.orientation[8];
}

// A gate is passed on a change of side; the first test against a new
// target only records the side.
bool CrossedGate(CarRaceState& car, int32_t target, float side) {
    const bool known = car.CheckpointTarget == target;
    // A stored side of 3 and a new one of -1 give -3, a crossing; so does a side of exactly 0, and
    // either direction counts. The caller has to store the new side afterwards, or the next step
    // compares with a stale one.
    const bool crossed = known && car.CheckpointSide * side <= 0.0f;
    car.CheckpointTarget = target;
    return crossed;
}

void CallCheckpointScript(const WreckLinks& links, const char* name, const CarCore& car) {
    if (links.Script == nullptr) return;
    const ScriptArg arg = ScriptArg::CarIndex(car.Slot);
    links.Script->Call(name, {&arg, 1});
}

void CallWaypointDone(const WreckLinks& links, const CarCore& car, int32_t index) {
    if (links.Script == nullptr) return;
    const ScriptArg args[] = {ScriptArg::CarIndex(car.Slot), ScriptArg::Int(index)};
    links.Script->Call("OnWaypointDone", args);
}

void Blink(const CarRaceState& car, bool inside) {
    // A negative marker index means that no marker is shown.
    const int32_t marker = CurrentRaceLoad().IntermediateMarker;
    if (marker >= 0) SetMarkerColour(marker, inside ? ZoneBlinkColour(car.RaceTime) : 0u);
}

}  // namespace

void PlayWaypointSignal(const float* position, float distance) {
    const int32_t voice = SoundSystem::PlaySampleIfSpare(CurrentRaceSamples().samples[kRaceWaypoint], 0, 2);
    // Without a free voice there is nothing to adjust; without a position the sample plays on,
    // unplaced.
    if (voice < 0 || position == nullptr) return;
    if (Config.SoundEnable)
        SoundSystem::SetVoicePosition(voice, position[0] * 0.1f, position[1] * 0.1f, position[2] * 0.1f);
    SoundSystem::SetVoiceVolume(voice, SampleVolumes.Volumes.Signal * SoundLevels.EffectLevel.load());
    SoundSystem::SetVoiceDistance(voice, distance);
}

void UpdateWaypointCheckpoints(WaypointCar car, float frameTime, const WreckLinks& links) {
    CarCore& carCore = car;
    const CarMotion& carMotion = car;
    CarRaceState& carRaceState = car;
    CarRespawnState& carRespawnState = car;
    // 1.
    if (!links.Cars || carCore.Slot != links.Cars->PlayerCar()) return;
    std::vector<WaypointEntry>& points = Roads().waypoints.entries;
    // 2.
    if (RaceInfo.WaypointsFree != 0 && carRaceState.NextWaypoint >= 0) ChooseNextWaypoint(car);
    // 3.
    const auto count = static_cast<int32_t>(points.size());
    // NextWaypoint holds the index before the target, so -1 makes waypoint 0 the target.
    const int32_t n = carRaceState.NextWaypoint + 1;
    const int32_t last = count - 1;
    carRaceState.SlowDownHint = 0;
    // 4.
    if (n >= count || n < 0) {
        carRaceState.StopHold = 0.0f;
        return;
    }
    // 5.
    WaypointEntry& w = points[static_cast<size_t>(n)];
    float d[3];
    const float side = GateSide(w, car, d);
    // Inside a stop: a waypoint before the last is passed after StopTime
    // there, the last one once the car has all but stopped.
    auto holdAtStop = [&]() {
        // With a StopTime of 2 s and steps of 0.5 s the fourth step inside passes. At the last
        // waypoint time does not count; the hint stays set until the speed falls below 1.
        if (n < last) {
            carRaceState.StopHold += frameTime;
            return carRaceState.StopHold >= RaceInfo.StopTime;
        }
        if (carMotion.Speed < 1.0f) return true;
        carRaceState.SlowDownHint = 1;
        return false;
    };
    // Waypoint 0 needs no test and is passed at once, which makes waypoint 1 the first real
    // target.
    bool passed = n == 0;
    if (!passed) {
        switch (RaceInfo.WaypointObj) {
            case 0:
                // CrossedGate stands first because it must record the target in each step. A
                // crossing out of reach is used up as well, since the side is stored regardless,
                // and the car has to cross again.
                passed = CrossedGate(car, n, side) && Length(LoadVec3(d)) < kGateReach;
                carRaceState.CheckpointSide = side;
                break;
            case 1:
            case 4:
            case 5: {
                // The zone is a flat circle with a height window from 5 below to 50 above the
                // waypoint. Leaving it clears the hold time, so the stop has to be made in one
                // stay.
                const float height = carMotion.Pos[1] - w.position[1];
                const bool inside = GroundDistance(w.position, carMotion.Pos) < kStopZoneRadius &&
                                    height > -5.0f && height < 50.0f;
                if (!inside) {
                    carRaceState.StopHold = 0.0f;
                    Blink(car, false);
                    return;
                }
                passed = holdAtStop();
                Blink(car, true);
                break;
            }
            case 2:
                // This case measures the full distance in space and has no blinking marker.
                if (Length(LoadVec3(d)) >= RaceInfo.ContactSize) {
                    carRaceState.StopHold = 0.0f;
                    return;
                }
                passed = holdAtStop();
                break;
            default:
                break;
        }
    }
    if (!passed) return;
    // 6.
    carRaceState.StopHold = 0.0f;
    // In these entries 1 marks the waypoint to head for next and 0 one that is done with.
    w.reached = 0;
    w.value1 = GameTime();
    if (n < last) points[static_cast<size_t>(n + 1)].reached = 1;
    // Advanced before the script is called, so the script already sees the new state.
    carRaceState.NextWaypoint = n;
    if (n > 0) CallWaypointDone(links, car, n);
    // An explicit set-back point belongs to the stretch just finished; with the flag cleared,
    // ChoosePlace no longer uses it.
    carRespawnState.HasRespawnPoint = 0;
    // 7.
    if (n >= last) {
        // The respawn step treats a car with this flag as settled and starts no off-track set-back
        // for it.
        carCore.Flags |= kCarOutOfRace;
        CallCheckpointScript(links, "OnRaceFinished", car);
    }
    // 8.
    if (n > 0) PlayWaypointSignal(w.position, 30.0f);
    // 9.
    if (CurrentRaceState().RaceMode == kModeCheckpoint) AddCheckpointTime(n, car, links);
    // 10.
    if (RaceInfo.WaypointsFree != 0) ChooseNextWaypoint(car);
}

void UpdateTrackCheckpoints(TrackCheckpointCar car, const WreckLinks& links) {
    const CarCore& carCore = car;
    CarRaceState& carRaceState = car;
    const CarScriptFields& carScriptFields = car;
    std::vector<WaypointEntry>& points = Roads().waypoints.entries;
    const TrackRoads& track = Roads().track;
    const auto count = static_cast<int32_t>(points.size());
    if (count == 0) return;
    // 1.
    const int32_t last = count - 1;
    int32_t n = carRaceState.NextWaypoint + 1;
    // On a closed track the last entry is never the target: with 5 entries the targets run 0, 1,
    // 2, 3 and then 0 again. On an open track all 5 are passed in turn, and nothing follows.
    if (track.closed) {
        if (n >= last) n = 0;
    } else {
        // The finish gate of an open track passes once.
        if (carRaceState.NextWaypoint >= last) return;
        n = std::min(n, last);
    }
    n = std::max(n, 0);
    // 2.
    WaypointEntry& w = points[static_cast<size_t>(n)];
    float d[3];
    const float s = GateSide(w, car, d);
    // 3.
    if (!CrossedGate(car, n, s)) {
        carRaceState.CheckpointSide = s;
        return;
    }
    // 4. The checkpoint records hold 48 checkpoints; one beyond them has
    // no record of its own.
    const CheckpointRecord none;
    const CheckpointRecord& record =
        n < kCheckpointRecordCount ? RaceInfo.Checkpoints.records[static_cast<size_t>(n)] : none;
    float halfWidth = 0.0f;
    if (!track.segments.empty()) {
        const int32_t segments = std::max(track.count, 1);
        // A record's segment may exceed the loaded track, so it is clamped to what both the count
        // and the vector hold.
        const int32_t segment =
            std::clamp(static_cast<int32_t>(record.segment), 0,
                       std::min(segments, static_cast<int32_t>(track.segments.size())) - 1);
        const TrackSegment& seg = track.segments[static_cast<size_t>(segment)];
        // The wider side counts, scaled to a tenth. Edges of -120 and 90 give 12, and with the
        // margin of 10 the car must cross less than 22 from the gate's centre.
        halfWidth = static_cast<float>(std::max(std::abs(static_cast<int32_t>(seg.leftEdge)),
                                                std::abs(static_cast<int32_t>(seg.rightEdge)))) *
                    0.1f;
    }
    if (Length(LoadVec3(d)) >= halfWidth + 10.0f) {
        // The side is stored although the pass failed, so a crossing too far out does not count
        // later when the car comes closer.
        carRaceState.CheckpointSide = s;
        return;
    }
    // 5.
    w.reached = 0;
    w.value1 = GameTime();
    if (n < count - 2) points[static_cast<size_t>(n + 1)].reached = 1;
    carRaceState.NextWaypoint = n;
    // 6.
    const int32_t k = carScriptFields.Lap == 0 ? n + 1 : n;
    // Gate 0 gets a positioned signal only on lap 0, where k is 1; on later laps k is 0 and no
    // position is passed.
    PlayWaypointSignal(!Computer(car) && k > 0 ? w.position : nullptr, 30.0f);
    const int32_t mode = CurrentRaceState().RaceMode;
    // 7.
    if (mode == kModeTrackCheckpoint) {
        if (carScriptFields.Lap <= RaceInfo.TotalLaps) AddCheckpointTime(n, car, links);
        carRaceState.CheckpointSide = s;
        return;
    }
    // 8.
    if (mode == kModeRallye && links.Cars && carCore.Slot == links.Cars->PlayerCar()) {
        // The text shows the time since the previous gate less the record's value: clocks of 62.5
        // and 40 with a value of 20 show 2.50. From lap 2 on, gate 0 has 3.5 taken off its value,
        // as in AddCheckpointTime.
        float bonus = record.value;
        if (n == 0 && carScriptFields.Lap >= 2) bonus -= 3.5f;
        if (!(carScriptFields.Lap <= 1 && n == 0))
            ShowCheckpointTime(car, (carRaceState.LapClock - carRaceState.CheckpointClock) - bonus, links);
        carRaceState.CheckpointSide = s;
        // The next gate's time is measured from here, so this comes after the message that still
        // needs the old clock.
        carRaceState.CheckpointClock = carRaceState.LapClock;
        return;
    }
    // 9.
    carRaceState.CheckpointSide = s;
}

}  // namespace bm
