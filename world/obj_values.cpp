#include "world/obj_values.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "scriptvm/data_script.h"
#include "scriptvm/lua_api.h"
#include "world/model_records.h"

namespace bm {

ObjValueTable ObjValues;

namespace {

constexpr char kScriptPath[] = "stdstuff\\ObjValues.lua";

// Truncation toward zero into 32 bits, saturated (NaN gives 0).
int32_t SaturatingTruncate(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

// Walks the environment table on top of the stack.
void ReadEntries(lua_State* L) {
    const int env = lua_gettop(L);
    if (!lua_istable(L, env)) return;
    lua_pushnil(L);
    while (lua_next(L, env) != 0) {
        // key at -2, value at -1
        const int keyType = lua_type(L, -2);
        if ((keyType == LUA_TSTRING || keyType == LUA_TNUMBER) && lua_isnumber(L, -1)) {
            const int32_t value = SaturatingTruncate(static_cast<double>(lua_tonumber(L, -1)));
            if (value > 0) {
                // A copy of the key: converting a number key in place would
                // upset the walk.
                lua_pushvalue(L, -2);
                size_t length = 0;
                const char* name = lua_tolstring(L, -1, &length);
                if (name != nullptr)
                    ObjValues.entries.emplace(std::string(name, ::strnlen(name, length)), value);
                lua_pop(L, 1);
            }
        }
        lua_pop(L, 1);  // the value; the key stays for the next step
    }
}

}  // namespace

void LoadObjValues() {
    ObjValues.loaded = true;
    // Every outcome is the documented one: a missing script leaves the table
    // as it is, and the runner logs load and run errors.
    static_cast<void>(RunDataScript(kScriptPath, "ObjValues", kScriptLibraryMath, ReadEntries));
}

int32_t GetObjValue(const char* path) {
    if (!ObjValues.loaded) LoadObjValues();
    if (path == nullptr) return 0;
    std::string_view name(path);
    const size_t separator = name.find_last_of("\\/");
    if (separator != std::string_view::npos) name.remove_prefix(separator + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string_view::npos) name = name.substr(0, dot);
    const auto it = ObjValues.entries.find(name);
    return it != ObjValues.entries.end() ? it->second : 0;
}

void DistributeObjValue(Model& model) {
    const int32_t value = model.objValue;
    if (value < 1) {
        for (ModelNode& node : model.nodes)
            node.valueShare = 0;
        return;
    }
    float total = 0.0f;
    for (const ModelNode& node : model.nodes) {
        const float* b = node.bounds;
        total += (b[3] - b[0]) * (b[4] - b[1]) * (b[5] - b[2]);
    }
    if (!(total >= 0.000001f)) total = 0.000001f;
    float factor = static_cast<float>(value) / total;
    if (model.nodes.size() >= 2) factor *= 0.8f;
    for (ModelNode& node : model.nodes) {
        const float* b = node.bounds;
        const float volume = (b[3] - b[0]) * (b[4] - b[1]) * (b[5] - b[2]);
        node.valueShare = SaturatingTruncate(std::floor(static_cast<double>(volume * factor)));
    }
}

void FreeObjValues() {
    if (!ObjValues.loaded) return;
    ObjValues.entries.clear();
    ObjValues.loaded = false;
}

}  // namespace bm
