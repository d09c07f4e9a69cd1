/*
 * Creates the shared request on the first call and returns a reference to that same object each
 * time.
 */
#include "race/action_replay.h"

namespace bm {

ActionReplayRequest& CurrentActionReplay() {
    static ActionReplayRequest request;
    return request;
}

}  // namespace bm
