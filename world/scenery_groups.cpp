/*
 * Keeps one program-wide record of scenery group counters, built with its start values on first
 * use and refilled in place by the reset.
 */
#include "world/scenery_groups.h"

namespace bm {

SceneryGroupsRecord& SceneryGroups() {
    static SceneryGroupsRecord groups = [] {
        SceneryGroupsRecord fresh;
        fresh.ShowCount.fill(1);
        fresh.MarkerCount.fill(1);
        fresh.Relay.fill(-1);
        return fresh;
    }();
    return groups;
}

void ResetSceneryGroups() {
    SceneryGroupsRecord& groups = SceneryGroups();
    groups.ShowCount.fill(1);
    groups.MarkerCount.fill(1);
    groups.Relay.fill(-1);
}

}  // namespace bm
