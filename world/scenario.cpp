/*
 * Defines the global scenario record; resetting releases the colour masks first, because
 * reassignment drops their pointers.
 */
#include "world/scenario.h"

#include "world/scenario_files.h"

namespace bm {

ScenarioState::ScenarioState() {
    for (UvAnim& anim : UvAnims)
        InitUvAnim(anim);
}

ScenarioState Scenario;

void ResetScenarioStateForTesting() {
    ReleaseColorMasks();
    Scenario = ScenarioState{};
}

}  // namespace bm
