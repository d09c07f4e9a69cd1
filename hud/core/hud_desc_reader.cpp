/*
 * Reads typed values out of a Lua layout script. Open runs the script and leaves its environment
 * table on top of the Lua stack; entering a subtable puts that one on top instead, so a read by
 * name or index applies to the table entered last. A read pushes one value, and a Take step
 * checks, converts and pops it, which leaves the current table on top again. Reads return false
 * and leave the output as it was when the value is missing or of the wrong kind, so a caller can
 * set defaults first.
 */
#include "hud/core/hud_desc_reader.h"

#include <strings.h>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "scriptvm/lua_api.h"

namespace bm {
namespace {

// Kilometres per hour to metres per second, 1 / 3.6: a script value of 90 becomes about 25.
constexpr float kKmhToMs = 0.2777778f;

// The number a value is (a number or a numeric string); false otherwise.
bool NumberAt(lua_State* L, int index, double& out) {
    if (lua_isnumber(L, index) == 0) return false;
    out = static_cast<double>(lua_tonumber(L, index));
    // NaN counts as no number, so the truncations and clamps that follow never see one.
    return !std::isnan(out);
}

// Drops the fraction towards zero (-3.7 gives -3) and saturates. The limits are tested before the
// cast because converting a double outside the int range is undefined.
int32_t TruncateToInt(double v) {
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int32_t>(std::trunc(v));
}

// A colour number: truncated through 64 bits and held to 0 ... 0xFFFFFFFF
// (a white given as 0xFFFFFFFF is rounded up by the float numbers and stays
// white); below 0x1000000 it is opaque.
uint32_t ColourOfNumber(double v) {
    uint32_t colour = 0;
    if (v >= 4294967295.0) {
        colour = 0xFFFFFFFFu;
    } else if (v > 0.0) {
        colour = static_cast<uint32_t>(static_cast<int64_t>(std::trunc(v)));
    }
    // An alpha byte of 0 becomes 255: 0x00FF8000 gives 0xFFFF8000, while 0x80FF0000 keeps its
    // alpha. Zero and negative numbers end as opaque black, so a fully transparent colour has to
    // be given as a table.
    if (colour < 0x1000000u) colour |= 0xFF000000u;
    return colour;
}

// Components run from 0 to 255, not 0 to 1: 300 gives 255, -5 gives 0 and 0.5 gives 0.
uint32_t Component(double v) {
    return static_cast<uint32_t>(std::clamp(TruncateToInt(v), 0, 255));
}

}  // namespace

void HudDescReader::Open(std::string_view fileName) {
    Close();
    // The layout tables use the table, string and math libraries.
    if (RunDataScriptKept(fileName, kScriptLibraryMath | kScriptLibraryString | kScriptLibraryTable,
                          &script_) != DataScriptResult::Done) {
        // With the script closed, Push and PushAt refuse, so later reads fail without touching a
        // Lua state.
        script_.Close();
        return;
    }
    script_.PushEnvironment();
}

void HudDescReader::Close() {
    script_.Close();
    depth_ = 0;
}

// On true exactly one value, possibly nil, lies above the current table, and the caller must pop
// it.
bool HudDescReader::Push(const char* name) {
    if (!script_ || name == nullptr) return false;
    lua_State* L = script_.state();
    lua_getfield(L, -1, name);
    return true;
}

// Works only inside an entered table, not on the environment itself. Indices count from 1, as in
// Lua.
bool HudDescReader::PushAt(int32_t index) {
    if (!script_ || depth_ == 0) return false;
    lua_State* L = script_.state();
    lua_rawgeti(L, -1, index);
    return true;
}

// On success the table stays on the stack until a matching LeaveTable. On failure the stack is as
// before, and LeaveTable must not be called for it.
bool HudDescReader::EnterTable(const char* name) {
    if (!Push(name)) return false;
    lua_State* L = script_.state();
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return false;
    }
    ++depth_;
    return true;
}

bool HudDescReader::EnterIndex(int32_t index) {
    if (!PushAt(index)) return false;
    lua_State* L = script_.state();
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return false;
    }
    ++depth_;
    return true;
}

void HudDescReader::LeaveTable() {
    // The depth test keeps a surplus call from popping the environment table that the reads by
    // name rely on.
    if (!script_ || depth_ <= 0) return;
    lua_pop(script_.state(), 1);
    --depth_;
}

namespace {

// Accepts real booleans only: 1 or "true" is refused. The value is popped either way.
bool TakeBool(lua_State* L, bool& out) {
    const bool ok = lua_isboolean(L, -1);
    if (ok) out = lua_toboolean(L, -1) != 0;
    lua_pop(L, 1);
    return ok;
}

bool TakeNumber(lua_State* L, double& out) {
    const bool ok = NumberAt(L, -1, out);
    lua_pop(L, 1);
    return ok;
}

}  // namespace

bool HudDescReader::ReadBool(const char* name, bool& out) {
    return Push(name) && TakeBool(script_.state(), out);
}

bool HudDescReader::ReadBoolAt(int32_t index, bool& out) {
    return PushAt(index) && TakeBool(script_.state(), out);
}

bool HudDescReader::ReadInt(const char* name, int32_t& out) {
    double v = 0.0;
    if (!Push(name) || !TakeNumber(script_.state(), v)) return false;
    out = TruncateToInt(v);
    return true;
}

// Gives the position in names of the first match, ignoring case. A number is compared as text, so
// 2 matches an entry "2" and does not select entry 2.
bool HudDescReader::ReadChoice(const char* name, int32_t& out, std::span<const char* const> names) {
    if (!Push(name)) return false;
    lua_State* L = script_.state();
    const int type = lua_type(L, -1);
    if (type != LUA_TSTRING && type != LUA_TNUMBER) {
        lua_pop(L, 1);
        return false;
    }
    // A number is taken as its text (on a copy, the table keeps its value).
    lua_pushvalue(L, -1);
    const char* text = lua_tostring(L, -1);
    int32_t found = -1;
    for (size_t i = 0; text != nullptr && i < names.size(); ++i) {
        if (strcasecmp(text, names[i]) == 0) {
            found = static_cast<int32_t>(i);
            break;
        }
    }
    // Pops the copy and the value, only after the comparison, because text belongs to the string
    // on the stack.
    lua_pop(L, 2);
    if (found < 0) return false;
    out = found;
    return true;
}

bool HudDescReader::ReadFloat(const char* name, float& out) {
    double v = 0.0;
    if (!Push(name) || !TakeNumber(script_.state(), v)) return false;
    out = static_cast<float>(v);
    return true;
}

bool HudDescReader::ReadFloatAt(int32_t index, float& out) {
    double v = 0.0;
    if (!PushAt(index) || !TakeNumber(script_.state(), v)) return false;
    out = static_cast<float>(v);
    return true;
}

bool HudDescReader::ReadFloatScaled(const char* name, float& out, float factor) {
    float v = 0.0f;
    if (!ReadFloat(name, v)) return false;
    out = v * factor;
    return true;
}

bool HudDescReader::ReadSpeed(const char* name, float& out) {
    return ReadFloatScaled(name, out, kKmhToMs);
}

bool HudDescReader::TakeFloats(int32_t count, float* out) {
    lua_State* L = script_.state();
    if (!lua_istable(L, -1) || count < 0 || out == nullptr) {
        lua_pop(L, 1);
        return false;
    }
    // Two passes: the first only checks, so a bad entry, as in {1, 2, "x"} for a count of 3,
    // leaves out wholly unwritten. Entries beyond count are ignored.
    bool ok = true;
    for (int32_t i = 1; i <= count && ok; ++i) {
        lua_rawgeti(L, -1, i);
        double v = 0.0;
        ok = TakeNumber(L, v);
    }
    if (ok) {
        for (int32_t i = 1; i <= count; ++i) {
            lua_rawgeti(L, -1, i);
            double v = 0.0;
            static_cast<void>(TakeNumber(L, v));
            out[i - 1] = static_cast<float>(v);
        }
    }
    lua_pop(L, 1);
    return ok;
}

bool HudDescReader::ReadFloats(const char* name, int32_t count, float* out) {
    return Push(name) && TakeFloats(count, out);
}

bool HudDescReader::ReadFloatsAt(int32_t index, int32_t count, float* out) {
    return PushAt(index) && TakeFloats(count, out);
}

bool HudDescReader::TakeColor(uint32_t& out) {
    lua_State* L = script_.state();
    double number = 0.0;
    if (NumberAt(L, -1, number)) {
        lua_pop(L, 1);
        out = ColourOfNumber(number);
        return true;
    }
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return false;
    }
    // Red, green, blue, alpha at 1 ... 4, or by name when none of those is
    // a number.
    uint32_t parts[4] = {0, 0, 0, 255};
    bool any = false;
    for (int i = 0; i < 4; ++i) {
        lua_rawgeti(L, -1, i + 1);
        double v = 0.0;
        if (TakeNumber(L, v)) {
            parts[i] = Component(v);
            any = true;
        }
    }
    // The two forms do not mix: in {255, g = 128} the number at 1 decides, the named green is
    // ignored and the result is 0xFFFF0000.
    if (!any) {
        const char* names[4] = {"r", "g", "b", "a"};
        for (int i = 0; i < 4; ++i) {
            lua_getfield(L, -1, names[i]);
            double v = 0.0;
            if (TakeNumber(L, v)) {
                parts[i] = Component(v);
                any = true;
            }
        }
    }
    lua_pop(L, 1);
    if (!any) return false;
    out = parts[3] << 24 | parts[0] << 16 | parts[1] << 8 | parts[2];
    return true;
}

bool HudDescReader::ReadColor(const char* name, uint32_t& out) {
    return Push(name) && TakeColor(out);
}

bool HudDescReader::ReadColorAt(int32_t index, uint32_t& out) {
    return PushAt(index) && TakeColor(out);
}

bool HudDescReader::ReadString(const char* name, char (&out)[256]) {
    if (!Push(name)) return false;
    lua_State* L = script_.state();
    const int type = lua_type(L, -1);
    if (type != LUA_TSTRING && type != LUA_TNUMBER) {
        lua_pop(L, 1);
        return false;
    }
    // lua_tolstring turns a number into a string in its stack slot, so it works on a copy, as in
    // ReadChoice.
    lua_pushvalue(L, -1);
    size_t length = 0;
    const char* text = lua_tolstring(L, -1, &length);
    // Text longer than 255 bytes is cut to leave room for the terminator.
    const size_t n = std::min<size_t>(text != nullptr ? length : 0, sizeof(out) - 1);
    if (n > 0) std::memcpy(out, text, n);
    out[n] = '\0';
    lua_pop(L, 2);
    return true;
}

// Derives the one missing dimension from the reference rectangle's proportions: for a 200 by 100
// reference, a given width of 50 yields a height of 25. With both or neither given nothing
// changes, and a zero reference side yields 0 instead of a division by zero.
void CompleteElementSize(const float referenceRect[4], bool widthGiven, bool heightGiven, float& width,
                         float& height) {
    const float w = referenceRect[2] - referenceRect[0];
    const float h = referenceRect[3] - referenceRect[1];
    if (widthGiven && !heightGiven) {
        height = w != 0.0f ? h * width / w : 0.0f;
    } else if (heightGiven && !widthGiven) {
        width = h != 0.0f ? w * height / h : 0.0f;
    }
}

}  // namespace bm
