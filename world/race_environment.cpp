/*
 * Turns the race's environment mode into fog settings and render flags, and searches the scenario
 * grid for the light that matters most to a point. ApplyRaceEnvironment writes its results into
 * one global record and reads the mode from it, so the mode and the view-distance setting must be
 * in place before the call. The light search shares nothing with that record: it converts the
 * point to a block of grid cells and walks the dummy range of each cell.
 */
#include "world/race_environment.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/config.h"
#include "platform/vec3.h"
#include "world/scenario.h"

namespace bm {

RaceEnvironmentState RaceEnvironment;

namespace {

// Reach of the light search around the point, in game units.
constexpr float kLightSearchRange = 800.0f;
// Lights further below the point than this are not used.
constexpr float kLightMaxDepth = -10.0f;

}  // namespace

// Any level other than 0 and 2, out-of-range values included, gets the middle density.
float ViewDistanceFogDensity(int32_t viewDistLevel) {
    if (viewDistLevel == 0) return 0.00014f;
    if (viewDistLevel == 2) return 0.00024f;
    return 0.000175f;
}

void ApplyRaceEnvironment() {
    RaceEnvironmentState& env = RaceEnvironment;
    // Each branch sets the density and all three flags, so none of them survives from an earlier
    // race. FogClearColour is written only where UseFogClearColour is set.
    switch (env.RaceEnvironmentMode) {
        case 1:
            env.FogDensity = ViewDistanceFogDensity(Config.ViewDistLevel);
            env.UseFogClearColour = false;
            env.EnvCarLightFlag = true;
            env.EnvDenseFogFlag = false;
            break;
        case 2:
        case 3:
            env.FogDensity = 0.001f;
            env.UseFogClearColour = true;
            env.FogClearColour = 0x606060;
            env.EnvCarLightFlag = true;
            env.EnvDenseFogFlag = true;
            break;
        default:
            env.FogDensity = ViewDistanceFogDensity(Config.ViewDistLevel);
            env.UseFogClearColour = false;
            env.EnvCarLightFlag = false;
            env.EnvDenseFogFlag = false;
            break;
    }
}

int32_t SaturatingFloorToInt(float value) {
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    // Must come first: both range tests are false for NaN, which would then reach the cast, where
    // the conversion is undefined.
    if (std::isnan(value)) return kMin;
    const float f = std::floor(value);
    // 2^31 is exact in float; every float below it and at or above -2^31
    // converts without overflow.
    if (f >= 2147483648.0f) return kMax;
    if (f < -2147483648.0f) return kMin;
    return static_cast<int32_t>(f);
}

bool FindNearestLightDummy(float x, float y, float z, LightDummyHit* out) {
    // Cleared before the first early return, so that each false result leaves a zero direction.
    out->direction[0] = out->direction[1] = out->direction[2] = 0.0f;
    const ScenarioState& s = Scenario;
    if (s.Dummies.empty() || s.GX <= 0 || s.GZ <= 0) return false;
    if (std::isnan(x) || std::isnan(z)) return false;

    // Cell numbers in 64 bits: a saturated floor plus half the grid cannot
    // overflow there.
    const int64_t halfX = s.GX / 2;
    const int64_t halfZ = s.GZ / 2;
    // The grid is centred on the origin, hence the added half: with GX = 256, x = 800 gives c0 = 0
    // + 128. The range selects whole cells and no distance test follows, so a light somewhat
    // beyond 800 units can still be chosen.
    int64_t c0 = SaturatingFloorToInt((x - kLightSearchRange) / kGridCellSize) + halfX;
    int64_t c1 = SaturatingFloorToInt((x + kLightSearchRange) / kGridCellSize) + halfX;
    int64_t r0 = SaturatingFloorToInt((z - kLightSearchRange) / kGridCellSize) + halfZ;
    int64_t r1 = SaturatingFloorToInt((z + kLightSearchRange) / kGridCellSize) + halfZ;
    if (c1 < 0 || r1 < 0 || c0 >= s.GX || r0 >= s.GZ) return false;
    if (c0 < 0) c0 = 0;
    if (r0 < 0) r0 = 0;
    if (c1 > s.GX - 1) c1 = s.GX - 1;
    if (r1 > s.GZ - 1) r1 = s.GZ - 1;

    const DummyNode* best = nullptr;
    float bestDistance = std::numeric_limits<float>::infinity();
    float bestDelta[3] = {};
    const size_t dummyCount = s.Dummies.size();
    for (int64_t r = r0; r <= r1; ++r) {
        for (int64_t c = c0; c <= c1; ++c) {
            const size_t cell = static_cast<size_t>(r * s.GX + c);
            if (cell >= s.Quads.size()) continue;
            const TerrainQuad& quad = s.Quads[cell];
            const size_t first = quad.firstDummy;
            // Cuts the cell's range to the table; a range starting past its end becomes empty.
            const size_t end = first + quad.dummyCount < dummyCount ? first + quad.dummyCount : dummyCount;
            for (size_t i = first; i < end; ++i) {
                const DummyNode& dummy = s.Dummies[i];
                if (dummy.kind != kDummyKindLight) continue;
                const float dy = dummy.worldPosition[1] - y;
                if (dy < kLightMaxDepth) continue;
                const float dx = dummy.worldPosition[0] - x;
                const float dz = dummy.worldPosition[2] - z;
                float d = Length({dx, dy, dz});
                // dy is negative here, so the factor grows with depth: a light 5 units below at
                // distance 20 counts as 20 * 1.5 = 30.
                if (dy < 0.0f) d = d * (1.0f - dy * 0.1f);  // lights below count as farther
                // A strict comparison: of two equal lights the first in row order stays, and a NaN
                // distance, as from a NaN y, never wins.
                if (d < bestDistance) {
                    bestDistance = d;
                    best = &dummy;
                    bestDelta[0] = dx;
                    bestDelta[1] = dy;
                    bestDelta[2] = dz;
                }
            }
        }
    }
    if (best == nullptr) return false;

    out->colour = best->colour;
    if (bestDistance == 0.0f) return true;  // at the point itself: no direction
    // Equals 6000 / (d * d + 300), capped at 1 up to about 75 units; at 100 units it is about
    // 0.58. bestDistance includes the penalty for lights below, which shortens their direction
    // further.
    float f = 300.0f / (bestDistance * bestDistance + 300.0f) * 20.0f;
    if (f > 1.0f) f = 1.0f;
    for (int k = 0; k < 3; ++k)
        out->direction[k] = bestDelta[k] / bestDistance * f;
    return true;
}

}  // namespace bm
