#pragma once
// The race keys: once per race frame while no menu lies over the race, the
// actions the human participants pressed or released become race commands:
// the end of the intro wait, the rear-view mirror, skipping the start's
// fly-by, the engine menu, a mission's cancel callback and the in-race menu.
// First the two debug keys: F5 moves the player to the next input slot (not
// in split screen), F11 takes a screenshot. Driving input proper is read per
// car by the player control inside the simulation step.
//
// Action bits of the input records (pressed: down this frame, released: up
// this frame): 9 the in-race menu (on release), 10 the mirror, 16 and 18
// skip, 18 also the engine menu or the mission's cancel callback.
//
// Thread rule: main thread (the race frame).

#include <cstdint>

namespace bm {

class RaceFrameHost;
struct RaceSession;

inline constexpr uint32_t kRaceKeyMenu = 1u << 9;
inline constexpr uint32_t kRaceKeyMirror = 1u << 10;
inline constexpr uint32_t kRaceKeySkip = 1u << 16;
inline constexpr uint32_t kRaceKeyCancel = 1u << 18;
inline constexpr int32_t kKeyF5 = 0x74;
inline constexpr int32_t kKeyF11 = 0x7A;

// The keys of one race frame with the session's host (null: no keyboard
// key, and the menus of control/leave_race.h with the session's events and
// texts), its mission script (the cancel callback) and its stunt-camera
// script (the skip).
void HandleRaceKeys(const RaceSession& session);
// The keyboard's debug keys; always true.
bool HandleDebugKeys(RaceFrameHost* host);

// The force-feedback strengths of every input slot become 0.
void StopControllerForces();

}  // namespace bm
