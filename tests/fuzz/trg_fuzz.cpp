// Trigger files (".trg"): loaded with the finishing steps into a fresh
// mission script state under small limits, a second copy of the same file
// joined to the first, every trigger switched through its group, and the
// trigger set cleared with the state kept.

#include <string>

#include "script/trigger_set.h"
#include "script/trigger_system.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/support/trg_writer.h"

namespace bm::fuzz {

void FuzzOne(std::span<const uint8_t> data) {
    TriggerSystem system;
    system.SetLimits({size_t{8} << 20, 200'000});
    if (!system.Prepare(0, 0)) return;
    (void)LoadTriggerBytes(system, data, "Scenarios\\Fuzz\\V1\\Fuzz.trg", true);
    (void)LoadTriggerBytes(system, data, "Scenarios\\Fuzz\\V1\\Fuzz.trg", false);
    TriggerSet& set = system.triggers();
    for (size_t i = 0; i < set.Count(); ++i)
        (void)system.SetGroupActive(set.At(i).Group, i % 2 == 0);
    (void)system.RunScriptFile(nullptr);
    system.Clear(true, false);
    system.Clear(false, false);
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    test::TrgWriter trg;
    trg.Box("Gate", {0, 0, 0}, {40, 20, 4});
    trg.Box("Gate", {1500, 0, 0}, {40, 20, 4});
    trg.Box("Barrier", {-800, 0, 300}, {30, 10, 30});
    trg.Box("3rd", {0, 0, -2000}, {10, 10, 10});
    trg.script =
        "Gate = Gate or {}\nGate.Group = 3\nGate.Marker = 2\nBarrier.Obstacle = true\nBarrier.StopLine = "
        "true\n"
        "function Gate.OnEnter(t, car, dot) Hits = (Hits or 0) + 1 end\n";
    test::TrgWriter boxes = trg;
    boxes.script.clear();
    boxes.columns = 4;
    boxes.rows = 2;
    return {trg.Build(), boxes.Build()};
}

}  // namespace bm::fuzz
