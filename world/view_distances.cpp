#include "world/view_distances.h"

#include <algorithm>
#include <cstring>

#include "camera/render_view.h"
#include "platform/strings.h"
#include "race/race_info.h"
#include "scriptvm/data_script.h"
#include "scriptvm/lua_api.h"
#include "world/scenario.h"

namespace bm {

ObjViewDistTable ObjViewDistMap;

namespace {

constexpr char kScriptPath[] = "stdstuff\\ObjViewDists.lua";

// Element i of the table at index t times 10 (metres to game units) when it
// is a number, else 0.
float DistanceElement(lua_State* L, int t, int i) {
    lua_rawgeti(L, t, i);
    const float value =
        lua_type(L, -1) == LUA_TNUMBER ? static_cast<float>(lua_tonumber(L, -1)) * 10.0f : 0.0f;
    lua_pop(L, 1);
    return value;
}

// Walks the environment table on top of the stack.
void ReadEntries(lua_State* L) {
    const int env = lua_gettop(L);
    if (!lua_istable(L, env)) return;
    lua_pushnil(L);
    while (lua_next(L, env) != 0) {
        // key at -2, value at -1
        const int keyType = lua_type(L, -2);
        if ((keyType == LUA_TSTRING || keyType == LUA_TNUMBER) && lua_istable(L, -1)) {
            const int value = lua_gettop(L);
            float farDistance = DistanceElement(L, value, 1);
            float nearDistance = DistanceElement(L, value, 2);
            if (farDistance != 0.0f || nearDistance != 0.0f) {
                if (farDistance == 0.0f) farDistance = kUnlimitedViewDistance;
                if (nearDistance == 0.0f || nearDistance > farDistance) nearDistance = farDistance;
                // A copy of the key: converting a number key in place would
                // upset the walk.
                lua_pushvalue(L, -2);
                size_t length = 0;
                const char* name = lua_tolstring(L, -1, &length);
                // The name is a text: it ends at its first zero byte. A name
                // that has an entry already keeps its first one.
                if (name != nullptr)
                    static_cast<void>(AddObjViewDist(std::string_view(name, ::strnlen(name, length)),
                                                     {farDistance, nearDistance}));
                lua_pop(L, 1);
            }
        }
        lua_pop(L, 1);  // the value; the key stays for the next step
    }
}

}  // namespace

bool NoCaseLess::operator()(std::string_view a, std::string_view b) const {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const unsigned char ca = static_cast<unsigned char>(AsciiLower(a[i]));
        const unsigned char cb = static_cast<unsigned char>(AsciiLower(b[i]));
        if (ca != cb) return ca < cb;
    }
    return a.size() < b.size();
}

bool AddObjViewDist(std::string_view name, ObjViewDist distances) {
    name = name.substr(0, std::min(name.size(), kObjViewDistNameLength));
    return ObjViewDistMap.entries.emplace(std::string(name), distances).second;
}

const ObjViewDist* FindObjViewDist(std::string_view name) {
    const auto it = ObjViewDistMap.entries.find(name);
    return it != ObjViewDistMap.entries.end() ? &it->second : nullptr;
}

void LoadObjViewDists() {
    ObjViewDistMap.loaded = true;
    // Every outcome is the documented one: a missing script leaves the map
    // empty, and the runner logs load and run errors.
    static_cast<void>(RunDataScript(kScriptPath, "ObjViewDists", kScriptLibraryMath, ReadEntries));
}

void ApplyViewDistances() {
    if (!ObjViewDistMap.loaded) LoadObjViewDists();
    float scale = 1.0f;
    if (RaceInfo.SplitScreen != 0) scale = ViewCount < 3 ? 0.75f : 0.5f;
    for (ObjectDef& def : Scenario.ObjectDefs) {
        def.farViewDistance = kUnlimitedViewDistance;
        def.nearViewDistance = kUnlimitedViewDistance;
        const std::string_view name(def.name, ::strnlen(def.name, sizeof def.name));
        if (const ObjViewDist* entry = FindObjViewDist(name)) {
            def.farViewDistance = entry->farDistance * scale;
            def.nearViewDistance = entry->nearDistance * scale;
        }
    }
}

void FreeViewDistances() {
    ObjViewDistMap.entries.clear();
    ObjViewDistMap.loaded = false;
}

}  // namespace bm
