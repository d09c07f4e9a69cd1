#pragma once
// The race environment (fog density and the render flags of the race's
// environment mode) and the nearest point light of a vehicle.
//
// Thread rule: the race load sets the environment on the race loading
// thread, the restart on the main thread; the render code reads it on the
// main thread while a race runs. FindNearestLightDummy reads the scenario
// tables and may be called from the main thread while a race is loaded.

#include <cstdint>

namespace bm {

struct RaceEnvironmentState {
    int32_t RaceEnvironmentMode = 0;  // copied from RaceInfo by the race load
    float FogDensity = 0.01f;
    // When set, the world view is cleared to FogClearColour instead of
    // FogColour.
    bool UseFogClearColour = false;
    uint32_t FogClearColour = 0;   // 0x00RRGGBB
    bool EnvCarLightFlag = false;  // read by the car light pass
    bool EnvDenseFogFlag = false;  // read by the world pass's visibility set-up
};
extern RaceEnvironmentState RaceEnvironment;

// Fog density by the view-distance setting (Config.ViewDistLevel).
float ViewDistanceFogDensity(int32_t viewDistLevel);

// Sets the fog density and the flags from RaceEnvironmentMode and the
// view-distance setting: mode 1 light haze (car lights on), modes 2 and 3
// dense fog cleared to grey, other modes clear.
void ApplyRaceEnvironment();

// The light that lights a point most: the direction towards it, weighted by
// its distance, and its colour.
struct LightDummyHit {
    float direction[3] = {};
    uint32_t colour = 0;  // 0xAARRGGBB
};

// Looks at the point lights (dummies of kind 10) of the grid cells within
// 800 units of the point (game units); lights more than 10 units below the
// point are not used and lower ones count as farther. True with the nearest
// one's weighted direction and colour; false (direction 0, colour left as
// it was) when there is none. A light exactly at the point gives the
// direction (0, 0, 0) with its colour. Allocates nothing.
[[nodiscard]] bool FindNearestLightDummy(float x, float y, float z, LightDummyHit* out);

// floor(value) as a signed 32-bit number, saturated at the ends of the range
// (NaN gives the lowest value).
int32_t SaturatingFloorToInt(float value);

}  // namespace bm
