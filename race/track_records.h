#pragma once
// Race control's records that the track load fills and the race rules read:
// the start and end segments of the track, the checkpoint records of the
// checkpoint race modes, and each car's set-back point on the road network.
// Plain data; the owner of each instance states its thread rule.

#include <array>
#include <cstdint>

namespace bm {

// Start and end segment of a race on the track roads: 0 and -1 on a closed
// track; on an open track the first segment at least 480 units from the start
// and the last one at least 1000 units before the end.
struct TrackStartEnd {
    int32_t start = 0;
    int32_t end = -1;
};

inline constexpr int32_t kCheckpointRecordCount = 48;

struct CheckpointRecord {
    int16_t segment = -1;  // track segment, -1 none
    float value = 0.0f;
    bool operator==(const CheckpointRecord&) const = default;
};

struct CheckpointRecords {
    std::array<CheckpointRecord, kCheckpointRecordCount> records{};
    uint8_t startToEnd = 0;      // build a start-to-end entry pair when no other entries exist
    int32_t waypointOption = 0;  // 5 once the start-to-end pair was built
    bool operator==(const CheckpointRecords&) const = default;
};

// Where a car is set back onto the road: kept by the race rules from the
// car's road position while it drives.
struct SetBackPoint {
    float position[3] = {0.0f, 0.0f, 0.0f};
    // Rows side, up, forward (the form in which a car is placed).
    float orientation[9] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    uint8_t useStored = 0;  // place the car at the stored position and orientation as they are
    int32_t segment = -1;   // road-network segment, -1 none
    float t = 0.0f;         // parameter on that segment
};

}  // namespace bm
