/*
 * Keeps the stop lines in a list, with the lanes that cross each one and its active state.
 */
#include "traffic/traffic_stop_lines.h"

namespace bm {

int32_t TrafficStopLineRecords::NewStopLine() {
    lines_.emplace_back();
    // The id is the index in the list, so the first is 0.
    return static_cast<int32_t>(lines_.size()) - 1;
}

void TrafficStopLineRecords::AddStopLineCrossing(int32_t stopLine, int32_t segment, int32_t lane, float t) {
    if (stopLine < 0 || static_cast<std::size_t>(stopLine) >= lines_.size()) return;
    lines_[static_cast<std::size_t>(stopLine)].Crossings.push_back({segment, lane, t});
}

void TrafficStopLineRecords::SetStopLineActive(int32_t stopLine, bool active) {
    if (stopLine < 0 || static_cast<std::size_t>(stopLine) >= lines_.size()) return;
    TrafficStopLine& line = lines_[static_cast<std::size_t>(stopLine)];
    line.Active = active ? 1 : 0;
    // Counts each call, even one that repeats the state.
    ++line.StateChanges;
}

TrafficStopLineRecords& CurrentTrafficStopLines() {
    static TrafficStopLineRecords records;
    return records;
}

}  // namespace bm
