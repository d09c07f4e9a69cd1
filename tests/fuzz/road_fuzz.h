#pragma once
// Shared parts of the road-layer fuzz targets: the valid files the seeds
// start from, the track load on files in memory, and the readers run on
// whatever a damaged file loads as.

#include <cstdint>
#include <span>
#include <vector>

#include "platform/byte_source.h"
#include "roads/road_position.h"
#include "roads/road_state.h"
#include "roads/track_files.h"
#include "roads/track_position.h"
#include "roads/waypoints.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/roads/road_fixtures.h"
#include "tests/support/road_writers.h"
#include "vehicles/car.h"

namespace bm::fuzz {

// Three nodes, two roads, turn rules and a lane connection: every table.
inline test::RoadNetWriter RoadFuzzNetwork() {
    test::RoadNetWriter w;
    const int a = w.AddNode(0, 0, 0), b = w.AddNode(0, 0, 100), c = w.AddNode(100, 0, 100);
    w.AddRoad(a, b);
    w.AddRoad(b, c);
    w.GroupLinks();
    w.AddTurnBlock(b);
    w.AddTurnRule(b, w.LinkIndex(a, b), w.LinkIndex(b, c), 1, 5.0f);
    test::RoadNetLaneConnection lane;
    lane.destinationKey = 1u << 16 | 2;
    w.laneConnections.push_back(lane);
    w.nodes[1].laneConnectionCount = 1;
    return w;
}

// A curving open track with a narrowing and three light groups (one empty).
inline test::TrkWriter RoadFuzzTrack(int32_t version) {
    test::TrkWriter trk;
    trk.version = version;
    trk.SetPoints(
        {{0, 0, 0}, {0, 0, 50}, {10, 0, 100}, {30, 0, 150}, {60, 0, 190}, {100, 0, 220}, {150, 0, 240}});
    trk.segments[2].radius = 40.0f;
    trk.segments[3].thirdExtent = 30;
    trk.groups = {{1, 0, 0, 2, 0}, {3, 0, 2, 0, 0}, {5, 0, 1, 1, 0}};
    trk.lights.resize(2);
    trk.lights[1].flags = 1;
    return trk;
}

inline test::TobWriter RoadFuzzObjects(bool longRecords) {
    test::TobWriter tob;
    tob.longRecords = longRecords;
    for (int i = 0; i < 3; ++i) {
        test::TobObject object;
        object.definition = static_cast<int16_t>(i + 1);
        object.position = {10.0f * static_cast<float>(i), 0.0f, 300.0f * static_cast<float>(i)};
        object.rotation[8] = 1.0f;
        tob.objects.push_back(object);
    }
    tob.trailingBytes = 4;
    tob.trailingEntries = 1;
    return tob;
}

// The road-layer state of a fuzz target and the request of its track loads.
struct RoadFuzzState {
    RoadState roads;
    test::FakeTrackScenario scenario;
    CheckpointRecords checkpoints;
    TrackLoadRequest request;

    RoadFuzzState() {
        request.scenarioName = "Demo";
        request.trackNumber = 1;
        request.scenarioVersion = 0x10002;
        request.gridColumns = 4;
        request.gridRows = 4;
        request.scenario = &scenario;
        request.checkpoints = &checkpoints;
    }

    // Loads the track anew (the same path is otherwise kept) from the
    // ".tob" and ".trk" bytes given (null: missing).
    bool LoadTrack(int32_t raceMode, ByteSource* objects, ByteSource* trackRoads) {
        roads.track = TrackRoads{};
        request.raceMode = raceMode;
        checkpoints.startToEnd = 1;
        return LoadTrackFiles(roads, request, objects, trackRoads);
    }
};

inline void UseNetwork(const RoadNet& net) {
    RoadNet& search = const_cast<RoadNet&>(net);
    int16_t nodes[16], links[16];
    for (int32_t s = 0; s < net.nodeCount(); ++s) {
        for (int32_t g = 0; g < net.nodeCount(); ++g) {
            (void)search.FindRoute(s, g, nodes, links);
            (void)net.FindLink(s, g);
        }
    }
    const float points[][3] = {{0, 0, 50}, {80, 5, 100}, {500, 0, -300}};
    const float direction[3] = {0.0f, 0.0f, 1.0f};
    RoadPosition position;
    for (const auto& p : points) {
        float t = 0.0f;
        (void)net.FindNearestSegment(p, {}, &t);
        (void)net.FindNearestLinkSample(p, {}, &t);
        TrackRoadPosition(net, position, p, direction, 0.6f);
    }
    Car car;
    car.Pos[2] = 60.0f;
    SetBackPoint setBack;
    float placed[3], rows[9];
    GetRoadFrame(net, car, car, setBack, position, {}, true, placed, rows);
    setBack.segment = 1;
    GetRoadFrame(net, car, car, setBack, position, {}, false, placed, rows);
    float profile[4];
    RoadProfileAt(net, 1, 0.4f, true, profile);
    (void)IsAlongRoad(net, direction, 0, 0.5f);
    (void)net.BuildLinkCosts(RoadCosts{});
}

// Everything that reads the track roads and track objects after a load.
inline void UseTrack(RoadFuzzState& state) {
    TrackRoads& track = state.roads.track;
    const float points[][3] = {{0, 0, 60}, {300, 0, 120}, {-5, 40, -80}, {0, 0, 1e9f}};
    TrackPosition position;
    for (const auto& p : points) {
        UpdateTrackPosition(track, position, p[0], p[1], p[2]);
        position.lateral = 500.0f;  // the next update searches
    }
    ComputeTrackSpeeds(track, Car{});
    float sum = 0.0f;
    for (const TrackLightGroup& group : track.lightGroups) {
        sum += track.segments[group.segment].distance;
        for (int i = group.firstLight; i < group.firstLight + group.lightCount; ++i) {
            sum += track.lights[static_cast<size_t>(i)].size;
        }
    }
    for (const TrackSegment& segment : track.segments) {
        sum += track.segments[segment.bigApex].turnRadius + track.segments[segment.sharpApex].turnRadius;
    }
    const TrackObjects& objects = state.roads.trackObjects;
    for (const TrackObjectCell& cell : objects.cells) {
        for (int k = cell.first; k < cell.first + cell.count; ++k)
            sum += objects.objects[static_cast<size_t>(k)].scale;
    }
    for (const TrackObject& object : objects.objects) {
        if (object.definition >= 0)
            sum += static_cast<float>(state.scenario.ObjectDefinitionKind(object.definition));
        if (object.segment >= 0) sum += track.segments[static_cast<size_t>(object.segment)].distance;
    }
    for (const WaypointEntry& entry : state.roads.waypoints.entries)
        sum += entry.position[0];
    volatile float keep = sum;
    (void)keep;
}

}  // namespace bm::fuzz
