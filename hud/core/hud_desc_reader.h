#pragma once
// The reader of the HUD layout tables ("stdstuff\combi2.lua",
// "stdstuff\event.lua", "stdstuff\HUDInfos.lua", "stdstuff\map.lua", each
// read from its "lc" file): the file runs once in a script state of its own,
// then a cursor walks its nested tables and typed reads take values with
// fixed conventions.
//
// At depth 0 a key is a global of the file; inside a table, a key of the
// table entered last. Every read leaves its output untouched and answers
// false when the reader has no state (missing, empty or failing file), the
// key is missing or the value has the wrong type; callers preset every field
// with its default.
//
// Value conventions: booleans must be booleans; integers and floats take
// numbers and numeric strings ("0x" hexadecimal too), integers truncated
// towards zero and held to the 32-bit range; choices are strings (or
// numbers as text) compared without case; colours are 0xAARRGGBB numbers
// (below 0x1000000: opaque; at or above 2^32: white, opaque) or tables of
// components {r, g, b, a} at 1 ... 4 or named "r", "g", "b", "a"; strings are
// cut to 255 bytes.
//
// Main thread, at program start.

#include <cstdint>
#include <span>
#include <string_view>

#include "scriptvm/data_script.h"

namespace bm {

class HudDescReader {
public:
    HudDescReader() = default;
    HudDescReader(const HudDescReader&) = delete;
    HudDescReader& operator=(const HudDescReader&) = delete;
    ~HudDescReader() { Close(); }

    // Runs the file (its "lc" variant); a missing, empty or failing file
    // leaves the reader without a state.
    void Open(std::string_view fileName);
    void Close();
    bool HasState() const { return static_cast<bool>(script_); }
    int32_t depth() const { return depth_; }

    [[nodiscard]] bool EnterTable(const char* name);
    [[nodiscard]] bool EnterIndex(int32_t index);  // only inside a table
    void LeaveTable();

    bool ReadBool(const char* name, bool& out);
    bool ReadBoolAt(int32_t index, bool& out);
    bool ReadInt(const char* name, int32_t& out);
    // The position of the value in the names (0 based); false, with out
    // untouched, when it is none of them.
    bool ReadChoice(const char* name, int32_t& out, std::span<const char* const> names);
    bool ReadFloat(const char* name, float& out);
    bool ReadFloatAt(int32_t index, float& out);  // only inside a table
    bool ReadFloatScaled(const char* name, float& out, float factor);
    // A speed in km/h as m/s.
    bool ReadSpeed(const char* name, float& out);
    // The first count numbers of a table: all of them or none.
    bool ReadFloats(const char* name, int32_t count, float* out);
    bool ReadFloatsAt(int32_t index, int32_t count, float* out);
    bool ReadColor(const char* name, uint32_t& out);
    bool ReadColorAt(int32_t index, uint32_t& out);
    bool ReadString(const char* name, char (&out)[256]);

private:
    // Pushes the value of a key (or an integer key) of the current table;
    // false (nothing pushed) without a state, or at depth 0 for an index.
    [[nodiscard]] bool Push(const char* name);
    [[nodiscard]] bool PushAt(int32_t index);
    [[nodiscard]] bool TakeFloats(int32_t count, float* out);  // pops the value
    [[nodiscard]] bool TakeColor(uint32_t& out);               // pops the value

    KeptDataScript script_;
    int32_t depth_ = 0;
};

// The choice list of every "...Align" key.
inline constexpr const char* kHudAlignChoices[] = {"left", "center", "right"};

// "ElementWidth" and "ElementHeight" completed from the aspect of
// "ReferenceRect" (x0, y0, x1, y1) when only one is given; a reference of
// zero width or height leaves the missing one at 0.
void CompleteElementSize(const float referenceRect[4], bool widthGiven, bool heightGiven, float& width,
                         float& height);

}  // namespace bm
