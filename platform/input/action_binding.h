#pragma once
// One control bound to one of the 32 actions of a controller slot.

#include <cstdint>

namespace bm {

inline constexpr int kActionCount = 32;
inline constexpr int kBindingTextSize = 32;

enum : int16_t {
    kBindingNone = -1,
    kBindingButton = 0,  // a key (device 0) or a button (device 1)
    kBindingAxis = 1,
    kBindingHat = 2,  // a direction of the first hat: 0 up, 1 right, 2 down, 3 left
};

enum : int16_t {
    kBindingKeyboard = 0,    // the keyboard (the device of slot 0)
    kBindingController = 1,  // the slot's own game controller
};

struct ActionBinding {
    int16_t type = kBindingNone;
    int16_t device = kBindingKeyboard;
    int16_t index = 0;  // scan code, button 0..31, axis 0..7 or hat direction 0..3
    int16_t sign = 0;   // bit 0: the negative half of the axis counts (actions 8..31)
    char text[kBindingTextSize] = {};
};

}  // namespace bm
