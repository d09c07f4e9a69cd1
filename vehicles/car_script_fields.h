#pragma once
// The fields of a car that mission scripts see through the class "Car"
// (vehicles/car_script.h).
//
// One component of the car record (vehicles/car.h): a step that changes
// only this part takes it, not the whole car.

#include <cstdint>

namespace bm {

// The fields scripts see through the class "Car" (vehicles/car_script.h).
// Standard layout: the script view addresses them by offset.
struct CarScriptFields {
    uint8_t RespawnAltMode = 0;    // the respawn point is recorded in its other way
    uint8_t NoRespawnHere = 0;     // no respawn point is recorded while set
    uint8_t IgnoreBlocking = 0;    // read by the computer driver
    uint8_t NoChase2Camera = 0;    // read by the race camera
    uint8_t NoChaseForTrucks = 0;  // read by the race camera
    uint8_t NoWaterCheck = 0;      // the car is left out of the water tests
    uint8_t NoWheelDetach = 0;     // no wheel breaks off
    uint8_t HallEffect = 0;        // read by the race sound
    uint8_t IsInCarPark = 0;       // the distance driven counts as car-park distance
    uint8_t NitroAllowed = 0;      // read by the computer driver
    int32_t Lap = 0;               // laps done
    int32_t Position = 1;          // race position
    float Damage = 0.0f;
    float SpeedMarker = 0.0f;      // the script's marker speed (the speed unit of the HUD)
    uint8_t SpeedMarkerShown = 0;  // the HUD shows the speed marker
};

}  // namespace bm
