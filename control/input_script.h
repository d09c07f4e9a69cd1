#pragma once
// Scripted input: what the player's controller holds in each frame of a
// race, from a text file of frame ranges (the headless race run and the
// game's scripted run read it).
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

#include <cstdint>
#include <string>
#include <vector>

namespace bm {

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
[[nodiscard]] bool ParseInputScript(const std::string& text, std::vector<InputRange>& ranges,
                                    std::string& error);
// What the script holds in a frame.
InputState ScriptedInput(const std::vector<InputRange>& ranges, int32_t frame);

// Writes a state into every input record as the input poll does (the
// action bits that changed since the record's last state marked).
void HoldInput(const InputState& state);

}  // namespace bm
