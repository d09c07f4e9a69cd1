#pragma once
// Records of the input device layer. They keep the shapes the game's input
// code was written against: a device instance record as the enumeration
// reports it, a capabilities record, the 256-byte keyboard state indexed by
// scan code, the 16-byte relative mouse state and the 80-byte joystick state
// (eight axes 0..65535 centred at 32768, four hats in hundredths of degrees,
// 32 buttons), so that bindings address controls by the same numbers and
// data-format offsets whichever backend produced them.

#include <cstddef>
#include <cstdint>

namespace bm {

// A 128-bit identifier in the usual Data1-Data2-Data3-Data4 layout.
struct InputGuid {
    uint32_t data1 = 0;
    uint16_t data2 = 0;
    uint16_t data3 = 0;
    uint8_t data4[8] = {};
};

bool operator==(const InputGuid& a, const InputGuid& b);

// The well-known identity of the system keyboard and mouse.
inline constexpr InputGuid kSystemKeyboardGuid{
    0x6F1D2B61, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
inline constexpr InputGuid kSystemMouseGuid{
    0x6F1D2B60, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

// The product identity of a USB or Bluetooth device: Data1 holds the product
// id in its high and the vendor id in its low half, Data4 ends in "PIDVID".
InputGuid MakeProductGuid(uint16_t vendorId, uint16_t productId);

// Device types (low byte of DeviceInstance::deviceType; the next byte is the
// subtype).
enum : uint32_t {
    kDeviceTypeMouse = 18,
    kDeviceTypeKeyboard = 19,
    kDeviceTypeJoystick = 20,
    kDeviceTypeGamepad = 21,
    kDeviceTypeDriving = 22,
    kDeviceTypeFlight = 23,
    kDeviceTypeFirstPerson = 24,
};

// Subtypes of driving controllers.
enum : uint32_t {
    kDrivingSubtypeLimited = 1,
    kDrivingSubtypeCombinedPedals = 2,
    kDrivingSubtypeDualPedals = 3,
    kDrivingSubtypeThreePedals = 4,
    kDrivingSubtypeHandHeld = 5,
};

// Other subtypes the backends report.
inline constexpr uint32_t kGamepadSubtypeStandard = 2;
inline constexpr uint32_t kJoystickSubtypeStandard = 2;
inline constexpr uint32_t kFlightSubtypeStick = 2;
inline constexpr uint32_t kKeyboardSubtypeEnhanced = 4;
inline constexpr uint32_t kMouseSubtypeTraditional = 2;

constexpr uint32_t MakeDeviceType(uint32_t type, uint32_t subtype) {
    return type | (subtype << 8);
}
constexpr uint32_t DeviceTypeOf(uint32_t deviceType) {
    return deviceType & 0xFF;
}
constexpr uint32_t DeviceSubtypeOf(uint32_t deviceType) {
    return (deviceType >> 8) & 0xFF;
}
constexpr bool IsGameControllerType(uint32_t deviceType) {
    const uint32_t t = DeviceTypeOf(deviceType);
    return t >= kDeviceTypeJoystick && t <= kDeviceTypeFirstPerson;
}

inline constexpr size_t kDeviceNameSize = 260;

// One enumerated device.
struct DeviceInstance {
    uint32_t size = sizeof(DeviceInstance);
    InputGuid instanceGuid;
    InputGuid productGuid;
    uint32_t deviceType = 0;
    char instanceName[kDeviceNameSize] = {};
    char productName[kDeviceNameSize] = {};
    InputGuid ffDriverGuid;
    uint16_t usagePage = 0;
    uint16_t usage = 0;
};

// Capability flags.
enum : uint32_t {
    kCapsAttached = 0x00000001,
    kCapsForceFeedback = 0x00000100,
};

// Capabilities of a created device (44 bytes).
struct DeviceCaps {
    uint32_t size = sizeof(DeviceCaps);
    uint32_t flags = 0;
    uint32_t deviceType = 0;
    uint32_t axes = 0;
    uint32_t buttons = 0;
    uint32_t povs = 0;
    uint32_t ffSamplePeriod = 0;
    uint32_t ffMinTimeResolution = 0;
    uint32_t firmwareRevision = 0;
    uint32_t hardwareRevision = 0;
    uint32_t ffDriverVersion = 0;
};
static_assert(sizeof(DeviceCaps) == 44);

// What every backend reports for the system keyboard and mouse: the instance
// record (identity, type, name, usage) and the capabilities.
DeviceInstance SystemKeyboardInstance();
DeviceInstance SystemMouseInstance();
DeviceCaps SystemKeyboardCaps();
DeviceCaps SystemMouseCaps();

inline constexpr size_t kKeyboardStateSize = 256;

// Relative mouse state: movement since the last read, the wheel in steps of
// 120 per notch, buttons non-zero when down (left, right, middle, fourth).
struct MouseState {
    int32_t x = 0;
    int32_t y = 0;
    int32_t z = 0;
    uint8_t buttons[4] = {};
};
static_assert(sizeof(MouseState) == 16);

inline constexpr int32_t kAxisCentre = 32768;
inline constexpr int32_t kAxisMax = 65535;
inline constexpr uint32_t kPovCentred = 0xFFFFFFFFu;

// Joystick state. axis[] holds X, Y, Z, Rx, Ry, Rz, slider 0 and slider 1
// (0..65535); pov[] the four hats in hundredths of degrees clockwise from up
// (low word 0xFFFF when centred); buttons[] non-zero (0x80) when down.
struct JoystickState {
    int32_t axis[8] = {};
    uint32_t pov[4] = {};
    uint8_t buttons[32] = {};
};
static_assert(sizeof(JoystickState) == 80);

// The state of a device at rest: axes centred, hats centred, buttons up.
JoystickState NeutralJoystickState();

// Data-format offsets of the joystick state: axis n at 4n, hat n at 32 + 4n,
// button n at 48 + n. A key's offset is its scan code.
inline constexpr uint32_t kOffsetAxis0 = 0;
inline constexpr uint32_t kOffsetPov0 = 32;
inline constexpr uint32_t kOffsetButton0 = 48;
constexpr uint32_t AxisOffset(int axis) {
    return kOffsetAxis0 + 4u * static_cast<uint32_t>(axis);
}
constexpr uint32_t PovOffset(int pov) {
    return kOffsetPov0 + 4u * static_cast<uint32_t>(pov);
}
constexpr uint32_t ButtonOffset(int button) {
    return kOffsetButton0 + static_cast<uint32_t>(button);
}

// Results of device calls.
enum class InputResult {
    Ok,
    InputLost,    // the device went away or was taken; Acquire and retry
    NotAcquired,  // the device must be acquired first
    Failed,
};

// Cooperative levels (recorded; the backends here have no exclusive access).
enum : uint32_t {
    kCoopExclusive = 0x1,
    kCoopNonExclusive = 0x2,
    kCoopForeground = 0x4,
    kCoopBackground = 0x8,
    kCoopNoWinKey = 0x10,
};

// The data format a device is read with.
enum class DeviceDataFormat { None, Keyboard, Mouse, Joystick };

// Force-feedback effects.
enum class EffectKind { ConstantForce, Sine };

inline constexpr uint32_t kEffectInfinite = 0xFFFFFFFFu;
inline constexpr int32_t kEffectNominalMax = 10000;

// What SetParameters changes.
enum : uint32_t {
    kEffectParamDirection = 0x40,
    kEffectParamTypeSpecific = 0x100,
};

// The parameters of an effect: Cartesian directions over `axisCount` axes
// (the first axis is X), a gain of 0..10000 and the type-specific values
// (constant force: magnitude; sine: magnitude, offset, phase in hundredths of
// degrees and period in microseconds). Magnitudes run -10000..10000.
struct EffectParameters {
    uint32_t durationMicroseconds = kEffectInfinite;
    uint32_t gain = kEffectNominalMax;
    uint32_t axisCount = 1;
    int32_t direction[2] = {0, 0};
    int32_t magnitude = 0;
    int32_t offset = 0;
    uint32_t phase = 0;
    uint32_t periodMicroseconds = 0;
};

}  // namespace bm
