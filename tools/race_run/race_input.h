#pragma once
// The scripted input of a headless race: what the controller of the
// player's car holds in each frame, from a text file of frame ranges or from
// the track pilot.
//
// The file has one range per line ("#" starts a comment):
//
//   <first>-<last> [steer=<-1..1>] [throttle=<0..1>] [brake=<0..1>] [actions=<hex bits>]
//   <frame> ...                      (a single frame)
//
// Frames outside every range hold nothing; a later line wins over an
// earlier one. The action bits are those of the input records (shift up 0x1,
// shift down 0x2, camera 0x4, look back 0x8, set back 0x10, horn 0x20, nitro
// 0x40 ...).
//
// The track pilot is test equipment, not a computer driver: from the car's
// lateral offset and heading against the track it steers towards the road's
// middle, and it opens the throttle below a target speed and brakes above it.

#include <cstdint>
#include <string>
#include <vector>

namespace bm {
struct Car;
struct TrackPosition;
}  // namespace bm

namespace bm::race_run {

struct InputState {
    float steering = 0.0f;
    float throttle = 0.0f;
    float brake = 0.0f;
    uint32_t actions = 0;
    bool operator==(const InputState&) const = default;
};

struct InputRange {
    int32_t first = 0;
    int32_t last = 0;
    InputState state;
};

// Reads an input file's text; false with a message naming the line.
bool ParseInputScript(const std::string& text, std::vector<InputRange>& ranges, std::string& error);
// What the script holds in a frame.
InputState ScriptedInput(const std::vector<InputRange>& ranges, int32_t frame);

// The pilot's controls for a car at its track position; speed in m/s.
InputState PilotInput(const Car& car, const TrackPosition& position, float targetSpeed);

}  // namespace bm::race_run
