#pragma once
// The traffic manager's stop lines as the triggers reach them: a stop-line
// trigger asks for a stop-line id, the lanes that cross its box are added
// to it, and its active state is passed on whenever it changes. The traffic
// manager is not built yet: the stand-in below keeps the stop lines it is
// given (their crossings and states) so that they can be seen, and forgets
// them with every traffic load. The traffic library's manager replaces it.
//
// Thread rule: the race loading thread during the load (the main thread
// waiting), otherwise the main thread.

#include <cstddef>
#include <cstdint>
#include <vector>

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

// The stand-in: ids are the indices of its list; a crossing or state for an
// id it did not give out is ignored.
class TrafficStopLineRecords final : public TrafficStopLines {  // Stand-in: TrafficStopLineRecords.
public:
    int32_t NewStopLine() override;
    void AddStopLineCrossing(int32_t stopLine, int32_t segment, int32_t lane, float t) override;
    void SetStopLineActive(int32_t stopLine, bool active) override;
    // Every stop line goes (a new traffic load).
    void Clear() { lines_.clear(); }
    const std::vector<TrafficStopLine>& Lines() const { return lines_; }

private:
    std::vector<TrafficStopLine> lines_;
};

// The race's stop lines (the stand-in's one record).
TrafficStopLineRecords& CurrentTrafficStopLines();

}  // namespace bm
