// Tables and identity rules of the SDL input layer.

#include <array>

#include "platform/input/input_names.h"
#include "platform/sdl/sdl_input_backend.h"

namespace bm {
namespace {

// One row of the key map: an SDL scancode and the one-byte scan code reported for it. The rows are
// read only while the compiler builds kScanTable.
struct ScanPair {
    SDL_Scancode sdl;
    uint8_t code;
};

// Row order has no effect as long as an SDL scancode appears once, since a second row for it would
// overwrite the first. Two SDL keys may share one code, as BACKSLASH and NONUSHASH do. A key left
// out here reads as 0.
constexpr ScanPair kScanPairs[] = {
    {SDL_SCANCODE_ESCAPE, kScanEscape},
    {SDL_SCANCODE_1, kScan1},
    {SDL_SCANCODE_2, kScan2},
    {SDL_SCANCODE_3, kScan3},
    {SDL_SCANCODE_4, kScan4},
    {SDL_SCANCODE_5, kScan5},
    {SDL_SCANCODE_6, kScan6},
    {SDL_SCANCODE_7, kScan7},
    {SDL_SCANCODE_8, kScan8},
    {SDL_SCANCODE_9, kScan9},
    {SDL_SCANCODE_0, kScan0},
    {SDL_SCANCODE_MINUS, kScanMinus},
    {SDL_SCANCODE_EQUALS, kScanEquals},
    {SDL_SCANCODE_BACKSPACE, kScanBackspace},
    {SDL_SCANCODE_TAB, kScanTab},
    {SDL_SCANCODE_Q, kScanQ},
    {SDL_SCANCODE_W, kScanW},
    {SDL_SCANCODE_E, kScanE},
    {SDL_SCANCODE_R, kScanR},
    {SDL_SCANCODE_T, kScanT},
    {SDL_SCANCODE_Y, kScanY},
    {SDL_SCANCODE_U, kScanU},
    {SDL_SCANCODE_I, kScanI},
    {SDL_SCANCODE_O, kScanO},
    {SDL_SCANCODE_P, kScanP},
    {SDL_SCANCODE_LEFTBRACKET, kScanLeftBracket},
    {SDL_SCANCODE_RIGHTBRACKET, kScanRightBracket},
    {SDL_SCANCODE_RETURN, kScanReturn},
    {SDL_SCANCODE_LCTRL, kScanLeftControl},
    {SDL_SCANCODE_A, kScanA},
    {SDL_SCANCODE_S, kScanS},
    {SDL_SCANCODE_D, kScanD},
    {SDL_SCANCODE_F, kScanF},
    {SDL_SCANCODE_G, kScanG},
    {SDL_SCANCODE_H, kScanH},
    {SDL_SCANCODE_J, kScanJ},
    {SDL_SCANCODE_K, kScanK},
    {SDL_SCANCODE_L, kScanL},
    {SDL_SCANCODE_SEMICOLON, kScanSemicolon},
    {SDL_SCANCODE_APOSTROPHE, kScanApostrophe},
    {SDL_SCANCODE_GRAVE, kScanGrave},
    {SDL_SCANCODE_LSHIFT, kScanLeftShift},
    {SDL_SCANCODE_BACKSLASH, kScanBackslash},
    {SDL_SCANCODE_NONUSHASH, kScanBackslash},  // the same key position on ISO keyboards
    {SDL_SCANCODE_Z, kScanZ},
    {SDL_SCANCODE_X, kScanX},
    {SDL_SCANCODE_C, kScanC},
    {SDL_SCANCODE_V, kScanV},
    {SDL_SCANCODE_B, kScanB},
    {SDL_SCANCODE_N, kScanN},
    {SDL_SCANCODE_M, kScanM},
    {SDL_SCANCODE_COMMA, kScanComma},
    {SDL_SCANCODE_PERIOD, kScanPeriod},
    {SDL_SCANCODE_SLASH, kScanSlash},
    {SDL_SCANCODE_RSHIFT, kScanRightShift},
    {SDL_SCANCODE_KP_MULTIPLY, kScanNumpadMultiply},
    {SDL_SCANCODE_LALT, kScanLeftAlt},
    {SDL_SCANCODE_SPACE, kScanSpace},
    {SDL_SCANCODE_CAPSLOCK, kScanCapsLock},
    {SDL_SCANCODE_F1, kScanF1},
    {SDL_SCANCODE_F2, kScanF2},
    {SDL_SCANCODE_F3, kScanF3},
    {SDL_SCANCODE_F4, kScanF4},
    {SDL_SCANCODE_F5, kScanF5},
    {SDL_SCANCODE_F6, kScanF6},
    {SDL_SCANCODE_F7, kScanF7},
    {SDL_SCANCODE_F8, kScanF8},
    {SDL_SCANCODE_F9, kScanF9},
    {SDL_SCANCODE_F10, kScanF10},
    {SDL_SCANCODE_NUMLOCKCLEAR, kScanNumLock},
    {SDL_SCANCODE_SCROLLLOCK, kScanScrollLock},
    {SDL_SCANCODE_KP_7, kScanNumpad7},
    {SDL_SCANCODE_KP_8, kScanNumpad8},
    {SDL_SCANCODE_KP_9, kScanNumpad9},
    {SDL_SCANCODE_KP_MINUS, kScanNumpadMinus},
    {SDL_SCANCODE_KP_4, kScanNumpad4},
    {SDL_SCANCODE_KP_5, kScanNumpad5},
    {SDL_SCANCODE_KP_6, kScanNumpad6},
    {SDL_SCANCODE_KP_PLUS, kScanNumpadPlus},
    {SDL_SCANCODE_KP_1, kScanNumpad1},
    {SDL_SCANCODE_KP_2, kScanNumpad2},
    {SDL_SCANCODE_KP_3, kScanNumpad3},
    {SDL_SCANCODE_KP_0, kScanNumpad0},
    {SDL_SCANCODE_KP_PERIOD, kScanNumpadPeriod},
    {SDL_SCANCODE_NONUSBACKSLASH, kScanNonUsBackslash},
    {SDL_SCANCODE_F11, kScanF11},
    {SDL_SCANCODE_F12, kScanF12},
    {SDL_SCANCODE_F13, kScanF13},
    {SDL_SCANCODE_F14, kScanF14},
    {SDL_SCANCODE_F15, kScanF15},
    {SDL_SCANCODE_INTERNATIONAL2, kScanKana},
    {SDL_SCANCODE_INTERNATIONAL1, kScanInternational1},
    {SDL_SCANCODE_INTERNATIONAL4, kScanConvert},
    {SDL_SCANCODE_INTERNATIONAL5, kScanNoConvert},
    {SDL_SCANCODE_INTERNATIONAL3, kScanYen},
    {SDL_SCANCODE_KP_EQUALS, kScanNumpadEquals},
    {SDL_SCANCODE_AUDIOPREV, kScanPreviousTrack},
    {SDL_SCANCODE_AUDIONEXT, kScanNextTrack},
    {SDL_SCANCODE_KP_ENTER, kScanNumpadEnter},
    {SDL_SCANCODE_RCTRL, kScanRightControl},
    {SDL_SCANCODE_MUTE, kScanMute},
    {SDL_SCANCODE_CALCULATOR, kScanCalculator},
    {SDL_SCANCODE_AUDIOPLAY, kScanPlayPause},
    {SDL_SCANCODE_AUDIOSTOP, kScanMediaStop},
    {SDL_SCANCODE_VOLUMEDOWN, kScanVolumeDown},
    {SDL_SCANCODE_VOLUMEUP, kScanVolumeUp},
    {SDL_SCANCODE_AC_HOME, kScanWebHome},
    {SDL_SCANCODE_KP_COMMA, kScanNumpadComma},
    {SDL_SCANCODE_KP_DIVIDE, kScanNumpadDivide},
    {SDL_SCANCODE_PRINTSCREEN, kScanPrintScreen},
    {SDL_SCANCODE_RALT, kScanRightAlt},
    {SDL_SCANCODE_PAUSE, kScanPause},
    {SDL_SCANCODE_HOME, kScanHome},
    {SDL_SCANCODE_UP, kScanUp},
    {SDL_SCANCODE_PAGEUP, kScanPageUp},
    {SDL_SCANCODE_LEFT, kScanLeft},
    {SDL_SCANCODE_RIGHT, kScanRight},
    {SDL_SCANCODE_END, kScanEnd},
    {SDL_SCANCODE_DOWN, kScanDown},
    {SDL_SCANCODE_PAGEDOWN, kScanPageDown},
    {SDL_SCANCODE_INSERT, kScanInsert},
    {SDL_SCANCODE_DELETE, kScanDelete},
    {SDL_SCANCODE_LGUI, kScanLeftGui},
    {SDL_SCANCODE_RGUI, kScanRightGui},
    {SDL_SCANCODE_APPLICATION, kScanApplication},
    {SDL_SCANCODE_POWER, kScanPower},
    {SDL_SCANCODE_SLEEP, kScanSleep},
    {SDL_SCANCODE_AC_SEARCH, kScanWebSearch},
    {SDL_SCANCODE_AC_BACK, kScanWebBack},
    {SDL_SCANCODE_MAIL, kScanMail},
};

// Spreads the pairs into an array indexed by SDL scancode, so that a lookup is one array read
// instead of a search. Since it runs at compile time, a scancode outside the array would stop the
// build.
constexpr std::array<uint8_t, SDL_NUM_SCANCODES> BuildScanTable() {
    // The empty braces zero every slot, which is what gives keys without a row their 0.
    std::array<uint8_t, SDL_NUM_SCANCODES> table{};
    for (const ScanPair& p : kScanPairs)
        table[static_cast<size_t>(p.sdl)] = p.code;
    return table;
}

constexpr std::array<uint8_t, SDL_NUM_SCANCODES> kScanTable = BuildScanTable();

// "0003:045E:028E.0005": bus, vendor and product in hex, then the instance
// number the kernel hands out anew with every plug.
bool IsHidInstanceComponent(std::string_view c) {
    // The length test must come first, as it keeps c[4], c[9] and c[14] within the view. 16 is the
    // 15-character prefix plus at least one instance digit. A PCI component such as "0000:00:14.0"
    // has 12 characters and is refused here.
    if (c.size() < 16 || c[4] != ':' || c[9] != ':' || c[14] != '.') return false;
    for (size_t i = 0; i < c.size(); ++i) {
        // The three separators were checked above; everything else, including an instance number
        // of any length, must be a hex digit.
        if (i == 4 || i == 9 || i == 14) continue;
        const char ch = c[i];
        const bool hex = (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'F') || (ch >= 'a' && ch <= 'f');
        if (!hex) return false;
    }
    return true;
}

}  // namespace

uint8_t ScanCodeFromSdl(SDL_Scancode scancode) {
    // A negative value becomes a very large index, so the single upper bound check below covers
    // both ends.
    const auto i = static_cast<size_t>(scancode);
    return i < kScanTable.size() ? kScanTable[i] : 0;
}

// SDL hats are bit masks with one bit per direction, and the diagonals are two bits joined. Angles
// run clockwise from up in steps of 4500, so right and down together give 13500, which is 135
// degrees.
uint32_t PovFromSdlHat(uint8_t hat) {
    switch (hat) {
        case SDL_HAT_UP:
            return 0;
        case SDL_HAT_RIGHTUP:
            return 4500;
        case SDL_HAT_RIGHT:
            return 9000;
        case SDL_HAT_RIGHTDOWN:
            return 13500;
        case SDL_HAT_DOWN:
            return 18000;
        case SDL_HAT_LEFTDOWN:
            return 22500;
        case SDL_HAT_LEFT:
            return 27000;
        case SDL_HAT_LEFTUP:
            return 31500;
        // Takes the centred hat (no bits set) and also impossible mixes such as up with down.
        default:
            return kPovCentred;
    }
}

// The type SDL reports decides first. The axis count matters only for wheels, and isGameController
// only when the type is unknown, so a wheel that also has a controller mapping stays a wheel.
uint32_t DeviceTypeFromSdl(SDL_JoystickType type, int axes, bool isGameController) {
    switch (type) {
        case SDL_JOYSTICK_TYPE_GAMECONTROLLER:
            return MakeDeviceType(kDeviceTypeGamepad, kGamepadSubtypeStandard);
        case SDL_JOYSTICK_TYPE_WHEEL: {
            // SDL does not tell how the pedals are wired: three or more axes
            // are taken as a wheel with separate pedals, two as one pedal axis.
            uint32_t subtype = kDrivingSubtypeLimited;
            // With one axis, none, or the negative count SDL returns on failure, the subtype stays
            // kDrivingSubtypeLimited.
            if (axes >= 3) {
                subtype = kDrivingSubtypeDualPedals;
            } else if (axes == 2) {
                subtype = kDrivingSubtypeCombinedPedals;
            }
            return MakeDeviceType(kDeviceTypeDriving, subtype);
        }
        case SDL_JOYSTICK_TYPE_FLIGHT_STICK:
        case SDL_JOYSTICK_TYPE_THROTTLE:
            return MakeDeviceType(kDeviceTypeFlight, kFlightSubtypeStick);
        case SDL_JOYSTICK_TYPE_UNKNOWN:
            if (isGameController) return MakeDeviceType(kDeviceTypeGamepad, kGamepadSubtypeStandard);
            return MakeDeviceType(kDeviceTypeJoystick, kJoystickSubtypeStandard);
        // Arcade sticks, dance pads, guitars and drum kits end up here as plain joysticks, even if
        // they have a controller mapping.
        default:
            return MakeDeviceType(kDeviceTypeJoystick, kJoystickSubtypeStandard);
    }
}

// Copies the path component by component until one changes with a re-plug. For example
// "/devices/usb1/1-2/1-2:1.0/0003:045E:028E.0005/input/input7" gives "/devices/usb1/1-2/1-2:1.0".
// An empty path gives an empty string, and a path with no such component is kept to its end.
std::string StablePortPath(std::string_view sysfsPath) {
    std::string out;
    size_t start = 0;
    // start can equal the size for an empty path or after a trailing slash; substr allows that and
    // yields an empty component. After the last component start is size + 1, which ends the loop.
    while (start <= sysfsPath.size()) {
        size_t end = sysfsPath.find('/', start);
        if (end == std::string_view::npos) end = sysfsPath.size();
        const std::string_view component = sysfsPath.substr(start, end - start);
        // Must be tested before appending, so that the changing component itself stays out of the
        // result. "input" has to match exactly; a name like "input7" alone does not stop the walk.
        if (IsHidInstanceComponent(component) || component == "input") break;
        // Leading, doubled and trailing slashes produce empty components; skipping them means that
        // different spellings of one path give the same key.
        if (!component.empty()) {
            out += '/';
            out += component;
        }
        start = end + 1;
    }
    return out;
}

// Depends on nothing but its arguments, so the same product on the same port gets the same
// identity in every run. Changing any constant or shift here changes the identity of every
// joystick. Two devices of the same product with equal port keys, empty ones included, get equal
// identities.
InputGuid MakeJoystickInstanceGuid(uint16_t vendorId, uint16_t productId, std::string_view portKey) {
    // FNV-1a, 64 bits, over the port key.
    uint64_t hash = 0xCBF29CE484222325ull;
    for (char c : portKey) {
        // char may be signed. Without the cast a byte of 0x80 or more would be sign-extended and
        // flip the upper bits too, making the hash differ between platforms.
        hash ^= static_cast<uint8_t>(c);
        hash *= 0x100000001B3ull;
    }
    InputGuid guid;
    // Product in the high half, vendor in the low half: vendor 0x045E with product 0x028E gives
    // 0x028E045E.
    guid.data1 = (static_cast<uint32_t>(productId) << 16) | vendorId;
    guid.data2 = static_cast<uint16_t>(hash >> 48);
    // Keeps 12 bits of the hash and fixes the top four bits to 1. For an empty port key the hash
    // is still its start value, so data2 is 0xCBF2 and data3 is 0x1CE4.
    guid.data3 = static_cast<uint16_t>(0x1000 | ((hash >> 32) & 0x0FFF));
    // Each of these mixing steps is reversible modulo 2^64 (the multiplier is odd), so different
    // hashes always give different data4 bytes.
    uint64_t mixed = (hash ^ (hash >> 29)) * 0x9E3779B97F4A7C15ull;
    mixed ^= mixed >> 32;
    // Taking bytes by shifting, lowest first, makes the order independent of the machine's
    // endianness.
    for (int i = 0; i < 8; ++i)
        guid.data4[i] = static_cast<uint8_t>(mixed >> (8 * i));
    return guid;
}

}  // namespace bm
