/*
 * Holds the shared replay record, constructed on the first call.
 */
#include "race/replay_state.h"

namespace bm {

ReplayState& CurrentReplayState() {
    static ReplayState state;
    return state;
}

}  // namespace bm
