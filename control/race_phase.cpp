#include "control/race_phase.h"

#include <algorithm>

#include "control/car_explosion.h"
#include "control/car_flags.h"
#include "vehicles/car.h"

namespace bm {
namespace {

using namespace race_cars;

constexpr float kStandardCountdown = 4.0f;
constexpr float kShortCountdown = 1.0f;
constexpr float kFarOffTrackEnter = 240.0f;  // units beyond the road's extents
constexpr float kFarOffTrackLeave = 120.0f;
constexpr float kFlyingAlignLead = 4.5f;
constexpr float kDeepWater = 10.0f;

bool IsStandardStart(int32_t mode) {
    switch (mode) {
        case kModeSingleRace:
        case kModeTrackCheckpoint:
        case kModeKORace:
        case kModeFoxHunting:
        case kModeRallye:
        case kModeDestroy:
        case kModeHitCount:
        case kModeStop:
        case kModeContact:
        case kModeBrakeFail:
            return true;
        default:
            return false;
    }
}

bool IsTenSecondEnding(int32_t mode) {
    switch (mode) {
        case kModeSingleRace:
        case kModeWaypoint:
        case kModeCheckpoint:
        case kModeKORace:
        case kModeFoxHunting:
        case kModeRallye:
        case kModeSpeed:
            return true;
        default:
            return false;
    }
}

// Releases every held car into first gear.
void ReleaseAllHeld(CarArray& cars) {
    for (int32_t i = 0; i < CarCount(cars); ++i) {
        Car& car = cars[i];
        if (!Held(car)) continue;
        car.Flags &= ~kCarHeldAtStart;
        car.Gear = 1;
    }
}

// The end of a fixed countdown: every held car away, the clock running and
// the next phase begun.
void ReleaseAndEnter(RaceState& state, CarArray& cars, int32_t phase) {
    ReleaseAllHeld(cars);
    state.RacePhase = phase;
    state.RaceClockRunning = 1;
    state.PhaseTimer = 0.0f;
}

void SetAllStartDelays(CarArray& cars, float delay) {
    for (int32_t i = 0; i < CarCount(cars); ++i)
        cars[i].StartDelay = delay;
}

// The standard start and mode 17: each car's delay from the countdown, the
// release of those whose delay ran out, and the phase change once every
// participant is away.
void StaggeredRelease(RaceState& state, CarArray& cars, const RaceInfoBlock& race,
                      RacePhaseServices* services) {
    const bool flying = race.FlyingStart != 0;
    const float extra = FlyingStartExtra(state, race);
    int32_t participants = 0;
    int32_t released = 0;
    for (int32_t i = 0; i < CarCount(cars); ++i) {
        Car& car = cars[i];
        car.StartDelay = kStandardCountdown - state.PhaseTimer + extra;
        if (!(car.StartDelay > 0.0f) && Held(car)) {
            car.Flags &= ~kCarHeldAtStart;
            if (flying) {
                if (services != nullptr) services->ResetSpeedControl(i);
            } else {
                car.Gear = 1;
            }
        }
        if (car.IsParticipant != 0) {
            ++participants;
            if (!Held(car)) ++released;
        }
    }
    state.NumCarsAtStart = participants;
    if (released > 0) state.RaceClockRunning = 1;
    if (released == participants) {
        state.PhaseTimer = 0.0f;
        state.RacePhase = kPhaseRunning;
    }
}

// Aligns the countdown once to the player's flying approach.
void AlignFlyingStart(RaceState& state, const CarArray& cars, const RaceInfoBlock& race,
                      const RacePhaseInputs& inputs, bool trackLoaded) {
    if (state.FlyingStartTimed != 0) return;
    if (race.FlyingStart == 0 || !trackLoaded || !(state.FlyingStartSpeed > 0.0f)) return;
    const TrackRoads& track = *inputs.Track;
    const int32_t player = cars.PlayerCar;
    if (state.StartSegment >= 0 && static_cast<size_t>(state.StartSegment) < track.segments.size() &&
        player >= 0 && static_cast<size_t>(player) < inputs.TrackPositions.size()) {
        const float toLine = track.segments[static_cast<size_t>(state.StartSegment)].distance -
                             inputs.TrackPositions[static_cast<size_t>(player)].distance;
        const float t = toLine * 0.1f / state.FlyingStartSpeed - kFlyingAlignLead;
        if (t > 0.0f) state.PhaseTimer = -t + inputs.FrameTime;
    }
    state.FlyingStartTimed = 1;
}

void UpdateFarOffTrack(CarArray& cars, const RacePhaseInputs& inputs) {
    for (int32_t i = 0; i < CarCount(cars); ++i) {
        Car& car = cars[i];
        if (car.IsParticipant == 0 || static_cast<size_t>(i) >= inputs.TrackPositions.size()) continue;
        const TrackPosition& p = inputs.TrackPositions[static_cast<size_t>(i)];
        if (car.FarOffTrack != 0) {
            if (p.lateral >= p.leftEdge - kFarOffTrackLeave && p.lateral <= p.rightEdge + kFarOffTrackLeave)
                car.FarOffTrack = 0;
        } else if (p.lateral < p.leftEdge - kFarOffTrackEnter ||
                   p.lateral > p.rightEdge + kFarOffTrackEnter) {
            car.FarOffTrack = 1;
        }
    }
}

bool PlayerInDeepWater(const Car& car) {
    return car.WaterLevel > -5000.0f && car.WaterLevel - car.Pos[1] > kDeepWater;
}

// Phase 2: true when the ending is over.
bool UpdateEnding(RaceState& state, CarArray& cars, const RaceInfoBlock& race,
                  const RacePhaseInputs& inputs) {
    state.PhaseTimer += inputs.FrameTime;
    if (state.ExitDelay >= 0.0f) return state.PhaseTimer > state.ExitDelay;
    const int32_t mode = state.RaceMode;
    const bool split = race.SplitScreen != 0;
    const float length = EndingLength(mode, split);
    if (!split && IsTenSecondEnding(mode)) {
        const int32_t count = CarCount(cars);
        const bool havePlayer = cars.PlayerCar >= 0 && cars.PlayerCar < count;
        int32_t participants = 0;
        bool allOut = true;
        for (int32_t i = 0; i < count; ++i) {
            Car& car = cars[i];
            if (car.IsParticipant == 0) continue;
            ++participants;
            if (!OutOfRace(car)) allOut = false;
            car.OnTrack = 0;
            car.SetBackDone = 0;
            car.SetBackIdle = 0.0f;
            car.SetBackTimer = 0.0f;
        }
        state.NumCarsAtStart = participants;
        float remaining = 4.0f;
        bool playerWrecked = false;
        bool playerFailed = false;
        if (havePlayer) {
            Car& player = cars[cars.PlayerCar];
            playerWrecked = player.Wrecked != 0;
            playerFailed = (player.Flags & kCarFailed) != 0;
            if (mode == kModeWaypoint && race.WaypointObj == 2 && playerWrecked) remaining = 8.0f;
            if (mode == kModeSpeed && playerWrecked) remaining = 8.0f;
            if (mode == kModeSpeed && PlayerInDeepWater(player)) {
                if (player.ExplosionState == 0 && inputs.Services != nullptr)
                    inputs.Services->RequestCarExplosion(cars.PlayerCar, 2.0f);
                remaining = 8.0f;
            }
        }
        if (allOut || playerWrecked || playerFailed)
            state.PhaseTimer = std::max(state.PhaseTimer, 10.0f - remaining);
    }
    return state.PhaseTimer > length;
}

}  // namespace

void RacePhaseServices::RequestCarExplosion(int32_t car, float delay) {
    if (car >= 0 && car < kMaxCars) bm::RequestCarExplosion(Cars()[car], delay);
}

float EndingLength(int32_t mode, bool splitScreen) {
    if (splitScreen) return 5.0f;
    return IsTenSecondEnding(mode) ? 10.0f : 4.0f;
}

bool UpdateRacePhase(RaceState& state, CarArray& cars, const RaceInfoBlock& race,
                     const RacePhaseInputs& inputs) {
    const float dt = inputs.FrameTime;
    const int32_t mode = state.RaceMode;
    const bool trackLoaded = inputs.Track != nullptr && inputs.Track->loaded();
    const int32_t count = CarCount(cars);

    if (state.IntroWait == 0) state.RaceClock += dt;
    if (trackLoaded && mode != kModeFreeRide && count > 0) UpdateFarOffTrack(cars, inputs);
    state.RaceClockAll += dt;
    if (state.RacePhase == kPhaseFreeRide) return false;

    if (inputs.Services != nullptr) inputs.Services->AdjustOpponentPace(state, cars, race, dt);

    if (state.RacePhase == kPhaseStart) {
        if (state.IntroWait == 0) state.PhaseTimer += dt;
        AlignFlyingStart(state, cars, race, inputs, trackLoaded);
        if (IsStandardStart(mode)) {
            state.LapFinishRule = 1;
            StaggeredRelease(state, cars, race, inputs.Services);
        } else if (mode == kModeTraining || mode == kModeTestDrive) {
            SetAllStartDelays(cars, -1.0f);
            state.LapFinishRule = mode == kModeTestDrive ? 1 : 0;
            if (state.PhaseTimer > kShortCountdown) ReleaseAndEnter(state, cars, kPhaseRunning);
        } else if (mode == kModeFreeRide) {
            state.LapFinishRule = 0;
            SetAllStartDelays(cars, -1.0f);
            if (state.PhaseTimer > kShortCountdown) ReleaseAndEnter(state, cars, kPhaseFreeRide);
        } else if (mode == kModeSpeed) {
            state.LapFinishRule = 0;
            StaggeredRelease(state, cars, race, inputs.Services);
        } else {
            SetAllStartDelays(cars, kStandardCountdown - state.PhaseTimer);
            if (state.PhaseTimer > kStandardCountdown) {
                state.LapFinishRule = 0;
                ReleaseAndEnter(state, cars, kPhaseRunning);
            }
        }
    }

    if (state.RacePhase == kPhaseRunning) {
        int32_t out = 0;
        for (int32_t i = 0; i < count; ++i)
            if (OutOfRace(cars[i]) || cars[i].IsParticipant == 0) ++out;
        if (race.SplitScreen != 0) {
            if (out == count) {
                state.RacePhase = kPhaseEnding;
                state.PhaseTimer = 0.0f;
            }
        } else {
            const bool playerOut =
                cars.PlayerCar >= 0 && cars.PlayerCar < count && OutOfRace(cars[cars.PlayerCar]);
            if (playerOut || out == count) {
                state.PhaseTimer = 0.0f;
                state.RacePhase = kPhaseEnding;
            }
            const CareerLocationRequest& career = inputs.Career;
            if (career.RequestIndex >= 0 || (race.LocationsMode != 0 && career.PendingCount > 0)) {
                state.PhaseTimer = 0.0f;
                if (career.PendingCount > 0) state.ExitDelay = 0.5f;
                if (cars.PlayerCar >= 0 && cars.PlayerCar < count)
                    cars[cars.PlayerCar].Flags |= kCarOutOfRace;
                state.RacePhase = kPhaseEnding;
            }
        }
    }

    bool leave = false;
    if (state.RacePhase == kPhaseEnding) leave = UpdateEnding(state, cars, race, inputs);

    const bool playerWaiting = cars.PlayerCar >= 0 && cars.PlayerCar < kMaxCars &&
                               cars[cars.PlayerCar].StartDelay >= kStandardCountdown;
    state.RaceKeyState = 0;
    if (state.RacePhase == kPhaseEnding) state.RaceKeyState = 2;
    if (state.RacePhase == kPhaseStart && playerWaiting) state.RaceKeyState = 1;
    state.FlyBySkipHint = 0;
    if (state.RacePhase == kPhaseStart && playerWaiting && race.Mission == 0 && inputs.Services != nullptr &&
        inputs.Services->StuntCameraOutsideBlend())
        state.FlyBySkipHint = 1;
    return leave;
}

float FlyingStartExtra(const RaceState& state, const RaceInfoBlock& race) {
    if (race.FlyingStart == 0 || !(state.FlyingStartSpeed > 0.0f)) return 0.0f;
    return (state.RunUpDistance - 120.0f) / state.FlyingStartSpeed * 0.1f - 6.0f;
}

bool SetScriptCountdown(RaceState& state, const RaceInfoBlock& race, float seconds) {
    if (state.RacePhase != kPhaseStart) return false;
    float base = kStandardCountdown;
    if (race.StaggeredStart != 0) {
        const int32_t player = race.PlayerCar;
        const int32_t grid =
            player >= 0 && player < kRaceCarCount ? static_cast<int32_t>(race.Cars[player].GridPos) : 0;
        if (race.StaggerInterval > 0.0f && race.LeadPos == 0)
            base += static_cast<float>(grid - 1) * race.StaggerInterval;
        else if (grid >= race.LeadPos)
            base += race.StaggerInterval - state.PhaseTimer;
    }
    base += FlyingStartExtra(state, race);
    state.PhaseTimer = base - seconds;
    state.FlyingStartTimed = 1;
    return true;
}

bool FinishPlayerByScript(RaceState& state, CarArray& cars) {
    if (state.RacePhase == kPhaseEnding) return false;
    state.ScriptedFinish = 1;
    if (cars.PlayerCar >= 0 && cars.PlayerCar < kMaxCars) cars[cars.PlayerCar].Flags |= kCarOutOfRace;
    return true;
}

}  // namespace bm
