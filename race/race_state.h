#pragma once
// The race-wide variables beside the race block that the race keeps while it
// runs: the race mode word (a copy of RaceInfo.RaceMode that the fill and the
// loader write and the per-frame code reads), the phase machine's phase and
// clocks, the flags the race start derives from the mode, and the state of
// the "Contact" mode's car switch. The race start resets them.
//
// Thread rule: main thread only (the loader writes the mode word and runs
// the race start while the main thread shows the loading page).

#include <cstdint>

namespace bm {

// Phases of a race.
enum RacePhaseNumber : int32_t {
    kPhaseFreeRide = -1,  // mode 6 after its countdown; never ends by itself
    kPhaseStart = 0,      // the countdown and the release of the cars
    kPhaseRunning = 1,
    kPhaseEnding = 2,
};

struct RaceState {
    int32_t RaceMode = 0;  // the mode of the running race

    // ---- Phase machine
    int32_t RacePhase = kPhaseStart;  // RacePhaseNumber
    float PhaseTimer = 0.0f;          // seconds in the current phase
    float RaceClock = 0.0f;           // race time, advanced while IntroWait is clear
    float RaceClockAll = 0.0f;        // race time, advanced also during the fly-by
    uint8_t RaceClockRunning = 0;     // set when the first car is released
    uint8_t IntroWait = 0;            // the fly-by runs: the countdown waits
    float ExitDelay = -1.0f;          // when 0 or more, the ending lasts exactly this long
    int32_t RaceKeyState = 0;         // 1 before the player's countdown, 2 in the ending, else 0
    uint8_t FlyBySkipHint = 0;

    // ---- Race flags (set by the race start)
    uint8_t FirstCarFinished = 0;  // from then on every car finishes at its next lap
    uint8_t AllWrecked = 0;        // the player's car (split screen: every car) is wrecked
    uint8_t PlayerWrecked = 0;     // the player's car was wrecked by damage (for the results)
    uint8_t RaceDecided = 0;       // the mode's goal was reached
    uint8_t RaceHalted = 0;  // the track-race driver's cars brake to a stand; no rule of the race sets it
    uint8_t FoxDecided = 0;  // FoxHunting decided
    uint8_t FlyingStartTimed = 0;   // the countdown was aligned to the player's flying approach
    uint8_t LapFinishRule = 0;      // completing TotalLaps laps finishes a car
    uint8_t ScoringEnabled = 0;     // clumsiness, cheating and unfairness are counted
    uint8_t NoStaticHitScore = 0;   // hits against the scenery score no clumsiness points
    uint8_t TestCentre = 0;         // scenario "testcenter" on track 1 or 17
    uint8_t TestCentreTrack17 = 0;  // scenario "testcenter" on track 17
    uint8_t CompetitiveRace = 0;    // start lights and road light groups run
    uint8_t WaypointRace = 0;       // mode 3 or 4
    uint8_t StartsWithoutTime = 0;  // mode 4 or 5: the cars start without a time allowance
    uint8_t NoSpeedAdvice = 0;      // the player cars get no speed advice
    uint8_t ScriptedFinish = 0;
    uint8_t LeadFlag = 0;              // the lead group of a mission starts ahead (computer pace)
    int32_t SecondLapWord = 1;         // 2 when the player starts on grid slot 1 (computer pace)
    float OppPerformance = 0.4f;       // opponent performance factor
    float OppPerformanceStart = 0.4f;  // its value at the race start
    float FlyingStartSpeed = 27.8f;    // m/s of a rolling start
    float RunUpDistance = 0.0f;        // game units before the start line
    int32_t StartSegment = -1;         // track segment of the start line, -1 none
    int32_t FinishSegment = -1;        // track segment of the finish line, -1 none
    int32_t NumCarsAtStart = 0;        // cars taking part
    float TrafficStartTime = 2.0f;     // RaceClockAll at which the traffic starts
    uint8_t TrafficStarted = 0;

    // ---- Views
    // Demo mode: a menu has stood over the race for 5 s: the race frame
    // follows randomly chosen cars and the race sound derives no tyre levels
    // from the wheels. Cleared at race start.
    uint8_t DemoMode = 0;
    float DemoIdleTime = 0.0f;  // seconds the race stood under a menu (in-race menu closed, no fly-by)
    float DemoCarTime = 0.0f;   // seconds to the next randomly chosen view car
    uint8_t HudVisible = 1;     // the HUD is drawn; the race keys set it in every frame
    // The free camera replaces the race cameras: no normal simulation step,
    // and the race sound treats the followed car as any other.
    uint8_t FreeCameraMode = 0;

    // ---- Leaving the race
    uint8_t LeaveRequest = 0;  // LeaveRace was called; cleared by the full load

    // ---- The "Contact" mode's car switch
    float SwitchDamage = 0.0f;     // Damage of the car the player left at the last car switch
    uint8_t CarSwitched = 0;       // a car switch happened in this race
    float SwitchCountdown = 0.0f;  // while above 0 the player is about to switch cars

    // ---- Manoeuvres: two hold timers that count a side of the car as
    // lifted while above 0 (cleared at race start)
    float ManoeuvreHold[2] = {};

    // ---- Mode goals
    uint8_t InJumpZone = 0;          // "Speed": the player's car stands in the jump zone
    int32_t FoxDecidedPosition = 0;  // "FoxHunting": the player's position when it was decided
};

// The race's cheat flags, set by the typed cheat words (frontend/cheat_words.h)
// and cleared at every race start.
struct RaceCheatFlags {
    uint8_t RapidFire = 0;       // A: the gun fires rapidly (player control, rules)
    uint8_t GunEveryRace = 0;    // B: the gun in every race, not in split screen (rules, the step's gun)
    uint8_t UnlimitedNitro = 0;  // C: the players' nitro never runs out (drivetrain, rules)
    uint8_t RespawnOff = 0;      // D: no set-back after leaving the track (rules, the drone's return)
};

// The one record of the process.
RaceState& CurrentRaceState();
// The one record of the process.
RaceCheatFlags& CurrentRaceCheats();

}  // namespace bm
