#pragma once
// Gamepads that exist only inside the program. A scripted run plugs them in
// beside the real devices to play several players at once: each virtual pad
// is a plain gamepad (an X and a Y axis, ten buttons, one hat) whose state
// the run gives at every read, and the input poll takes it into a controller
// slot, its records and its front-end key word as it does any game
// controller. The virtual pads are listed before the real devices, so that
// they take the controller slots right after the keyboard whatever else is
// plugged in.

#include <cstdint>
#include <memory>

#include "platform/input/input_backend.h"

namespace bm {

inline constexpr int kMaxVirtualPads = 3;

// What the virtual pads hold: asked at every read of a pad.
class VirtualPadSource {
public:
    virtual ~VirtualPadSource() = default;
    // The state of pad n (0 is the first).
    virtual JoystickState PadState(int pad) = 0;
};

// The backend `inner` (null: none, the pads alone) with `count` virtual pads
// (at most kMaxVirtualPads) in front of its devices. The source must outlive
// the backend.
std::unique_ptr<InputBackend> AddVirtualPads(std::unique_ptr<InputBackend> inner, int count,
                                             VirtualPadSource& source);

// The state of a pad that holds the front-end key word's keys as a gamepad
// makes them: the directions on the hat (one of them), accept on button 0,
// back on button 1, page down on button 2 and page up on button 3.
JoystickState PadStateOfKeyWord(uint32_t word);

}  // namespace bm
