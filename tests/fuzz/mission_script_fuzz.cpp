// Mission scripts: random source text (or chunk bytes) run in a fresh
// mission script state under its memory and instruction limits, then a
// callback, a timer pass, the on-cancel function and a collection step.
// The seeds are sources and precompiled chunks (this build's layout and the
// 32-bit one) of missions, as the mission loader meets them in ".lc" files.
// The limits are smaller than the game's so that one input takes
// milliseconds; what they stop is the same.

#include <string>
#include <utility>

#include "script/trigger_system.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/support/lua_chunk_writer.h"
#include "tests/support/mission_scripts.h"

namespace bm::fuzz {

void FuzzOne(std::span<const uint8_t> data) {
    TriggerSystem system;
    system.SetLimits({size_t{8} << 20, 200'000});
    if (!system.Prepare(0, 0)) return;
    // A chunk that does not load or run, and a callback that is missing or
    // fails, are the fuzzer's usual inputs: only a crash or a hang counts.
    static_cast<void>(system.RunChunkImage(data, "Missions\\fuzz.lua"));
    const ScriptArg args[2] = {ScriptArg::CarIndex(0), ScriptArg::Int(1)};
    static_cast<void>(system.CallScriptFunction("OnLapDone", args));
    system.UpdateScriptTimers(2.5f);
    system.FireOnCancel();
    system.CollectStep();
    system.Clear(false, false);
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    const std::string sources[] = {
        test::GlobalFunctionsScript() + test::Mission01Script(),
        "Cars = 5\nfunction OnLapDone(c, l) x = c .. l end\n",
        "Engine.CreateTimer(function(a) t = (t or 0) + a return t < 9 end, 0.5, 2)\n"
        "Engine.SetOnCancel(function() Engine.ShowGroup(511, false) end, 0)\n",
        "local t = {}\nfor i = 1, 100 do t[i] = string.rep('x', i) end\nwhile true do end\n",
        "print(pcall(loadstring, '\\27Lua'), Engine.RandomInt(-1), Engine.Random(1, 2))\n",
    };
    std::vector<std::vector<uint8_t>> seeds;
    for (const std::string& s : sources)
        seeds.emplace_back(s.begin(), s.end());
    // Precompiled: the pack's mission, and loops of both kinds with a
    // closure over a loop variable, breaks and a long table constructor.
    std::string loops =
        "local acc = 0\n"
        "for i = 1, 4 do\n"
        "  for j = i, 1, -1 do if j == 2 then break end acc = acc + j end\n"
        "  local f = function() return i end\n"
        "  acc = acc + f()\n"
        "end\n"
        "for k, v in pairs({a = 1, b = 2}) do acc = acc + v end\n"
        "Total = {";
    for (int i = 0; i < 60; ++i)
        loops += "1,";
    loops += "}\n";
    for (const std::string& s : {test::GlobalFunctionsScript() + test::Mission01Script(), loops}) {
        std::vector<uint8_t> chunk =
            test::CompileLuaChunk(s, test::LuaChunkLayout::Native, "=Missions\\m01.lua");
        seeds.push_back(test::ToLegacy32Chunk(chunk));
        seeds.push_back(std::move(chunk));
    }
    return seeds;
}

}  // namespace bm::fuzz
