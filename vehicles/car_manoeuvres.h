#pragma once
// A car's manoeuvre ring and combo (control/manoeuvres.h gives the kinds
// and states their meaning).
//
// One component of the car record (vehicles/car.h): a step that changes
// only this part takes it, not the whole car.

#include <cstdint>

namespace bm {

inline constexpr int32_t kManoeuvreSlots = 8;

// One record of a car's manoeuvre ring (control/manoeuvres.h gives the
// kinds and states their meaning).
struct ManoeuvreRecord {
    uint16_t Kind = 0;   // 1 overtaking, 2 slide, 4 jump; 0 empty
    int16_t State = 0;   // 0 empty, -1 dropped, 2 running, 3 waiting, 4 failed, 5 scored
    float Value = 0.0f;  // size of the manoeuvre
    float Timer = -1.0f;
    uint16_t Points = 0;
    float StartDamage = 0.0f;
    float StartPosition[3] = {};
    float StartTime = 0.0f;  // replay clock when the record was opened
    uint8_t Counted = 0;     // counts for a combo
};

struct CarManoeuvres {
    ManoeuvreRecord Manoeuvres[kManoeuvreSlots] = {};
    uint16_t ManoeuvreCount = 0;  // records in use
    uint16_t ManoeuvreRead = 0;   // slot of the oldest record
    int32_t ComboPoints = 0;      // points of the records that count for the combo
    int32_t ComboCount = 0;       // records that count, at most 5; negative: the combo broke
    int32_t OvertakeCount = 0;
    float OvertakeTimer = -1.0f;  // -1 when none runs
    float SlideHold = 0.0f;
    float SlideTime = 0.0f;
    float SlideValue = 0.0f;
    uint8_t SlideTurned = 0;
    int32_t SlidePoints = 0;
    float ComboClock = 0.0f;
    // The slides that earned an action replay; kept from the car's load on,
    // across races.
    float SlideReplaySum = 0.0f;
    int32_t SlideReplayCount = 0;
    float RaceTopSpeed = 0.0f;  // m/s, the car's top speed in this race
};

}  // namespace bm
