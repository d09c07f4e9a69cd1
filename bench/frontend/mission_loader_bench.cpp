// The mission loader: a mission of the pack's career (the free drive: its
// script state made afresh, "MissionData" published, the shared functions
// and the mission's script run, "StartParams" read into the race setup)
// against running the two scripts alone in a state made afresh.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "frontend/game_options.h"
#include "frontend/mission_loader.h"
#include "frontend/missions_cases_data.h"
#include "platform/text/text_database.h"
#include "race/race_setup.h"
#include "script/trigger_system.h"
#include "tests/support/ds_writer.h"
#include "tests/support/mission_scripts.h"
#include "tests/support/temp_dir.h"

namespace bm {
namespace {

struct MissionFolder {
    test::TempDir dir;
    TextDatabase db;
    MissionFolder() {
        dir.Write("Missions/GlobalFunctions.lc", test::GlobalFunctionsScript());
        dir.Write("Missions/FreeDrive.lc", test::FreeDriveMissionScript());
        test::DsWriter ds;
        ds.Set(kCareerCaseTable, 1, 1, test::DsCell::Int(1));
        ds.Set(kCareerCaseTable, 6, 1, test::DsCell::Int(1));
        ds.Set(kCareerCaseTable, 14, 1, test::DsCell::Text("0"));
        ds.Set(kCareerMissionTable, kMissionCaseRow, 1, test::DsCell::Int(1));
        ds.Set(kCareerMissionTable, kMissionFileRow, 1, test::DsCell::Text("FreeDrive"));
        for (int d = 1; d <= 8; ++d)
            ds.Set(9, 2, static_cast<size_t>(d), test::DsCell::Text("Driver " + std::to_string(d)));
        if (!db.Read(ds.Build())) std::abort();
    }
};

void BM_LoadMission(benchmark::State& state) {
    static MissionFolder folder;
    test::ScopedCurrentDir cwd(folder.dir.path());
    GameOptions options;
    MissionsCasesData career(folder.db, &options);
    RaceSetup setup(folder.db);
    TriggerSystem triggers;
    for (auto _ : state) {
        LoadMission(MissionContext{career, setup, options, triggers, 3, nullptr}, false);
        benchmark::DoNotOptimize(setup.RaceMode);
    }
    if (setup.RaceMode != kModeFreeMode) std::abort();
}
BENCHMARK(BM_LoadMission);

void BM_RunMissionScriptsAlone(benchmark::State& state) {
    static MissionFolder folder;
    test::ScopedCurrentDir cwd(folder.dir.path());
    TriggerSystem triggers;
    for (auto _ : state) {
        triggers.Clear(false, false);
        if (!triggers.RunScriptFile("Missions\\GlobalFunctions.lua") ||
            !triggers.RunScriptFile("Missions\\FreeDrive.lua"))
            std::abort();
        benchmark::DoNotOptimize(triggers.state());
    }
}
BENCHMARK(BM_RunMissionScriptsAlone);

}  // namespace
}  // namespace bm
