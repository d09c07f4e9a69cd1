/*
 * Drives a race through its start countdown, the running race and the ending, and tells the caller
 * when to leave. UpdateRacePhase tests these phases one after another without else, so when one
 * block starts the running race or the ending, the next block handles it in the same step.
 * PhaseTimer serves both the countdown and the ending, so each change of phase sets it to 0. The
 * start block writes the cars' StartDelay, which the end of the step reads for the key state.
 * Scripts act from outside: SetScriptCountdown moves the timer and FinishPlayerByScript flags the
 * player's car.
 */
#include "control/race_phase.h"

#include <algorithm>

#include "control/car_flags.h"

namespace bm {
namespace {

using namespace race_cars;

constexpr float kStandardCountdown = 4.0f;
constexpr float kShortCountdown = 1.0f;
// The two limits differ so that a car near one of them doesn't flip its flag every step. At 200
// units beyond the edge the flag keeps the value it had: it is set past 240 and cleared at 120 or
// less.
constexpr float kFarOffTrackEnter = 240.0f;  // units beyond the road's extents
constexpr float kFarOffTrackLeave = 120.0f;
constexpr float kFlyingAlignLead = 4.5f;
constexpr float kDeepWater = 10.0f;

// Modes released by StaggeredRelease with LapFinishRule 1. kModeSpeed uses the same release but
// needs rule 0, so it has its own branch in UpdateRacePhase.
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
void ReleaseAllHeld(const RacePhaseCars& cars) {
    for (int32_t i = 0; i < cars.Count(); ++i) {
        CarCore& car = cars[i];
        CarDrivetrain& drivetrain = cars[i];
        if (!Held(car)) continue;
        car.Flags &= ~kCarHeldAtStart;
        drivetrain.Gear = 1;
    }
}

// The end of a fixed countdown: every held car away, the clock running and
// the next phase begun.
void ReleaseAndEnter(RaceState& state, const RacePhaseCars& cars, int32_t phase) {
    ReleaseAllHeld(cars);
    state.RacePhase = phase;
    state.RaceClockRunning = 1;
    state.PhaseTimer = 0.0f;
}

void SetAllStartDelays(const RacePhaseCars& cars, float delay) {
    for (int32_t i = 0; i < cars.Count(); ++i) {
        CarRaceState& race = cars[i];
        race.StartDelay = delay;
    }
}

// The standard start and mode 17: each car's delay from the countdown, the
// release of those whose delay ran out, and the phase change once every
// participant is away.
void StaggeredRelease(RaceState& state, const RacePhaseCars& cars, const RaceInfoBlock& race,
                      RacePhaseServices* services) {
    const bool flying = race.FlyingStart != 0;
    const float extra = FlyingStartExtra(state, race);
    int32_t participants = 0;
    int32_t released = 0;
    for (int32_t i = 0; i < cars.Count(); ++i) {
        CarCore& car = cars[i];
        CarRaceState& carRace = cars[i];
        CarDrivetrain& drivetrain = cars[i];
        // With the timer at 1.5 and no flying start the delay is 4 - 1.5 = 2.5; an extra of 6
        // makes it 8.5.
        carRace.StartDelay = kStandardCountdown - state.PhaseTimer + extra;
        // A delay of exactly 0 releases too. The Held test lets the release happen once, so later
        // steps don't put a moving car back into first gear.
        if (!(carRace.StartDelay > 0.0f) && Held(car)) {
            car.Flags &= ~kCarHeldAtStart;
            if (flying) {
                if (services != nullptr) services->ResetSpeedControl(i);
            } else {
                drivetrain.Gear = 1;
            }
        }
        if (carRace.IsParticipant != 0) {
            ++participants;
            if (!Held(car)) ++released;
        }
    }
    state.NumCarsAtStart = participants;
    if (released > 0) state.RaceClockRunning = 1;
    // Also true with no participants at all: the race then runs at once, with RaceClockRunning
    // left as it was.
    if (released == participants) {
        state.PhaseTimer = 0.0f;
        state.RacePhase = kPhaseRunning;
    }
}

// Aligns the countdown once to the player's flying approach.
void AlignFlyingStart(RaceState& state, const RacePhaseCars& cars, const RaceInfoBlock& race,
                      const RacePhaseInputs& inputs, bool trackLoaded) {
    if (state.FlyingStartTimed != 0) return;
    // These returns leave FlyingStartTimed at 0, so the alignment is tried again on the next step,
    // for example once the track is loaded.
    if (race.FlyingStart == 0 || !trackLoaded || !(state.FlyingStartSpeed > 0.0f)) return;
    const TrackRoads& track = *inputs.Track;
    const int32_t player = cars.PlayerCar();
    if (state.StartSegment >= 0 && static_cast<size_t>(state.StartSegment) < track.segments.size() &&
        player >= 0 && static_cast<size_t>(player) < inputs.TrackPositions.size()) {
        const float toLine = track.segments[static_cast<size_t>(state.StartSegment)].distance -
                             inputs.TrackPositions[static_cast<size_t>(player)].distance;
        // With 1000 units to the line and a speed of 10, 1000 * 0.1 / 10 - 4.5 gives t = 5.5, and
        // the timer goes to -5.5 plus one frame.
        const float t = toLine * 0.1f / state.FlyingStartSpeed - kFlyingAlignLead;
        if (t > 0.0f) state.PhaseTimer = -t + inputs.FrameTime;
    }
    state.FlyingStartTimed = 1;
}

void UpdateFarOffTrack(const RacePhaseCars& cars, const RacePhaseInputs& inputs) {
    for (int32_t i = 0; i < cars.Count(); ++i) {
        CarRaceState& car = cars[i];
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

bool PlayerInDeepWater(CarParts<const CarCore, const CarMotion> player) {
    const CarCore& car = player;
    const CarMotion& motion = player;
    // A level of -5000 or lower never counts as water. With the level at 3 and the car at -8 the
    // depth is 11, which is over 10.
    return car.WaterLevel > -5000.0f && car.WaterLevel - motion.Pos[1] > kDeepWater;
}

// Phase 2: true when the ending is over.
bool UpdateEnding(RaceState& state, const RacePhaseCars& cars, const RaceInfoBlock& race,
                  const RacePhaseInputs& inputs) {
    state.PhaseTimer += inputs.FrameTime;
    // An exit delay of 0 or more replaces the mode's length and skips the per-car work below. The
    // career request in UpdateRacePhase sets it to 0.5.
    if (state.ExitDelay >= 0.0f) return state.PhaseTimer > state.ExitDelay;
    const int32_t mode = state.RaceMode;
    const bool split = race.SplitScreen != 0;
    const float length = EndingLength(mode, split);
    if (!split && IsTenSecondEnding(mode)) {
        const int32_t count = cars.Count();
        const bool havePlayer = cars.PlayerCar() >= 0 && cars.PlayerCar() < count;
        int32_t participants = 0;
        bool allOut = true;
        for (int32_t i = 0; i < count; ++i) {
            const auto car = cars[i];
            CarRaceState& carRace = car;
            CarRespawnState& respawn = car;
            CarControl& control = car;
            if (carRace.IsParticipant == 0) continue;
            ++participants;
            if (!OutOfRace(car)) allOut = false;
            respawn.OnTrack = 0;
            control.SetBackDone = 0;
            respawn.SetBackIdle = 0.0f;
            control.SetBackTimer = 0.0f;
        }
        state.NumCarsAtStart = participants;
        // Seconds to be left of the 10 second ending once it is shortened: 4 moves the timer up to
        // 6, 8 only up to 2.
        float remaining = 4.0f;
        bool playerWrecked = false;
        bool playerFailed = false;
        if (havePlayer) {
            const auto player = cars[cars.PlayerCar()];
            const CarCore& playerCore = player;
            const CarRaceState& playerRace = player;
            const CarExplosionState& playerExplosion = player;
            playerWrecked = playerRace.Wrecked != 0;
            playerFailed = (playerCore.Flags & kCarFailed) != 0;
            if (mode == kModeWaypoint && race.WaypointObj == 2 && playerWrecked) remaining = 8.0f;
            if (mode == kModeSpeed && playerWrecked) remaining = 8.0f;
            if (mode == kModeSpeed && PlayerInDeepWater(player)) {
                if (playerExplosion.ExplosionState == 0 && inputs.Services != nullptr)
                    inputs.Services->RequestCarExplosion(cars.PlayerCar(), 2.0f);
                remaining = 8.0f;
            }
        }
        // allOut starts as true, so a race without participants is shortened too. The max only
        // moves the timer forward: 1.2 jumps to 6 but 7 stays, so repeating this each step is
        // harmless.
        if (allOut || playerWrecked || playerFailed)
            state.PhaseTimer = std::max(state.PhaseTimer, 10.0f - remaining);
    }
    return state.PhaseTimer > length;
}

}  // namespace

// UpdateEnding subtracts from a literal 10, so the 10 here and the one there must change together.
// Split screen is tested first because it overrides the mode.
float EndingLength(int32_t mode, bool splitScreen) {
    if (splitScreen) return 5.0f;
    return IsTenSecondEnding(mode) ? 10.0f : 4.0f;
}

bool UpdateRacePhase(RaceState& state, const RacePhaseCars& cars, const RaceInfoBlock& race,
                     const RacePhaseInputs& inputs) {
    const float dt = inputs.FrameTime;
    const int32_t mode = state.RaceMode;
    const bool trackLoaded = inputs.Track != nullptr && inputs.Track->loaded();
    const int32_t count = cars.Count();

    if (state.IntroWait == 0) state.RaceClock += dt;
    if (trackLoaded && mode != kModeFreeRide && count > 0) UpdateFarOffTrack(cars, inputs);
    state.RaceClockAll += dt;
    // Free ride ends the step here, so RaceKeyState and FlyBySkipHint keep their last values and
    // no pace is adjusted.
    if (state.RacePhase == kPhaseFreeRide) return false;

    if (inputs.Services != nullptr) inputs.Services->AdjustOpponentPace(state, cars, race, dt);

    if (state.RacePhase == kPhaseStart) {
        if (state.IntroWait == 0) state.PhaseTimer += dt;
        // Must come after the timer's advance and before the release, because it may overwrite the
        // timer from which the delays are computed.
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
            if (OutOfRace(cars[i]) || static_cast<CarRaceState&>(cars[i]).IsParticipant == 0) ++out;
        // Split screen goes on until nobody is racing; otherwise it is enough that the player's
        // car is out.
        if (race.SplitScreen != 0) {
            if (out == count) {
                state.RacePhase = kPhaseEnding;
                state.PhaseTimer = 0.0f;
            }
        } else {
            const bool playerOut =
                cars.PlayerCar() >= 0 && cars.PlayerCar() < count && OutOfRace(cars[cars.PlayerCar()]);
            if (playerOut || out == count) {
                state.PhaseTimer = 0.0f;
                state.RacePhase = kPhaseEnding;
            }
            const CareerLocationRequest& career = inputs.Career;
            if (career.RequestIndex >= 0 || (race.LocationsMode != 0 && career.PendingCount > 0)) {
                state.PhaseTimer = 0.0f;
                // Only pending locations shorten the ending to half a second. A RequestIndex alone
                // leaves ExitDelay as it was, so a negative one gives the mode's normal length.
                if (career.PendingCount > 0) state.ExitDelay = 0.5f;
                if (cars.PlayerCar() >= 0 && cars.PlayerCar() < count)
                    static_cast<CarCore&>(cars[cars.PlayerCar()]).Flags |= kCarOutOfRace;
                state.RacePhase = kPhaseEnding;
            }
        }
    }

    bool leave = false;
    if (state.RacePhase == kPhaseEnding) leave = UpdateEnding(state, cars, race, inputs);

    // True until the last 4 seconds of the countdown: with an extra of 6, up to a timer of 6. It
    // reads StartDelay after the start block has updated it; the modes that set the delay to -1
    // never count as waiting.
    const bool playerWaiting =
        cars.PlayerCar() >= 0 && cars.PlayerCar() < kMaxCars &&
        static_cast<CarRaceState&>(cars[cars.PlayerCar()]).StartDelay >= kStandardCountdown;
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
    // A run-up of 1320 at speed 10 gives 1200 / 10 * 0.1 - 6 = 6 more seconds. The result can be
    // negative: a run-up of 120 gives -6.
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
    // The start delay is 4 minus the timer, so a base of 4 and 10 seconds give a timer of -6 and a
    // delay of 10. The timer is written last because the base may use its old value.
    state.PhaseTimer = base - seconds;
    state.FlyingStartTimed = 1;
    return true;
}

bool FinishPlayerByScript(RaceState& state, CarPartsList<CarCore> cars) {
    if (state.RacePhase == kPhaseEnding) return false;
    state.ScriptedFinish = 1;
    // Only the flag is set; the running block of UpdateRacePhase changes the phase when it finds
    // the car out. During the countdown this waits until the running phase begins.
    if (cars.PlayerCar() >= 0 && cars.PlayerCar() < kMaxCars) cars[cars.PlayerCar()].Flags |= kCarOutOfRace;
    return true;
}

}  // namespace bm
