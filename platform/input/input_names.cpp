/*
 * Turns control codes into display text for keyboard keys by scan code, and for joystick and
 * listed pad controls by data-format offset. A list of code and name pairs is expanded at compile
 * time into a 256-entry table, so a key lookup is one bounds check and one array read. The
 * formatters write into the caller's buffer and return false, leaving it untouched, when the
 * number names no control. Fixed texts go through one truncating copy and numbered ones through
 * snprintf.
 */
#include "platform/input/input_names.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "platform/input/input_types.h"

namespace bm {
namespace {

struct KeyNameEntry {
    uint8_t code;
    const char* name;
};

// The order is free because each entry carries its own code. Were a code listed twice, the later
// entry would win when the table is built.
constexpr KeyNameEntry kKeyNames[] = {
    {kScanEscape, "Esc"},
    {kScan1, "1"},
    {kScan2, "2"},
    {kScan3, "3"},
    {kScan4, "4"},
    {kScan5, "5"},
    {kScan6, "6"},
    {kScan7, "7"},
    {kScan8, "8"},
    {kScan9, "9"},
    {kScan0, "0"},
    {kScanMinus, "-"},
    {kScanEquals, "="},
    {kScanBackspace, "Backspace"},
    {kScanTab, "Tab"},
    {kScanQ, "Q"},
    {kScanW, "W"},
    {kScanE, "E"},
    {kScanR, "R"},
    {kScanT, "T"},
    {kScanY, "Y"},
    {kScanU, "U"},
    {kScanI, "I"},
    {kScanO, "O"},
    {kScanP, "P"},
    {kScanLeftBracket, "["},
    {kScanRightBracket, "]"},
    {kScanReturn, "Enter"},
    {kScanLeftControl, "Ctrl"},
    {kScanA, "A"},
    {kScanS, "S"},
    {kScanD, "D"},
    {kScanF, "F"},
    {kScanG, "G"},
    {kScanH, "H"},
    {kScanJ, "J"},
    {kScanK, "K"},
    {kScanL, "L"},
    {kScanSemicolon, ";"},
    {kScanApostrophe, "'"},
    {kScanGrave, "`"},
    {kScanLeftShift, "Shift"},
    {kScanBackslash, "\\"},
    {kScanZ, "Z"},
    {kScanX, "X"},
    {kScanC, "C"},
    {kScanV, "V"},
    {kScanB, "B"},
    {kScanN, "N"},
    {kScanM, "M"},
    {kScanComma, ","},
    {kScanPeriod, "."},
    {kScanSlash, "/"},
    {kScanRightShift, "Right Shift"},
    {kScanNumpadMultiply, "Num *"},
    {kScanLeftAlt, "Alt"},
    {kScanSpace, "Space"},
    {kScanCapsLock, "Caps Lock"},
    {kScanF1, "F1"},
    {kScanF2, "F2"},
    {kScanF3, "F3"},
    {kScanF4, "F4"},
    {kScanF5, "F5"},
    {kScanF6, "F6"},
    {kScanF7, "F7"},
    {kScanF8, "F8"},
    {kScanF9, "F9"},
    {kScanF10, "F10"},
    {kScanNumLock, "Num Lock"},
    {kScanScrollLock, "Scroll Lock"},
    {kScanNumpad7, "Num 7"},
    {kScanNumpad8, "Num 8"},
    {kScanNumpad9, "Num 9"},
    {kScanNumpadMinus, "Num -"},
    {kScanNumpad4, "Num 4"},
    {kScanNumpad5, "Num 5"},
    {kScanNumpad6, "Num 6"},
    {kScanNumpadPlus, "Num +"},
    {kScanNumpad1, "Num 1"},
    {kScanNumpad2, "Num 2"},
    {kScanNumpad3, "Num 3"},
    {kScanNumpad0, "Num 0"},
    {kScanNumpadPeriod, "Num Del"},
    {kScanNonUsBackslash, "<"},
    {kScanF11, "F11"},
    {kScanF12, "F12"},
    {kScanF13, "F13"},
    {kScanF14, "F14"},
    {kScanF15, "F15"},
    {kScanKana, "Kana"},
    {kScanInternational1, "Ro"},
    {kScanConvert, "Convert"},
    {kScanNoConvert, "No Convert"},
    {kScanYen, "Yen"},
    {kScanNumpadComma2, "Num ."},
    {kScanNumpadEquals, "Num ="},
    {kScanPreviousTrack, "Previous Track"},
    {kScanNextTrack, "Next Track"},
    {kScanNumpadEnter, "Num Enter"},
    {kScanRightControl, "Right Ctrl"},
    {kScanMute, "Mute"},
    {kScanCalculator, "Calculator"},
    {kScanPlayPause, "Play/Pause"},
    {kScanMediaStop, "Media Stop"},
    {kScanVolumeDown, "Volume -"},
    {kScanVolumeUp, "Volume +"},
    {kScanWebHome, "Web Home"},
    {kScanNumpadComma, "Num ,"},
    {kScanNumpadDivide, "Num /"},
    {kScanPrintScreen, "Print Screen"},
    {kScanRightAlt, "Alt Gr"},
    {kScanPause, "Pause"},
    {kScanHome, "Home"},
    {kScanUp, "Up"},
    {kScanPageUp, "Page Up"},
    {kScanLeft, "Left"},
    {kScanRight, "Right"},
    {kScanEnd, "End"},
    {kScanDown, "Down"},
    {kScanPageDown, "Page Down"},
    {kScanInsert, "Insert"},
    {kScanDelete, "Delete"},
    {kScanLeftGui, "Left Windows"},
    {kScanRightGui, "Right Windows"},
    {kScanApplication, "Menu"},
    {kScanPower, "Power"},
    {kScanSleep, "Sleep"},
    {kScanWebSearch, "Web Search"},
    {kScanWebBack, "Web Back"},
    {kScanMail, "Mail"},
};

// The empty braces null every slot first, so a code absent from kKeyNames stays null, which
// KeyName passes on as "no name". A uint8_t code cannot index past the 256 slots.
constexpr std::array<const char*, 256> BuildKeyNameTable() {
    std::array<const char*, 256> table{};
    for (const KeyNameEntry& e : kKeyNames)
        table[e.code] = e.name;
    return table;
}

constexpr std::array<const char*, 256> kKeyNameTable = BuildKeyNameTable();

// Indexed by offset / 4, so the order must follow JoystickState::axis; the last two entries name
// slider 0 and slider 1.
constexpr const char* kAxisNames[8] = {"X Axis",     "Y Axis",     "Z Axis", "X Rotation",
                                       "Y Rotation", "Z Rotation", "Slider", "Dial"};

}  // namespace

// Cuts text that does not fit and still terminates it: with size 4, "Enter" becomes "Ent" and a
// null byte. The early return also keeps size - 1 from wrapping round at zero. text must not be
// null, since strlen reads it.
void CopyName(const char* text, char* name, size_t size) {
    if (name == nullptr || size == 0) return;
    const size_t n = std::min(std::strlen(text), size - 1);
    std::memcpy(name, text, n);
    name[n] = '\0';
}

// Null covers two cases: a code of 256 or more, and a code in range that has no entry. The names
// are string literals, so a returned pointer stays valid.
const char* KeyName(uint32_t scanCode) {
    if (scanCode >= kKeyNameTable.size()) return nullptr;
    return kKeyNameTable[scanCode];
}

// True means the key has a name, even if CopyName had to shorten it or had no buffer to write to.
bool FormatKeyObjectName(uint32_t scanCode, char* name, size_t size) {
    const char* key = KeyName(scanCode);
    if (!key) return false;
    CopyName(key, name, size);
    return true;
}

// Tests the ranges from the lowest up, so each test needs only its upper bound: axes 0 to 31, hats
// 32 to 47, buttons 48 to 79.
bool FormatJoystickObjectName(uint32_t offset, char* name, size_t size) {
    if (offset < kOffsetPov0) {
        // An axis takes four bytes, and only the offset of its first byte names it: 8 gives entry
        // 2, "Z Axis", while 9 is refused.
        if (offset % 4 != 0) return false;
        CopyName(kAxisNames[offset / 4], name, size);
        return true;
    }
    if (offset < kOffsetButton0) {
        if (offset % 4 != 0) return false;
        // Offset 36 gives pov 1 and the text "Hat Switch 2"; the first hat goes without a number.
        const uint32_t pov = (offset - kOffsetPov0) / 4;
        if (pov == 0) {
            CopyName("Hat Switch", name, size);
        } else {
            std::snprintf(name, size, "Hat Switch %u", pov + 1);
        }
        return true;
    }
    if (offset < kOffsetButton0 + 32) {
        // Buttons take one byte each and are shown counting from 1: offset 48 is "Button 1",
        // offset 79 "Button 32".
        std::snprintf(name, size, "Button %u", offset - kOffsetButton0 + 1);
        return true;
    }
    return false;
}

bool FormatListedPadObjectName(uint32_t offset, char* name, size_t size) {
    static constexpr const char* kAxes[5] = {"Left Stick X", "Left Stick Y", "Triggers", "Right Stick X",
                                             "Right Stick Y"};
    static constexpr const char* kButtons[10] = {"A",  "B",    "X",     "Y",          "LB",
                                                 "RB", "Back", "Start", "Left Stick", "Right Stick"};
    // AxisOffset(5) is 20, so 0, 4, 8, 12 and 16 pass and the index stays inside kAxes.
    if (offset < AxisOffset(5) && offset % 4 == 0) {
        CopyName(kAxes[offset / 4], name, size);
        return true;
    }
    if (offset == PovOffset(0)) {
        CopyName("D-Pad", name, size);
        return true;
    }
    // The lower bound matters: without it a smaller offset would wrap in the unsigned subtraction.
    // Offset 52 gives index 4, "LB".
    if (offset >= ButtonOffset(0) && offset < ButtonOffset(10)) {
        CopyName(kButtons[offset - ButtonOffset(0)], name, size);
        return true;
    }
    return false;
}

}  // namespace bm
