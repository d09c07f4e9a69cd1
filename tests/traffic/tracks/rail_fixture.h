#pragma once
// Helicopters and trains on the recording backend: a road network with an
// open straight line along x (nodes every 100 units from x = 0 to 1000), a
// closed square and a link of no length, its track files and lists in the
// scenario folder "Scenarios\Test\V1", and the car and helicopter models
// below "Trains".

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/byte_source.h"
#include "roads/road_net.h"
#include "tests/support/rail_writers.h"
#include "tests/support/road_writers.h"
#include "tests/world/model_fixture.h"
#include "traffic/tracks/helicopters.h"
#include "traffic/tracks/spline_tracks.h"
#include "traffic/tracks/trains.h"

namespace bm::test {

class RailTest : public ModelTest {
protected:
    static constexpr int kLineNodes = 11;  // the line's nodes 0 ... 10

    void SetUp() override {
        ModelTest::SetUp();
        for (int i = 0; i < kLineNodes; ++i)
            writer_.AddNode(100.0f * static_cast<float>(i), 0, 0);
        for (int i = 0; i + 1 < kLineNodes; ++i)
            writer_.AddRoad(i, i + 1);
        // A lone point: a road from it to itself.
        point_ = writer_.AddNode(-500, 0, -500);
        RoadNetCurve still;
        still.p0 = still.p1 = {-500, 0, -500};
        const int segment = writer_.AddSegment(point_, point_, still);
        writer_.AddLink(segment, false);
        AddRoads(writer_);
        writer_.GroupLinks();
        const std::vector<uint8_t> bytes = writer_.Build();
        MemorySource source(bytes);
        ASSERT_TRUE(net_.Load(source));
    }
    void TearDown() override {
        FreeTrains(trains_);
        FreeHelis(helis_);
        FreeSplineTracks(tracks_);
        ModelTest::TearDown();
    }

    // Further roads of a test, added before the network is built.
    virtual void AddRoads(RoadNetWriter& /*writer*/) {}

    // A track file over the line's links from node a to node b.
    void WriteLine(const std::string& file, int a, int b) const {
        SplineTrackWriter w;
        const int step = b > a ? 1 : -1;
        for (int i = a; i != b; i += step)
            w.links.push_back(static_cast<int16_t>(writer_.LinkIndex(i, i + step)));
        dir.Write("Scenarios/Test/V1/Tracks/" + file, w.Build());
    }
    void WritePointTrack(const std::string& file) const {
        SplineTrackWriter w;
        w.links = {static_cast<int16_t>(writer_.LinkIndex(point_, point_)),
                   static_cast<int16_t>(writer_.LinkIndex(point_, point_))};
        dir.Write("Scenarios/Test/V1/Tracks/" + file, w.Build());
    }
    void WriteFiles(const std::vector<CarFile>& files) const {
        for (const CarFile& f : files)
            dir.Write(f.path, f.bytes);
    }
    void WriteHeliList(const std::vector<RailListBlock>& blocks) const {
        dir.Write("Scenarios/Test/V1/default.hli", HeliListText(blocks));
    }
    void WriteTrainList(const std::vector<RailListBlock>& blocks) const {
        dir.Write("Scenarios/Test/V1/default.trn", TrainListText(blocks));
    }
    // The lists and tracks, then the vehicles, as the race load does.
    void Load() {
        LoadSplineTracks(tracks_, net_, "Test", 1);
        ParseTrainList(trains_, tracks_, kFolder);
        ParseHeliList(helis_, tracks_, kFolder);
    }

    static constexpr const char* kFolder = "Scenarios\\Test\\V1";
    RoadNetWriter writer_;
    RoadNet net_;
    int point_ = -1;
    SplineTrackTable tracks_;
    TrainTable trains_;
    HeliTable helis_;
};

}  // namespace bm::test
