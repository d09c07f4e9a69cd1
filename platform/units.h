#pragma once
// The units of the game and their conversions, in one place.
//
// - Positions and lengths outside the physics are game units, ten to the
//   metre; the physics keeps metres. Velocities are metres per second on
//   both sides.
// - Speeds in data files and mission goals are km/h; the HUD shows km/h or
//   mph.
//
// Every factor is single precision, as the game computes with it: 300 km/h
// is 83.333336 m/s.

#include <cmath>
#include <cstdint>

namespace bm {

inline constexpr float kGameUnitsPerMetre = 10.0f;
inline constexpr float kMetresPerGameUnit = 0.1f;

inline constexpr float kKmhToMs = 0.2777778f;   // km/h -> m/s
inline constexpr float kMsToKmh = 3.6f;         // m/s -> km/h (shown speeds)
inline constexpr float kMsToMph = 2.2371364f;   // m/s -> mph (shown speeds)
inline constexpr float kKmhToMph = 0.6214268f;  // km/h -> mph (goal speeds)

// A goal speed in km/h as whole mph: floor(v x 0.6214268 + 0.5). 100 gives
// 62, 161 gives 100.
inline int32_t KmhGoalToMph(int32_t kmh) {
    return static_cast<int32_t>(std::floor(static_cast<float>(kmh) * kKmhToMph + 0.5f));
}

}  // namespace bm
