// Mission scripts: random source text (or chunk bytes) run in a fresh
// mission script state under its memory and instruction limits, then a
// callback, a timer pass, the on-cancel function and a collection step.
// The limits are smaller than the game's so that one input takes
// milliseconds; what they stop is the same.

#include <string>

#include "script/trigger_system.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/support/mission_scripts.h"

namespace bm::fuzz {

void FuzzOne(std::span<const uint8_t> data) {
    TriggerSystem system;
    system.SetLimits({size_t{8} << 20, 200'000});
    if (!system.Prepare(0, 0)) return;
    system.RunChunkImage(data, "Missions\\fuzz.lua");
    const ScriptArg args[2] = {ScriptArg::CarIndex(0), ScriptArg::Int(1)};
    system.CallScriptFunction("OnLapDone", args);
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
    return seeds;
}

}  // namespace bm::fuzz
