#pragma once
// The device layer under the input poll. A backend enumerates the attached
// devices and creates device objects by instance identity; a device is
// acquired, polled and read in one of three data formats, names its controls
// by data-format offset and makes force-feedback effects. The SDL backend
// (platform/sdl) serves the game, the fake backend (fake_input_backend.h)
// serves tests and benchmarks.
//
// Hot-plugging: a device object keeps its identity for its whole life. When
// its hardware goes away, reads answer InputLost and Acquire fails; when the
// same hardware (same product on the same port) comes back, the backend
// reattaches it and Acquire succeeds again. Hardware that was never handed out
// as a device object is reported through TakeAttachedDevice.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/input/input_types.h"

namespace bm {

class InputEffect {
public:
    virtual ~InputEffect() = default;
    // Starts the effect for the given number of iterations (kEffectInfinite).
    [[nodiscard]] virtual InputResult Start(uint32_t iterations) = 0;
    [[nodiscard]] virtual InputResult Stop() = 0;
    // Whether the effect is playing; fails on devices that cannot tell.
    [[nodiscard]] virtual InputResult GetStatus(bool* playing) = 0;
    // Changes the parts of the parameters named by `flags` (kEffectParam...).
    [[nodiscard]] virtual InputResult SetParameters(const EffectParameters& parameters, uint32_t flags) = 0;
    // Removes the effect from the device (it can be downloaded again by Start).
    [[nodiscard]] virtual InputResult Unload() = 0;
};

class InputDevice {
public:
    virtual ~InputDevice() = default;

    [[nodiscard]] virtual InputResult SetDataFormat(DeviceDataFormat format) = 0;
    [[nodiscard]] virtual InputResult SetCooperativeLevel(uint32_t flags) = 0;
    [[nodiscard]] virtual InputResult Acquire() = 0;
    [[nodiscard]] virtual InputResult Unacquire() = 0;
    [[nodiscard]] virtual InputResult Poll() = 0;
    [[nodiscard]] virtual InputResult GetCapabilities(DeviceCaps* caps) = 0;

    // Device state in the format set with SetDataFormat; any other read fails.
    [[nodiscard]] virtual InputResult ReadKeyboard(uint8_t (&keys)[kKeyboardStateSize]) = 0;
    [[nodiscard]] virtual InputResult ReadMouse(MouseState* state) = 0;
    [[nodiscard]] virtual InputResult ReadJoystick(JoystickState* state) = 0;

    // The display name of the control at a data-format offset (a key's offset
    // is its scan code); false when the device has no such control.
    [[nodiscard]] virtual bool GetObjectName(uint32_t offset, char* name, size_t size) = 0;

    // Device-wide properties: the device's own dead zone (0..10000) and the
    // spring that centres a wheel.
    [[nodiscard]] virtual InputResult SetDeadZone(uint32_t deadZone) = 0;
    [[nodiscard]] virtual InputResult SetAutoCenter(bool on) = 0;

    // A force-feedback effect, or null when the device cannot make it.
    virtual std::unique_ptr<InputEffect> CreateEffect(EffectKind kind,
                                                      const EffectParameters& parameters) = 0;
};

class InputBackend {
public:
    virtual ~InputBackend() = default;

    // Lists the attached devices (keyboards, mice, game controllers) in a
    // stable order; stops when the callback returns false.
    using EnumCallback = bool (*)(const DeviceInstance& instance, void* context);
    virtual void EnumDevices(EnumCallback callback, void* context) = 0;

    // A device object for an enumerated instance, or null.
    virtual std::unique_ptr<InputDevice> CreateDevice(const InputGuid& instanceGuid) = 0;

    // Once per poll, before the devices are read: notices hardware that came
    // or went and reattaches returning hardware to its device object.
    virtual void Update() = 0;

    // Hardware attached since the enumeration that has no device object yet;
    // false when there is none (each one is reported once per attachment).
    [[nodiscard]] virtual bool TakeAttachedDevice(DeviceInstance* instance) = 0;
};

}  // namespace bm
