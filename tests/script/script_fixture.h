#pragma once
// A mission script state for the script tests: runs source text as the
// chunk "Missions\t.lua", reads globals back, and captures the log.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "script/trigger_system.h"
#include "tests/support/log_capture.h"

namespace bm::test {

class ScriptFixture : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(system.Prepare(0, 0)); }

    lua_State* L() { return system.state(); }

    // Runs the source as one entry; true when it ran without error.
    bool Run(std::string_view source, const char* name = "Missions\\t.lua") {
        return system.RunChunkImage(
            std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(source.data()), source.size()), name);
    }

    // The global's value as text ("nil" when it is nil, "true"/"false").
    std::string Global(const char* name) {
        lua_getglobal(L(), name);
        std::string text;
        if (lua_isnil(L(), -1))
            text = "nil";
        else if (lua_isboolean(L(), -1))
            text = lua_toboolean(L(), -1) ? "true" : "false";
        else if (const char* s = lua_tostring(L(), -1))
            text = s;
        else
            text = luaL_typename(L(), -1);
        lua_pop(L(), 1);
        return text;
    }

    LogCapture log;
    TriggerSystem system;
};

}  // namespace bm::test
