#pragma once
// The spline tracks of a scenario: the paths the trains and helicopters
// follow, each a chain of the road network's Hermite curves named by a
// small track file (magic "LIAR") in the variant's "Tracks" folder. The
// variant's lists "default.hli" (helicopters) and "default.trn" (trains)
// name the track files on their "#Track" lines; the lists' readers keep
// their text for the helicopter and train parsers of each race load.
//
// A position on a track is a parameter u: its integer part is the segment,
// its fraction the curve parameter within it.
//
// Thread rule: loaded on the race loading thread during the scenario load
// (the main thread waits), read by the main thread afterwards, freed with
// the scenario.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text_table_reader.h"
#include "roads/hermite.h"

namespace bm {

class ByteSource;
class RoadNet;

inline constexpr uint32_t kSplineTrackMagic = 0x5241494C;  // bytes "LIAR"
inline constexpr int32_t kMaxSplineTracks = 32;
inline constexpr int32_t kMaxSplineTrackList = 256;  // entries of either list of a track file
inline constexpr int32_t kSplineTrackHeaderSize = 16;

// One segment of a track: the curve, its arc length (9 steps) and the
// length of the track before it.
struct SplineSegment {
    HermiteSegment curve{};
    float length = 0.0f;
    float startDistance = 0.0f;
};

struct SplineTrack {
    std::string name;                 // the path it was loaded from; the lookup key
    std::vector<uint16_t> extraList;  // the file's first list, kept as read
    std::vector<int16_t> links;       // road network links in driving order
    // links.size() + 1 segments: one per link, then a copy of the first
    // (closed) or a straight extension of the end (open).
    std::vector<SplineSegment> segments;
    bool closed = false;
    float totalLength = 0.0f;  // the links' segments, without the last one
    float maxParam = 0.0f;     // n closed, n - 0.001 open

    int32_t linkCount() const { return static_cast<int32_t>(links.size()); }
    // Segment i with i clamped into [0, n].
    const SplineSegment& Segment(int32_t i) const;
    // Distance along the track from its start to u: startDistance(i) + f x
    // length(i) for i = floor(u) (clamped into [0, n]), f = u - i.
    float DistanceAt(float u) const;
    // The point and the derivative at u (same clamping).
    void PointAt(float u, float out[3]) const;
    void TangentAt(float u, float out[3]) const;
};

// The program's track table with the two lists' readers.
struct SplineTrackTable {
    std::vector<std::unique_ptr<SplineTrack>> tracks;  // at most kMaxSplineTracks
    TextTableReader heliList;
    TextTableReader trainList;
};

// Reads "Scenarios\<name>\V<variant>\default.hli" and "...\default.trn"
// into the table's readers (a missing list leaves its reader empty) and
// loads every track file their "#Track" lines name that is not loaded yet
// (case-insensitive paths), up to kMaxSplineTracks.
void LoadSplineTracks(SplineTrackTable& table, const RoadNet& net, const char* scenarioName, int32_t variant);
// Frees every track; the readers keep their text.
void FreeSplineTracks(SplineTrackTable& table);
// The first track whose name equals path without regard to case; null when
// none does.
const SplineTrack* FindSplineTrack(const SplineTrackTable& table, std::string_view path);
SplineTrack* FindSplineTrack(SplineTrackTable& table, std::string_view path);

// One track file into track (replaced). False, with a log line naming the
// file, when the network has no road segments, the file is missing, short or
// of another magic, a list count lies outside 1 ... 256 (the first list may
// be empty), a link or its road segment is not in the network, or a length
// is not finite.
[[nodiscard]] bool LoadSplineTrack(const RoadNet& net, std::string_view path, SplineTrack& track);
[[nodiscard]] bool ReadSplineTrack(const RoadNet& net, ByteSource& source, std::string_view path,
                                   SplineTrack& track);

}  // namespace bm
