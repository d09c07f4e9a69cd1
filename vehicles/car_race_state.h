#pragma once
// The race's per-car state: simulation step, rules, laps and checkpoints,
// contacts and blame, respawn, statistics and the explosion sequence.
//
// One component of the car record (vehicles/car.h): a step that changes
// only this part takes it, not the whole car.

#include <cstdint>

#include "vehicles/car_limits.h"

namespace bm {

struct CarStepState {
    int32_t SirenReported = 0;
    uint8_t DroneFree = 0;
    int32_t CarrierIndex = -1;  // a drone's carrier car
    int32_t DroneIndex = -1;    // a carrier's drone car
    float OpponentImpact[kMaxCars] = {};
    float PlacementTimer = 0.0f;
    uint8_t BodyEnabled = 0;
    uint16_t NaviTarget[2] = {};
    float KiNitroTimer = 0.0f;
    float HitFlash = 0.0f;
    float SlipShake = 0.0f;
    float ShakeHold = 0.0f;
    float BlackoutTimer = 0.0f;
};

struct CarRaceState {
    float WheelReattachTime[kCarWheelSlots] = {};
    float WheelMessageTimer = 0.0f;
    uint8_t InCarContact = 0;
    uint8_t ScoringHold = 0;
    float ScoringWindow = 0.0f;
    float LastLapTime = 0.0f;
    float BestLapTime = 0.0f;
    float SlowestLapTime = 0.0f;
    float LapTimeShow = 0.0f;
    int32_t LapCounter = 0;
    uint8_t PositionFixed = 0;
    float LapClock = 0.0f;
    float TotalDistance = 0.0f;
    float CheckpointClock = 0.0f;
    int32_t NextWaypoint = -1;
    float CheckpointSide = 0.0f;
    int32_t CheckpointTarget = -1;  // the waypoint CheckpointSide was measured against, -1 none
    float StopHold = 0.0f;          // seconds held (modes 15 and 18; the contact zone of mode 16)
    float TimeAllowance = 0.0f;
    float StartDelay = 0.0f;
    uint8_t LapAhead = 0;
    float ContactTime = 0.0f;
    float FrontContactTime = 0.0f;
    float RearContactTime = 0.0f;
    float SinceBodyContact = 0.0f;
    float VehicleImpactSum = 0.0f;
    float SinceStaticContact = 0.0f;
    float StaticImpactSum = 0.0f;
    float SincePlayerContact = 0.0f;
    float BlameClock[kMaxCars] = {};
    float BlameImpact[kMaxCars] = {};
    float VictimClock[kMaxCars] = {};
    float SideBlameClock[kMaxCars] = {};
    float SideBlameImpact[kMaxCars] = {};
    float VictimImpact[kMaxCars] = {};   // of rear-end hits by the other car (cleared every step)
    float WrongWayClock[kMaxCars] = {};  // 0 when this car hit the other head-on driving the wrong way
    float PrevOdometer = 0.0f;
    float OffRoadTime = 0.0f;
    uint8_t OffRoadActive = 0;
    float OffRoadDistance = 0.0f;
    float OffRoadTopSpeed = 0.0f;
    float OffRoadStartDistance = 0.0f;
    int32_t OffRoadStartSegment = 0;
    int32_t PrevPosition = 0;
    float DriveTime = 0.0f;
    float RaceTime = 0.0f;
    uint8_t Wrecked = 0;
    int16_t EndReason = 0;       // 1 time up, 2 knocked out, 3 damage, 5 exploded, 6 stopped
    uint8_t EndReasonShown = 0;  // the HUD has shown the end reason
    float WreckDelay = 0.0f;
    uint8_t IsParticipant = 0;
    int32_t AiRole = 0;
    int32_t AiRoleTarget = 0;
    int32_t AiRoleVariant = 0;
    float NitroIdle = 0.0f;
    uint8_t FarOffTrack = 0;
    float AverageSpeed = 0.0f;  // m/s
    float AverageSpeedDistance = 0.0f;
    float AverageSpeedTime = 0.0f;
    float FastDriveTimer = 0.0f;
    int32_t FastDriveCount = 0;
    uint8_t Landed = 0;
    int32_t SpeedDrops = 0;
    float NitroRefillTimer = 0.0f;  // seconds of the nitro refill left
    float NitroRefillLeft = 0.0f;   // nitro still to add
    uint8_t NitroRefillMessage = 0;
    float FoxTimer = 0.0f;       // FoxHunting: seconds the fox has not led
    float WaypointTimer = 0.0f;  // seconds since the last waypoint
    // Set while the car stands in a stop zone or at the finish waypoint but
    // is too fast (the HUD's slow-down hint).
    uint8_t SlowDownHint = 0;
};

// (SetBackTimer and SetBackDone live with the control, which starts the
// countdown on the player's set-back key.)
struct CarRespawnState {
    uint8_t OnTrack = 0;          // near enough to the track (recomputed every step)
    float SetBackIdle = 0.0f;     // seconds of the off-track grace period left, 0 not running
    uint8_t RespawnDone = 0;      // put back during the running countdown
    uint8_t HasRespawnPoint = 0;  // SetBackPosition and SetBackRotation are given
    float SetBackPosition[3] = {};
    float SetBackRotation[9] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    // The last pose in which the car stood well on the road (game units,
    // rows like Rot), its track segment (-1 none), its place on the road
    // network (segment -1 none) and the car's RespawnAltMode there.
    float RespawnPosition[3] = {};
    float RespawnRotation[9] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    int32_t RespawnTrackSegment = -1;
    int32_t RespawnRoadSegment = -1;
    float RespawnRoadParam = 0.0f;
    uint8_t RespawnAlt = 0;
    float GoodStandTime = 0.0f;  // seconds the car has stood well
    uint8_t RecordRequest = 0;   // take the next good pose at once
    int32_t SetBackPending = 0;  // a set-back or an explosion is under way
};

struct CarStatistics {
    int32_t DamageCaused = 0;  // at most 2^31 - 1
    int32_t DamageCausedRecent = 0;
    float PlayerContactFlag = 0.0f;
    int32_t RampsCounted = 0;
    float LastGroundPos[3] = {};
    float LastContactPos[3] = {};
    float AirTime = 0.0f;
};

struct CarExplosionState {
    int32_t ExplosionState = 0;  // 0 none, 1 ... 4 running, 5 and above done
    float ExplosionTime = 0.0f;
};

}  // namespace bm
