/*
 * Builds tracks from track files and evaluates them by parameter. LoadSplineTracks reads both
 * lists, LoadListedTracks picks out the file names, LoadSplineTrack opens each file and
 * ReadSplineTrack checks it and chains the road curves. The curves are copied into the track, so
 * evaluating it does not need the road network. A refused file leaves its track empty, and the
 * evaluators answer zero for such a track.
 */
#include "traffic/tracks/spline_tracks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/byte_source.h"
#include "platform/log.h"
#include "platform/strings.h"
#include "roads/road_net.h"
#include "traffic/tracks/segment_length.h"

namespace bm {

namespace {

constexpr int32_t kTrackLengthSteps = 9;

uint16_t U16At(const uint8_t* bytes, size_t at) {
    uint16_t v = 0;
    // Copied bytewise because the offset need not be aligned for a 16-bit read.
    std::memcpy(&v, bytes + at, sizeof v);
    return v;
}

// Returns false so that a failed check can log and leave in one statement. The path is printed
// with its length, as a string view need not end in a zero.
bool Refuse(std::string_view path, const char* why) {
    LogLine("Tracks: %.*s %s\n", static_cast<int>(path.size()), path.data(), why);
    return false;
}

void AddScaled(const float a[3], const float b[3], float s, float out[3]) {
    for (int k = 0; k < 3; ++k)
        out[k] = a[k] + b[k] * s;
}

// The "#Track" lines of a list: each file once, while there is room.
void LoadListedTracks(SplineTrackTable& table, TextTableReader& list, const RoadNet& net,
                      const char* folder) {
    if (!list.IsLoaded()) return;
    list.Rewind();
    while (list.NextLine()) {
        // The order of the tests matters: each NextField moves on by one field, so the last call
        // leaves the file name as the current field.
        if (!list.NextField() || !EqualsNoCase(list.Field(), "#Track") || !list.NextField()) continue;
        char path[512];
        std::snprintf(path, sizeof path, "%s\\Tracks\\%s", folder, list.Field());
        if (FindSplineTrack(table, path) != nullptr) continue;
        if (static_cast<int32_t>(table.tracks.size()) >= kMaxSplineTracks) continue;
        auto track = std::make_unique<SplineTrack>();
        // Only a track that loaded takes up a place. The table holds pointers, so a track's
        // address stays the same while the vector grows.
        if (LoadSplineTrack(net, path, *track)) table.tracks.push_back(std::move(track));
    }
}

}  // namespace

// Needs at least one segment: the clamp turns any index into 0 for an empty track, which has no
// element 0. The evaluators below test for that first.
const SplineSegment& SplineTrack::Segment(int32_t i) const {
    const auto last = static_cast<int32_t>(segments.size()) - 1;
    return segments[static_cast<size_t>(std::clamp(i, 0, std::max(last, 0)))];
}

float SplineTrack::DistanceAt(float u) const {
    if (segments.empty()) return 0.0f;
    const float whole = std::floor(u);
    // Clamped while still a float, since converting a float outside the integer's range is
    // undefined.
    const auto i = static_cast<int32_t>(std::clamp(whole, 0.0f, static_cast<float>(linkCount())));
    const SplineSegment& s = Segment(i);
    // With lengths 100 and 50, u = 1.5 gives 100 + 0.5 x 50 = 125. Only the segment is clamped,
    // not the remainder, so u = -0.5 gives -50.
    return s.startDistance + (u - static_cast<float>(i)) * s.length;
}

// A u outside the track extends the first or last segment's curve, because the curve parameter may
// then leave 0 to 1.
void SplineTrack::PointAt(float u, float out[3]) const {
    out[0] = out[1] = out[2] = 0.0f;
    if (segments.empty()) return;
    const auto i = static_cast<int32_t>(std::clamp(std::floor(u), 0.0f, static_cast<float>(linkCount())));
    HermitePoint(Segment(i).curve, u - static_cast<float>(i), out);
}

void SplineTrack::TangentAt(float u, float out[3]) const {
    out[0] = out[1] = out[2] = 0.0f;
    if (segments.empty()) return;
    const auto i = static_cast<int32_t>(std::clamp(std::floor(u), 0.0f, static_cast<float>(linkCount())));
    HermiteTangent(Segment(i).curve, u - static_cast<float>(i), out);
}

void LoadSplineTracks(SplineTrackTable& table, const RoadNet& net, const char* scenarioName,
                      int32_t variant) {
    char folder[256];
    std::snprintf(folder, sizeof folder, "Scenarios\\%s\\V%i", scenarioName, variant);
    char path[320];
    std::snprintf(path, sizeof path, "%s\\default.hli", folder);
    // Clearing after a failed load keeps an earlier scenario's lines from being read as this
    // one's.
    if (!table.heliList.Load(path)) table.heliList.Clear();
    std::snprintf(path, sizeof path, "%s\\default.trn", folder);
    if (!table.trainList.Load(path)) table.trainList.Clear();
    // The helicopters' list goes first, so its tracks get the places when the two lists together
    // name more than the table holds.
    LoadListedTracks(table, table.heliList, net, folder);
    LoadListedTracks(table, table.trainList, net, folder);
}

void FreeSplineTracks(SplineTrackTable& table) {
    table.tracks.clear();
}

const SplineTrack* FindSplineTrack(const SplineTrackTable& table, std::string_view path) {
    // Casting const away is harmless here: the shared search changes nothing, and the result is
    // const again.
    return FindSplineTrack(const_cast<SplineTrackTable&>(table), path);
}

SplineTrack* FindSplineTrack(SplineTrackTable& table, std::string_view path) {
    for (const auto& track : table.tracks)
        if (EqualsNoCase(track->name, path)) return track.get();
    return nullptr;
}

bool LoadSplineTrack(const RoadNet& net, std::string_view path, SplineTrack& track) {
    track = SplineTrack{};
    if (net.segmentCount() == 0) return Refuse(path, "has no road network to follow");
    FileSource source(path);
    if (!source.IsOpen()) return Refuse(path, "is missing");
    return ReadSplineTrack(net, source, path, track);
}

// The file is a 16-byte header with the magic at 0, the first list's count at 4 and the link count
// at 8, then both lists in 2-byte entries. Everything is built in locals and moved into the track
// after the last check.
bool ReadSplineTrack(const RoadNet& net, ByteSource& source, std::string_view path, SplineTrack& track) {
    track = SplineTrack{};
    if (net.segmentCount() == 0) return Refuse(path, "has no road network to follow");
    uint8_t header[kSplineTrackHeaderSize];
    if (!source.ReadExact(header, sizeof header)) return Refuse(path, "is shorter than its header");
    uint32_t magic = 0;
    std::memcpy(&magic, header, sizeof magic);
    if (magic != kSplineTrackMagic) return Refuse(path, "is not a track file");
    const int32_t extraCount = U16At(header, 4);
    // Read as signed, so a stored 0xFFFF becomes -1 and is refused below.
    const auto n = static_cast<int16_t>(U16At(header, 8));
    if (extraCount > kMaxSplineTrackList) return Refuse(path, "has a first list of more than 256 entries");
    if (n < 1 || n > kMaxSplineTrackList) return Refuse(path, "has a link count outside 1 to 256");
    if (!RecordsFit(source, static_cast<uint64_t>(extraCount) + static_cast<uint64_t>(n), 2))
        return Refuse(path, "is shorter than its lists");
    std::vector<uint16_t> extra(static_cast<size_t>(extraCount));
    std::vector<int16_t> links(static_cast<size_t>(n));
    if (!source.ReadExact(extra.data(), extra.size() * 2) ||
        !source.ReadExact(links.data(), links.size() * 2))
        return Refuse(path, "is shorter than its lists");

    const std::span<const RoadLink> netLinks = net.links();
    const std::span<const RoadSegment> roads = net.segments();
    std::vector<SplineSegment> segments(static_cast<size_t>(n) + 1);
    float total = 0.0f;
    for (size_t k = 0; k < links.size(); ++k) {
        const int16_t index = links[k];
        if (index < 0 || static_cast<size_t>(index) >= netLinks.size())
            return Refuse(path, "names a link the road network does not hold");
        const RoadLink& link = netLinks[static_cast<size_t>(index)];
        if (link.segment < 0 || static_cast<size_t>(link.segment) >= roads.size())
            return Refuse(path, "names a link without a road segment");
        SplineSegment& s = segments[k];
        s.curve = roads[static_cast<size_t>(link.segment)].curve;
        // Reverses the track's own copy, so that the parameter grows in driving order while the
        // road keeps its direction.
        if (link.reversed != 0) ReverseHermite(s.curve);
        s.length = SegmentLength(s.curve, kTrackLengthSteps);
        // Lengths of 100, 50 and 70 start at 0, 100 and 150 and leave a total of 220.
        s.startDistance = total;
        total += s.length;
    }
    // One test covers all the links, since an infinite or undefined length carries through the
    // sum.
    if (!std::isfinite(total)) return Refuse(path, "runs over a curve of no finite length");
    // The line is closed when its first link leaves the node where its last
    // link arrives (the records as stored, reversed or not).
    const bool closed = netLinks[static_cast<size_t>(links.front())].fromNode ==
                        netLinks[static_cast<size_t>(links.back())].toNode;
    SplineSegment& end = segments.back();
    if (closed) {
        end = segments.front();
    } else {
        const HermiteSegment& last = segments[static_cast<size_t>(n) - 1].curve;
        std::memcpy(end.curve.p0, last.p1, sizeof end.curve.p0);
        std::memcpy(end.curve.t0, last.t1, sizeof end.curve.t0);
        std::memcpy(end.curve.t1, last.t1, sizeof end.curve.t1);
        // With the end point one tangent away and both tangents equal, the curve is a straight
        // line at constant speed, as long as the tangent.
        AddScaled(last.p1, last.t1, 1.0f, end.curve.p1);
        end.length = SegmentLength(end.curve, kTrackLengthSteps);
    }
    // Set after both branches, because the copy of the first segment brings a start distance of 0.
    end.startDistance = total;

    track.name.assign(path);
    track.extraList = std::move(extra);
    track.links = std::move(links);
    track.segments = std::move(segments);
    track.closed = closed;
    track.totalLength = total;
    // On a closed track u = n is the start of the copied first segment, the same point as u = 0.
    // On an open one the limit stays within the last link: 3 links give 2.999.
    track.maxParam = closed ? static_cast<float>(n) : static_cast<float>(n) - 0.001f;
    return true;
}

}  // namespace bm
