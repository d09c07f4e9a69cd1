/*
 * Constants only, in rising order. Windows fixes the values, so they cannot be renumbered, and as
 * inline constexpr integers they serve as case labels and can be included in many source files.
 */
#pragma once
// Windows virtual-key codes, the key numbers that the keyboard state, the
// race keys, the replay and the video player compare against. Letters and
// digits are their upper-case ASCII codes ('A' = 0x41, '0' = 0x30).

#include <cstdint>

namespace bm::vk {

// The Backspace key; the browser's back key is BrowserBack.
inline constexpr int32_t Back = 0x08;
inline constexpr int32_t Tab = 0x09;
inline constexpr int32_t Clear = 0x0C;
// The Enter key of the numeric pad has this code too.
inline constexpr int32_t Return = 0x0D;
// Shift, Control and Menu do not tell left from right. Windows has separate codes for the sides,
// 0xA0 to 0xA5, which have no names here.
inline constexpr int32_t Shift = 0x10;
inline constexpr int32_t Control = 0x11;
inline constexpr int32_t Menu = 0x12;  // Alt
inline constexpr int32_t Pause = 0x13;
// Caps Lock.
inline constexpr int32_t Capital = 0x14;
inline constexpr int32_t Escape = 0x1B;
inline constexpr int32_t Space = 0x20;
inline constexpr int32_t Prior = 0x21;  // Page Up
inline constexpr int32_t Next = 0x22;   // Page Down
inline constexpr int32_t End = 0x23;
inline constexpr int32_t Home = 0x24;
inline constexpr int32_t Left = 0x25;
inline constexpr int32_t Up = 0x26;
inline constexpr int32_t Right = 0x27;
inline constexpr int32_t Down = 0x28;
inline constexpr int32_t Select = 0x29;
inline constexpr int32_t Execute = 0x2B;
inline constexpr int32_t Snapshot = 0x2C;  // Print Screen
inline constexpr int32_t Insert = 0x2D;
inline constexpr int32_t Delete = 0x2E;
inline constexpr int32_t Help = 0x2F;
inline constexpr int32_t LWin = 0x5B;
inline constexpr int32_t RWin = 0x5C;
inline constexpr int32_t Apps = 0x5D;
inline constexpr int32_t Sleep = 0x5F;
// A pad digit n is Numpad0 + n, so 5 is 0x65. The range overlaps lower-case ASCII: 'a' is 0x61,
// the code of pad digit 1, so letters must be compared in upper case.
inline constexpr int32_t Numpad0 = 0x60;  // ... Numpad9 = 0x69
inline constexpr int32_t Multiply = 0x6A;
inline constexpr int32_t Add = 0x6B;
inline constexpr int32_t Separator = 0x6C;
inline constexpr int32_t Subtract = 0x6D;
// With Num Lock off, Windows reports this key as Delete, and the pad digits as Insert, End, Down
// and so on.
inline constexpr int32_t Decimal = 0x6E;
inline constexpr int32_t Divide = 0x6F;
// Function key n is F1 + n - 1: F10 is 0x70 + 9 = 0x79.
inline constexpr int32_t F1 = 0x70;  // ... F24 = 0x87
inline constexpr int32_t F10 = 0x79;
inline constexpr int32_t NumLock = 0x90;
// The Scroll Lock key, not the mouse wheel.
inline constexpr int32_t Scroll = 0x91;
inline constexpr int32_t BrowserBack = 0xA6;
inline constexpr int32_t BrowserForward = 0xA7;
inline constexpr int32_t BrowserRefresh = 0xA8;
inline constexpr int32_t BrowserStop = 0xA9;
inline constexpr int32_t BrowserSearch = 0xAA;
inline constexpr int32_t BrowserFavorites = 0xAB;
inline constexpr int32_t BrowserHome = 0xAC;
inline constexpr int32_t VolumeMute = 0xAD;
inline constexpr int32_t VolumeDown = 0xAE;
inline constexpr int32_t VolumeUp = 0xAF;
inline constexpr int32_t MediaNextTrack = 0xB0;
inline constexpr int32_t MediaPrevTrack = 0xB1;
inline constexpr int32_t MediaStop = 0xB2;
inline constexpr int32_t MediaPlayPause = 0xB3;
inline constexpr int32_t LaunchMail = 0xB4;
// The characters beside the Oem codes are those of the US layout. On other layouts the numbered
// ones can carry other characters, while OemPlus, OemComma, OemMinus and OemPeriod keep theirs.
inline constexpr int32_t Oem1 = 0xBA;       // ;:
inline constexpr int32_t OemPlus = 0xBB;    // =+
inline constexpr int32_t OemComma = 0xBC;   // ,<
inline constexpr int32_t OemMinus = 0xBD;   // -_
inline constexpr int32_t OemPeriod = 0xBE;  // .>
inline constexpr int32_t Oem2 = 0xBF;       // /?
inline constexpr int32_t Oem3 = 0xC0;       // `~
inline constexpr int32_t Oem4 = 0xDB;       // [{
inline constexpr int32_t Oem5 = 0xDC;       // \|
inline constexpr int32_t Oem6 = 0xDD;       // ]}
inline constexpr int32_t Oem7 = 0xDE;       // '"
inline constexpr int32_t Oem102 = 0xE2;     // the extra key left of Z on 102-key keyboards

}  // namespace bm::vk
