#include "world/scenario.h"

#include "world/scenario_files.h"

namespace bm {

ScenarioState Scenario;

void ResetScenarioStateForTesting() {
    ReleaseColorMasks();
    Scenario = ScenarioState{};
}

}  // namespace bm
