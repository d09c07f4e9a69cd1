#pragma once
// The traffic manager's stop lines as the triggers reach them: a stop-line
// trigger asks for a stop-line id, the lanes that cross its box are added
// to it, and its active state is passed on whenever it changes. The traffic
// manager (traffic/graph/traffic_manager.h) makes each stop line an
// obstacle group on its road graph.
//
// Thread rule: the race loading thread during the load (the main thread
// waiting), otherwise the main thread.

#include <cstdint>

namespace bm {

class TrafficStopLines {
public:
    virtual ~TrafficStopLines() = default;
    // A new stop-line id (negative: none available).
    virtual int32_t NewStopLine() = 0;
    // The lane `lane` (0 ... 2) of road segment `segment` crosses the stop
    // line at the segment's parameter t.
    virtual void AddStopLineCrossing(int32_t /*stopLine*/, int32_t /*segment*/, int32_t /*lane*/,
                                     float /*t*/) {}
    // The stop line's trigger was switched on or off.
    virtual void SetStopLineActive(int32_t /*stopLine*/, bool /*active*/) {}
};

}  // namespace bm
