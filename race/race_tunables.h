#pragma once
// The race-wide tunables: process-wide values that tune the vehicles, the
// crash handling, the explosions, the physics gravity and the race camera.
// Their start values stand below; nothing in the game changes them while it
// runs. The eight projection values of the race camera come from the
// [Projection] section of "Config.ini", whose keys, defaults and km/h
// conversion are declared once with the other settings (platform/config.h);
// TakeProjection copies them in after the configuration is read.
//
// Thread rule: written on the main thread at start-up, before any race;
// read by every thread afterwards.

#include <cstdint>

namespace bm {

struct ConfigSettings;

struct RaceTunables {
    // The start values; the projection values are the declared defaults of
    // the configuration.
    RaceTunables();

    float ExplosionSpeed = 50.0f;     // divisor of the impacts of the traffic and trailer contacts
    float SWaveLvl = 45.0f;           // threshold (x 1000) of a traffic car's shock-wave reaction
    float SWaveStr = 40.0f;           // radius of each new explosion
    float SWaveRnge = 12.0f;          // size of each new explosion
    int32_t ReplayCrashPoints = 160;  // threshold of the action replay
    float DefoCar = 2.0f;             // deformation factor of a new car
    float DefoTraff = 8.0f;           // of a new traffic vehicle
    float DefoTrail = 8.0f;           // of a new trailer
    float Gravity = 12.0f;            // the race's gravity (m/s²) and the cars' gravity value
    float GravMul = 1.635f;           // gravity multiplier of the physics world
    float VbaStart = 0.3f;            // brake-axis value where the brake ramp starts
    float VbaDuration = 0.5f;         // seconds of the brake ramp from 0 to 1
    float FakedBrakeGrip = 1.17f;     // brake grip factor of the car update and the drivetrain
    float KeyDely = 8.0f;             // largest change per second of the smoothed input axes
    float RueckDly = 0.5f;            // seconds standing on the brake before reversing
    float CamErrMul = 0.03f;          // factor of the race camera

    // Projection of the race camera; speeds in m/s.
    float BaseProjVal = 0.0f;     // "StartProj"
    float BaseProjSpeed = 0.0f;   // "StartSpeed"
    float EndProjVal = 0.0f;      // "EndProj"
    float EndProjSpeed = 0.0f;    // "EndSpeed"
    float BaseProjValH = 0.0f;    // "StartProjH"
    float BaseProjSpeedH = 0.0f;  // "StartSpeedH"
    float EndProjValH = 0.0f;     // "EndProjH"
    float EndProjSpeedH = 0.0f;   // "EndSpeedH"

    // Takes the eight projection values from the settings read from
    // "Config.ini".
    void TakeProjection(const ConfigSettings& config);
};

// The one record of the process.
RaceTunables& Tunables();

}  // namespace bm
