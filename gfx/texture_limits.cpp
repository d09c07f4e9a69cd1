#include "gfx/texture_limits.h"

#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>

#include "platform/config.h"
#include "platform/strings.h"
#include "scriptvm/data_script.h"
#include "scriptvm/lua_api.h"

namespace bm {
namespace {

// Texture names are compared on their first 47 characters.
constexpr size_t kMaxTextureNameLength = 47;

struct TexLimit {
    int32_t width[2];
};

// Keys are lower case.
std::unordered_map<std::string, TexLimit> g_limits;
// The folder whose limits the map holds; the two markers match no folder.
std::string g_limitsFolder = "<nonesofar>";

std::string NameKey(std::string_view name) {
    return ToLowerAscii(name.substr(0, kMaxTextureNameLength));
}

// A limit value of the script: a number or a numeric string, truncated to an
// integer; anything else counts as 0.
int32_t LimitValue(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TNUMBER && lua_type(L, index) != LUA_TSTRING) return 0;
    const float value = static_cast<float>(lua_tonumber(L, index));
    if (!(value == value)) return 0;
    if (value >= 2147483648.0f) return INT32_MAX;
    if (value <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(value);
}

void ReadLimitTable(lua_State* L) {
    const int env = lua_gettop(L);
    lua_pushnil(L);
    while (lua_next(L, env) != 0) {
        // Only names with tables count; numeric keys are no texture names.
        if (lua_type(L, -2) == LUA_TSTRING && lua_type(L, -1) == LUA_TTABLE) {
            lua_rawgeti(L, -1, 1);
            lua_rawgeti(L, -2, 2);
            const TexLimit limit{{LimitValue(L, -2), LimitValue(L, -1)}};
            lua_pop(L, 2);
            if (limit.width[0] != 0 || limit.width[1] != 0) {
                const char* name = lua_tostring(L, -2);
                g_limits.emplace(NameKey(std::string_view(name, strnlen(name, kMaxTextureNameLength))),
                                 limit);
            }
        }
        lua_pop(L, 1);
    }
}

}  // namespace

void LoadTexLimits(std::string_view scriptPath) {
    g_limits.clear();
    // Every outcome is the documented one: a missing script leaves the map
    // empty, and the runner logs load and run errors.
    static_cast<void>(RunDataScript(scriptPath, "TexDim", kScriptLibraryMath, ReadLimitTable));
}

void ClearTexLimits() {
    g_limits.clear();
    g_limitsFolder = "<noneagain>";
}

size_t TexLimitCount() {
    return g_limits.size();
}

uint32_t GetTextureSizeLimit(std::string_view path, int texRes) {
    const size_t split = path.find_last_of("\\/");
    std::string_view folder = ".";
    std::string_view name;
    if (split != std::string_view::npos) {
        folder = path.substr(0, split);
        name = path.substr(split + 1);
    }
    const size_t dot = name.rfind('.');
    if (dot != std::string_view::npos) name = name.substr(0, dot);

    if (!EqualsNoCase(folder, g_limitsFolder)) {
        g_limitsFolder = std::string(folder);
        LoadTexLimits(g_limitsFolder + "\\TexLimits.lua");
    }
    const auto it = g_limits.find(NameKey(name));
    if (it == g_limits.end()) return 0;
    const int32_t limit = it->second.width[texRes <= 0 ? 0 : 1];
    return limit > 0 ? static_cast<uint32_t>(limit) : 0;
}

uint32_t GetTextureSizeLimit(std::string_view path) {
    return GetTextureSizeLimit(path, Config.TexRes);
}

}  // namespace bm
