#pragma once
// Path objects: scenery models that travel without end along closed paths,
// each along its own run of points at a speed given per point, turned to
// face their way (or spinning about the vertical), leaning into curves, with
// an optional looping sound that fades with the distance to the camera.
//
// The ".sni" file (named like the level file), little-endian:
//   header (16 bytes): u32 object count, u32 point count, 8 bytes not read
//   objects (48 bytes each): s16 point count, s16 model slot, s16 first
//     point, s16 orientation mode, 32-byte sound name, s16 volume percent,
//     s16 pitch percent, s16 reference distance, 2 bytes not read
//   points (20 bytes each): x, y, z (game units), speed (km/h), turn rate
//     (percent of a full turn per second)
// An object whose points do not lie inside the point list, or that has none,
// is dropped.
//
// Thread rule: LoadPathObjects runs on the race loading thread with the
// scenario; the sound loading with the race sounds; the rest on the main
// thread.

#include <cstdint>

#include "world/scenario_tables.h"

namespace bm {

class ByteSource;
struct RenderView;

inline constexpr uint32_t kSniHeaderSize = 16;
inline constexpr uint32_t kSniObjectSize = 48;
inline constexpr uint32_t kSniPointSize = 20;

// Orientation modes.
inline constexpr int16_t kPathFollowPitch = 1;  // faces its way, pitching with the path
inline constexpr int16_t kPathBankStrong = 2;   // as 1, leaning into curves
inline constexpr int16_t kPathSpin = 3;         // spins about the vertical by the turn rate
inline constexpr int16_t kPathBankWeak = 4;     // as 2, leaning half as much

// Reads a ".sni" file into the scenario's path objects; false (no path
// objects) for a short or damaged file.
[[nodiscard]] bool ReadPathObjects(ByteSource& source);

// Reads the ".sni" file next to the level file (its extension replaced by
// "sni"); a missing or damaged file leaves no path objects.
void LoadPathObjects(const char* levelPath);

// Loads the looping sample "Sounds\<name>.wav" of every object with a sound.
void LoadPathObjectSounds();

// Moves every object along its path by the frame time (seconds), turns it,
// and starts, moves and stops its sound as the listener view's camera hears
// it.
void UpdatePathObjects(float frameTime, const RenderView& listener);

// Queues every object's model for the world pass of the view.
void QueuePathObjects(const RenderView& view);

// The speed (km/h) and turn rate (radians per second) at path parameter t;
// both 0 for an object without points.
void SamplePathSpeed(const PathObject& object, float t, float* speed, float* turnRate);
// The position at path parameter t: a cubic through the points of the
// closed path (the origin for an object without points).
void SamplePathPosition(const PathObject& object, float t, float position[3]);

// Frees the path objects (their voices are left to the sound).
void FreePathObjects();

}  // namespace bm
