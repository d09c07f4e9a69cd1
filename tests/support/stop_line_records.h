#pragma once
// Stop lines that keep what the triggers give them (ids, lane crossings and
// states) so that a test can look at them: the ids are the indices of the
// list; a crossing or state for an id it did not give out is ignored.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "traffic/traffic_stop_lines.h"

namespace bm::test {

struct StopLineCrossing {
    int32_t Segment = 0;
    int32_t Lane = 0;
    float T = 0.0f;
};

struct TrafficStopLine {
    std::vector<StopLineCrossing> Crossings;
    uint8_t Active = 0;
    int32_t StateChanges = 0;  // calls of SetStopLineActive
};

class TrafficStopLineRecords final : public TrafficStopLines {
public:
    int32_t NewStopLine() override {
        lines_.emplace_back();
        return static_cast<int32_t>(lines_.size()) - 1;
    }
    void AddStopLineCrossing(int32_t stopLine, int32_t segment, int32_t lane, float t) override {
        if (stopLine < 0 || static_cast<std::size_t>(stopLine) >= lines_.size()) return;
        lines_[static_cast<std::size_t>(stopLine)].Crossings.push_back({segment, lane, t});
    }
    void SetStopLineActive(int32_t stopLine, bool active) override {
        if (stopLine < 0 || static_cast<std::size_t>(stopLine) >= lines_.size()) return;
        TrafficStopLine& line = lines_[static_cast<std::size_t>(stopLine)];
        line.Active = active ? 1 : 0;
        ++line.StateChanges;
    }
    // Every stop line goes.
    void Clear() { lines_.clear(); }
    const std::vector<TrafficStopLine>& Lines() const { return lines_; }

private:
    std::vector<TrafficStopLine> lines_;
};

}  // namespace bm::test
