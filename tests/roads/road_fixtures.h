#pragma once
// Shared helpers of the road-layer tests: writing fixture files into a
// temporary folder and a scenario stand-in for the track load.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "roads/road_net.h"
#include "roads/track_roads.h"
#include "tests/support/road_writers.h"
#include "tests/support/temp_dir.h"

namespace bm::test {

// Writes a file as a new file: the file system then does not flush the old
// contents first, as it does when a file is cut to nothing and rewritten
// (the replay tests write thousands of files).
inline std::string WriteNew(const TempDir& dir, std::string_view relative,
                            const std::vector<uint8_t>& bytes) {
    std::error_code error;
    std::filesystem::remove(dir / relative, error);
    return dir.Write(relative, bytes);
}

// Writes the network into the folder and loads it.
inline bool LoadNet(RoadNet& net, const TempDir& dir, const std::vector<uint8_t>& bytes) {
    return net.Load(WriteNew(dir, "Roads.net", bytes));
}
inline bool LoadNet(RoadNet& net, const TempDir& dir, const RoadNetWriter& writer) {
    return LoadNet(net, dir, writer.Build());
}

// A scenario with a list of object definition kinds, one arrow definition,
// a shadow below a given height, and a start placement.
class FakeTrackScenario : public TrackScenario {
public:
    std::vector<int16_t> kinds{0, 4, 5, 2};
    int32_t arrowDefinition = 3;
    float shadowBelow = 0.0f;  // points below this height lie in the static shadow
    float start[3] = {0.0f, 0.0f, 0.0f};
    float startOrientation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    mutable int shadowTests = 0;

    int32_t ObjectDefinitionCount() const override { return static_cast<int32_t>(kinds.size()); }
    int16_t ObjectDefinitionKind(int32_t definition) const override {
        return kinds[static_cast<size_t>(definition)];
    }
    bool IsDirectionArrow(int32_t definition) const override { return definition == arrowDefinition; }
    bool IsInStaticShadow(const float point[3]) const override {
        ++shadowTests;
        return point[1] < shadowBelow;
    }
    void GetStartPlacement(float position[3], float orientation[9]) const override {
        for (int i = 0; i < 3; ++i)
            position[i] = start[i];
        for (int i = 0; i < 9; ++i)
            orientation[i] = startOrientation[i];
    }
    void SetStartPlacement(const float position[3], const float orientation[9]) override {
        for (int i = 0; i < 3; ++i)
            start[i] = position[i];
        for (int i = 0; i < 9; ++i)
            startOrientation[i] = orientation[i];
    }
};

}  // namespace bm::test

namespace bm::test {

// A scenario folder "Demo" (variant 1) in a temporary folder that is the
// current folder for the life of the fixture.
class TrackFolder {
public:
    TrackFolder() : cwd_(dir_.path()) {}

    std::string WriteTrack(int track, const std::vector<uint8_t>& bytes) const {
        return WriteNew(dir_, TrackFile(track, "trk"), bytes);
    }
    std::string WriteObjects(int track, const std::vector<uint8_t>& bytes) const {
        return WriteNew(dir_, TrackFile(track, "tob"), bytes);
    }
    std::string WriteWaypoints(const std::vector<uint8_t>& bytes) const {
        return WriteNew(dir_, "Scenarios/Demo/V1/Demo.wyp", bytes);
    }
    static std::string TrackFile(int track, const char* extension) {
        char name[64];
        std::snprintf(name, sizeof name, "Scenarios/Demo/V1/Tracks/Demo_%02d.%s", track, extension);
        return name;
    }
    const TempDir& dir() const { return dir_; }

private:
    TempDir dir_;
    ScopedCurrentDir cwd_;
};

}  // namespace bm::test

namespace bm::test {

// The track roads of a writer's records, as the loader builds them (without
// the derived geometry).
inline TrackRoads TrackFromWriter(const TrkWriter& writer) {
    TrackRoads track;
    for (const TrkSegment& s : writer.segments) {
        TrackSegment segment;
        for (int i = 0; i < 3; ++i)
            segment.position[i] = s.position[static_cast<size_t>(i)];
        for (int i = 0; i < 9; ++i)
            segment.orientation[i] = s.orientation[static_cast<size_t>(i)];
        segment.distance = s.distance;
        segment.roadRadius = s.radius;
        segment.idealOffset = s.idealOffset;
        segment.idealDistance = s.idealDistance;
        segment.leftEdge = s.leftEdge;
        segment.rightEdge = s.rightEdge;
        segment.roadFlag = s.roadFlag;
        segment.thirdExtent = s.thirdExtent;
        segment.extraValue = s.extraValue;
        segment.speedMarks = s.speedMarks;
        segment.stopByte = s.stopByte;
        track.segments.push_back(segment);
    }
    track.closed = writer.closed != 0;
    track.count = static_cast<int32_t>(writer.segments.size()) - (track.closed ? 1 : 2);
    track.RoadLength = track.segments[static_cast<size_t>(track.count)].distance;
    track.RoadLengthKi = track.segments[static_cast<size_t>(track.count)].idealDistance;
    return track;
}

// Points on a circle of the given radius around the origin, counter-clockwise
// seen from above, starting at angle `from` (radians).
inline std::vector<Vec3> CirclePoints(float radius, int count, float step, float from = 0.0f) {
    std::vector<Vec3> points;
    for (int i = 0; i < count; ++i) {
        const float angle = from + step * static_cast<float>(i);
        points.push_back({radius * std::cos(angle), 0.0f, radius * std::sin(angle)});
    }
    return points;
}

}  // namespace bm::test
