/*
 * Compares input GUIDs field by field, builds a GUID from a vendor and product id, and supplies a
 * joystick state at rest.
 */
#include "platform/input_types.h"

#include <cstring>

namespace bm {

bool operator==(const InputGuid& a, const InputGuid& b) {
    return a.data1 == b.data1 && a.data2 == b.data2 && a.data3 == b.data3 &&
           std::memcmp(a.data4, b.data4, sizeof a.data4) == 0;
}

InputGuid MakeProductGuid(uint16_t vendorId, uint16_t productId) {
    InputGuid guid;
    // Product fills the high half, vendor the low: product 0xABCD and vendor 0x1234 give
    // 0xABCD1234.
    guid.data1 = (static_cast<uint32_t>(productId) << 16) | vendorId;
    const uint8_t tail[8] = {0, 0, 'P', 'I', 'D', 'V', 'I', 'D'};
    std::memcpy(guid.data4, tail, sizeof tail);
    return guid;
}

JoystickState NeutralJoystickState() {
    JoystickState state;
    for (int32_t& a : state.axis)
        a = kAxisCentre;
    for (uint32_t& p : state.pov)
        p = kPovCentred;
    return state;
}

}  // namespace bm
