#pragma once
// What the info panels read of the race: one record of the followed car's
// and the race's figures, gathered once per box update by a source (the
// game's reads the cars, the race block and the road records; tests fill
// the record themselves).
//
// Main thread.

#include <cstdint>

#include "vehicles/car_limits.h"

namespace bm {

struct HudCars;
struct RenderView;

struct InfoRaceValues {
    // ---- The race.
    bool mission = false;
    int32_t raceMode = 0;
    bool splitScreen = false;
    bool carDamage = true;   // the car damage option
    int32_t rankedCars = 0;  // cars that take part in the ranking
    int32_t totalLaps = 0;
    int32_t leadPos = 0;
    float bestLapTime = 0.0f;         // the race's best lap, 0 none
    bool alternativeLapTime = false;  // the lap time panel shows the race clock
    // Track roads: none, a circuit, or a road from start to finish.
    bool hasTrack = false;
    bool circuit = false;
    float trackLength = 0.0f;
    float startDistance = 0.0f;  // along the track
    float finishDistance = 0.0f;
    // Mission figures.
    int32_t waypointObjectiveMode = 0;
    int32_t waypointObjectiveCount = 0;
    int32_t numRamps = 0;
    int32_t rampsDone = 0;
    int32_t startTime = 0;  // tenths of a second
    int32_t timeLimit = 0;  // tenths of a second
    int32_t maxDamage = 0;  // percent; 0 no limit
    int32_t oppDamageLimit = 0;
    int32_t propDamageLimit = 0;
    int32_t propDamageTotal = 0;
    bool shotEvent = false;  // a shot hit in this frame

    // ---- The followed car.
    int32_t car = 0;
    int32_t position = 0;
    int32_t lap = 0;
    float lastLapTime = 0.0f;
    float lapClock = 0.0f;
    float raceClock = 0.0f;
    float timeLeft = 0.0f;  // the time the rules count down from the start time
    float trackDistance = 0.0f;
    float lapDistance = 0.0f;
    float damage = 0.0f;
    int32_t damageCaused = 0;
    int32_t waypointIndex = 0;
    int32_t routeWaypoints = 0;
    int32_t firstCountedWaypoint = 1;
    bool routeFinished = false;
    bool explosionEvent = false;  // the followed car set off an explosion in this frame

    // ---- Every car.
    float damageOf[kMaxCars] = {};
    int32_t explosions[kMaxCars] = {};
    int32_t shots[kMaxCars] = {};
    int32_t collisionsWith[kMaxCars] = {};  // the followed car's collisions with each car
    float positions[kMaxCars][3] = {};
};

class InfoValueSource {
public:
    virtual ~InfoValueSource() = default;
    // The figures for the car the view follows (null: the player's car).
    virtual InfoRaceValues Read(const RenderView* view) const = 0;
};

// The game's figures.
class GameInfoValues final : public InfoValueSource {
public:
    explicit GameInfoValues(const HudCars& cars) : cars_(&cars) {}
    InfoRaceValues Read(const RenderView* view) const override;

private:
    const HudCars* cars_;
};

}  // namespace bm
