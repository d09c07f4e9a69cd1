#pragma once
// What the traffic tests of the headless race share while they watch a run:
// a traffic car's driver, and the run's trace against its golden file.
//
//   const test::GoldenTrace golden = test::CheckGoldenTrace(path, run.trace);
//   if (golden.rewritten) GTEST_SKIP() << "golden trace rewritten";
//   EXPECT_TRUE(golden.same) << golden.difference;
//
// With BM_UPDATE_GOLDEN set in the environment the file is rewritten with
// the run's trace (the comparison with the old file printed first), and the
// test skips its remaining checks.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/race_run/race_trace.h"
#include "traffic/graph/traffic_driver.h"
#include "traffic/graph/traffic_manager.h"
#include "traffic/graph/traffic_registry.h"

namespace bm::test {

// The driver of the manager's traffic car `car`, null when it has none.
inline TrafficDriver* TrafficCarDriver(TrafficManager& manager, int32_t car) {
    const int32_t slot = manager.driverOfVehicle(car);
    return slot < 0 ? nullptr : manager.Registry().drivers.Find(static_cast<uint32_t>(slot));
}

struct GoldenTrace {
    bool rewritten = false;
    bool same = false;
    std::string difference;  // the comparison's summary
};

inline GoldenTrace CheckGoldenTrace(const std::string& path, const std::string& trace) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream old;
    old << in.rdbuf();
    in.close();
    const race_run::TraceDifference d = race_run::CompareTraces(old.str(), trace, 0.0);
    GoldenTrace result;
    result.same = d.same;
    result.difference = race_run::DescribeDifference(d);
    if (std::getenv("BM_UPDATE_GOLDEN") != nullptr) {
        std::printf("rewrote %s; before: %s\n", path.c_str(), result.difference.c_str());
        std::ofstream(path, std::ios::binary) << trace;
        result.rewritten = true;
    }
    return result;
}

}  // namespace bm::test
