/*
 * Compares device identities and builds the fixed records of the input layer: product GUIDs, the
 * system keyboard's and mouse's descriptions, and a joystick state at rest. Each builder starts
 * from its struct's defaults, sets the fields that differ and returns a fresh value, so no state
 * is shared between calls.
 */
#include "platform/input/input_types.h"

#include <cstring>

#include "platform/input/input_names.h"

namespace bm {

bool operator==(const InputGuid& a, const InputGuid& b) {
    return a.data1 == b.data1 && a.data2 == b.data2 && a.data3 == b.data3 &&
           std::memcmp(a.data4, b.data4, sizeof a.data4) == 0;
}

InputGuid MakeProductGuid(uint16_t vendorId, uint16_t productId) {
    InputGuid guid;
    // The cast widens the product id first, so the shift is done unsigned. Product 0x1234 of
    // vendor 0xABCD gives 0x1234ABCD.
    guid.data1 = (static_cast<uint32_t>(productId) << 16) | vendorId;
    const uint8_t tail[8] = {0, 0, 'P', 'I', 'D', 'V', 'I', 'D'};
    std::memcpy(guid.data4, tail, sizeof tail);
    return guid;
}

namespace {

DeviceInstance SystemDevice(const InputGuid& guid, uint32_t deviceType, const char* name, uint16_t usage) {
    DeviceInstance inst;
    inst.instanceGuid = guid;
    inst.productGuid = guid;
    inst.deviceType = deviceType;
    CopyName(name, inst.instanceName, sizeof inst.instanceName);
    CopyName(name, inst.productName, sizeof inst.productName);
    inst.usagePage = 1;
    inst.usage = usage;
    return inst;
}

}  // namespace

DeviceInstance SystemKeyboardInstance() {
    return SystemDevice(kSystemKeyboardGuid, MakeDeviceType(kDeviceTypeKeyboard, kKeyboardSubtypeEnhanced),
                        "Keyboard", 6);
}

DeviceInstance SystemMouseInstance() {
    return SystemDevice(kSystemMouseGuid, MakeDeviceType(kDeviceTypeMouse, kMouseSubtypeTraditional), "Mouse",
                        2);
}

DeviceCaps SystemKeyboardCaps() {
    DeviceCaps caps;
    caps.flags = kCapsAttached;
    caps.deviceType = MakeDeviceType(kDeviceTypeKeyboard, kKeyboardSubtypeEnhanced);
    caps.buttons = 128;
    return caps;
}

DeviceCaps SystemMouseCaps() {
    DeviceCaps caps;
    caps.flags = kCapsAttached;
    caps.deviceType = MakeDeviceType(kDeviceTypeMouse, kMouseSubtypeTraditional);
    caps.axes = 3;
    caps.buttons = 4;
    return caps;
}

// Both loops are needed: zeroed axes would sit at the low end of their range, and a zeroed hat
// would read as pushed up.
JoystickState NeutralJoystickState() {
    JoystickState state;
    for (int32_t& a : state.axis)
        a = kAxisCentre;
    for (uint32_t& p : state.pov)
        p = kPovCentred;
    return state;
}

}  // namespace bm
