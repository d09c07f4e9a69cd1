/*
 * Reports which of the three interfaces race control needs were not handed down.
 */
#include "race/race_interfaces.h"

#include "platform/log.h"

namespace bm {

bool CheckRaceLinks(const RaceLinks& links) {
    bool complete = true;
    const auto check = [&complete](const void* link, const char* name) {
        if (link == nullptr) {
            LogLine("Race control: no %s handed down\n", name);
            complete = false;
        }
    };
    // Separate calls, not a short-circuiting chain, so one run logs every missing link.
    check(links.Events, "RaceEventSink");
    check(links.Script, "MissionScript");
    check(links.Hud, "RaceHud");
    return complete;
}

}  // namespace bm
