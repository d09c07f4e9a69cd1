// The embedded Lua computes with 4-byte float numbers.
#include <gtest/gtest.h>

#include <string>

#include "scriptvm/data_script.h"
#include "scriptvm/lua_api.h"

namespace bm {
namespace {

// Runs "return <expression>" in a state with the string and math libraries.
class LuaNumbers : public ::testing::Test {
protected:
    void SetUp() override { state = NewScriptState(kScriptLibraryMath | kScriptLibraryString); }

    void Eval(const std::string& expression) {
        lua_State* L = state.get();
        lua_settop(L, 0);
        const std::string code = "return " + expression;
        ASSERT_EQ(luaL_loadbuffer(L, code.data(), code.size(), "=expr"), 0) << lua_tostring(L, -1);
        ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0) << lua_tostring(L, -1);
    }
    float Number(const std::string& expression) {
        Eval(expression);
        return static_cast<float>(lua_tonumber(state.get(), -1));
    }
    std::string Text(const std::string& expression) {
        Eval(expression);
        const char* text = lua_tostring(state.get(), -1);
        return text != nullptr ? text : "(nil)";
    }

    LuaState state;
};

TEST_F(LuaNumbers, ValuesAndArithmeticAreSinglePrecision) {
    EXPECT_EQ(Number("1.5"), 1.5f);
    EXPECT_EQ(Number("0.1"), 0.1f);
    EXPECT_EQ(Number("1 / 3"), 1.0f / 3.0f);
    // 2^24 + 1 is not a float: it rounds to 2^24, also when parsed from text.
    EXPECT_EQ(Number("2^24 + 1"), 16777216.0f);
    EXPECT_EQ(Number("16777217"), 16777216.0f);
    Eval("2^24 + 1 == 2^24");
    EXPECT_TRUE(lua_toboolean(state.get(), -1));
    EXPECT_EQ(Number("7.5 % 2"), 1.5f);
    EXPECT_EQ(Number("-7.5 % 2"), 0.5f);
    EXPECT_EQ(Number("math.sqrt(2)"), 1.41421354f);
}

TEST_F(LuaNumbers, TextConversionsUseSevenDigits) {
    EXPECT_EQ(Text("'' .. 1.5"), "1.5");
    EXPECT_EQ(Text("'' .. 1/3"), "0.3333333");
    EXPECT_EQ(Text("'' .. 0.1"), "0.1");
    EXPECT_EQ(Text("string.format('%.9g', 0.1)"), "0.100000001");
    EXPECT_EQ(Number("'2.5' + 1"), 3.5f);
}

TEST_F(LuaNumbers, IntegerConversionsSaturate) {
    // Positions far outside int range clamp instead of wrapping.
    EXPECT_EQ(Text("('abc'):sub(-1e30, 1e30)"), "abc");
    EXPECT_EQ(Text("('abc'):sub(1e30)"), "");
    EXPECT_EQ(Text("('abc'):sub(0/0, 2)"), "ab");
}

}  // namespace
}  // namespace bm
