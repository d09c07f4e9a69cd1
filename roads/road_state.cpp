/*
 * Keeps the record in a function-local static, built on the first call.
 */
#include "roads/road_state.h"

namespace bm {

RoadState& Roads() {
    static RoadState state;
    return state;
}

}  // namespace bm
