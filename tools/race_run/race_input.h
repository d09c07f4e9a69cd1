#pragma once
// The scripted input of a headless race: what the controller of the
// player's car holds in each frame, from a text file of frame ranges or from
// the track pilot.
//
// The file format is that of control/input_script.h; the pilot is
// control/track_pilot.h.

#include "control/input_script.h"
#include "control/track_pilot.h"

namespace bm::race_run {

using bm::HoldInput;
using bm::InputRange;
using bm::InputState;
using bm::ParseInputScript;
using bm::PilotInput;
using bm::PilotToPoint;
using bm::PlayerPilotInput;
using bm::ScriptedInput;
using bm::TrackPilot;

}  // namespace bm::race_run
