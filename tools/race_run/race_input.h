#pragma once
// The scripted input of a headless race: what the controller of the
// player's car holds in each frame, from a text file of frame ranges or from
// the track pilot.
//
// The file format is that of control/input_script.h.
//
// The track pilot is test equipment, not a computer driver: from the car's
// lateral offset and heading against the track it steers towards the road's
// middle, and it opens the throttle below a target speed and brakes above it.
// Without track roads it steers towards the next waypoint instead.

#include "control/input_script.h"
#include "vehicles/car_motion.h"

namespace bm {
struct TrackPosition;
}  // namespace bm

namespace bm::race_run {

using bm::HoldInput;
using bm::InputRange;
using bm::InputState;
using bm::ParseInputScript;
using bm::ScriptedInput;

// The pilot's controls for a car at its track position; speed in m/s.
InputState PilotInput(const CarMotion& car, const TrackPosition& position, float targetSpeed);
// The pilot without track roads (the waypoint modes): it steers towards the
// target point (game units) and, with stop set, slows down to a standstill
// on it.
InputState PilotToPoint(const CarMotion& car, const float target[3], float targetSpeed, bool stop);

}  // namespace bm::race_run
