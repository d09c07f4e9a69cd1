#pragma once
// The input device layer on SDL2: the system keyboard (SDL's keyboard state
// by scan code), the mouse (relative motion, the wheel in steps of 120) and
// every SDL joystick (gamepads, wheels, flight sticks) with force feedback
// through SDL_Haptic. Joysticks keep SDL's raw layout (axis n, hat n, button
// n), except the listed pads, whose state is laid out from SDL's game
// controller mapping the way their default bindings expect it: left stick on
// X/Y, both triggers on one Z axis (left trigger towards 65535, right trigger
// towards 0), right stick on Rx/Ry, the D-pad on hat 0, buttons A, B, X, Y,
// LB, RB, Back, Start, left and right stick.
//
// A joystick's product identity is built from its USB vendor and product
// ids; its instance identity from the product and the physical port it is
// plugged into, so that it is the same across runs and re-plugs.

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/input/input_backend.h"

namespace bm {

// Starts SDL's joystick, game-controller and haptic subsystems; null when the
// joystick subsystem cannot start.
std::unique_ptr<InputBackend> CreateSdlInputBackend();

// The scan code of an SDL scancode (0 for keys the keyboard state has no
// place for).
uint8_t ScanCodeFromSdl(SDL_Scancode scancode);

// An SDL hat value in hundredths of degrees (kPovCentred when centred).
uint32_t PovFromSdlHat(uint8_t hat);

// An SDL axis value (-32768..32767) in the 0..65535 range.
constexpr int32_t AxisFromSdl(int16_t value) {
    return static_cast<int32_t>(value) + 32768;
}

// The device type word for an SDL joystick.
uint32_t DeviceTypeFromSdl(SDL_JoystickType type, int axes, bool isGameController);

// The part of a device's sysfs path that names the physical port: the path
// up to the interface, without the parts that change with every plug (the
// HID instance "BBBB:VVVV:PPPP.NNNN" and "input/inputN").
std::string StablePortPath(std::string_view sysfsPath);

// The instance identity of a joystick from its product and port.
InputGuid MakeJoystickInstanceGuid(uint16_t vendorId, uint16_t productId, std::string_view portKey);

}  // namespace bm
