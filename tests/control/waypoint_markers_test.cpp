// The marker models on the waypoints by marker style: the intermediate, first
// and last markers, the second marker by the stop time, style 3 keeping the
// previous choice, mode 5's checkpoint boxes, and a track of two waypoints.
#include <gtest/gtest.h>

#include <vector>

#include "control/race_load.h"
#include "roads/road_state.h"

namespace bm {
namespace {

// The load state and the waypoint list sit behind global accessors, so each test rebuilds both in
// SetUp and resets them in TearDown; only race_ belongs to the fixture itself.
class WaypointMarkerTest : public ::testing::Test {
protected:
    void SetUp() override {
        RaceLoadState& load = CurrentRaceLoad();
        load = RaceLoadState{};
        // Each slot gets its own number, 100 plus its index, so a marker found on a waypoint tells
        // which slot it was taken from.
        for (int32_t k = 0; k < kRaceModelCount; ++k)
            load.Models[k] = 100 + k;  // every model loaded
        // Four entries give a first waypoint, two intermediate ones and a last.
        Entries(4);
    }
    void TearDown() override {
        CurrentRaceLoad() = RaceLoadState{};
        FreeWaypointEntries(Roads().waypoints);
    }
    // Replaces the whole list, which also drops the markers an earlier call has set. A mark of 0
    // lets a waypoint take a marker; 0xFFFF would keep it bare.
    static void Entries(size_t n) {
        std::vector<WaypointEntry>& e = Roads().waypoints.entries;
        e.assign(n, WaypointEntry{});
        for (WaypointEntry& w : e)
            w.mark = 0;
    }
    // Turns model numbers back into slot indices by taking off the 100 from SetUp; 0xFFFF, no
    // marker, reads as -1.
    static std::vector<int32_t> Markers() {
        std::vector<int32_t> m;
        for (const WaypointEntry& w : Roads().waypoints.entries)
            m.push_back(w.markerModel == 0xFFFF ? -1 : w.markerModel - 100);
        return m;
    }
    static std::vector<int32_t> Seconds() {
        std::vector<int32_t> m;
        for (const WaypointEntry& w : Roads().waypoints.entries)
            m.push_back(w.secondMarkerModel == 0xFFFF ? -1 : w.secondMarkerModel - 100);
        return m;
    }
    RaceInfoBlock race_;
};

TEST_F(WaypointMarkerTest, EachStyleChoosesItsMarkers) {
    struct Case {
        int32_t style;
        int32_t mode;
        std::vector<int32_t> markers;
    };
    const Case cases[] = {
        {0, 1, {kModelCheckpointStart, kModelCheckpoint, kModelCheckpoint, kModelCheckpointFinish}},
        {1, 1, {kModelCheckpointStart, kModelBoxObject, kModelBoxObject, kModelBoxObject}},
        {2, 1, {kModelCheckpointStart, kModelBombCase, kModelBombCase, kModelBombCase}},
        {4, 1, {kModelCheckpointStart, kModelWaypoint, kModelWaypoint, kModelWaypoint}},
        {5, 1, {kModelCheckpointStart, kModelWaypoint, kModelWaypoint, kModelWaypoint}},
    };
    // Fresh entries per case, so no marker is left over from the style before. BoxObject is
    // expected to be filled by every style listed, not only by style 1.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        Entries(4);
        race_.RaceMode = c.mode;
        SetWaypointMarkerModels(c.style, race_);
        EXPECT_EQ(Markers(), c.markers);
        EXPECT_EQ(CurrentRaceLoad().BoxObject, 100 + kModelBoxObject);
    }
}

TEST_F(WaypointMarkerTest, StyleThreeKeepsThePreviousChoiceAndModeFiveItsEnds) {
    SetWaypointMarkerModels(2, race_);
    // The entries are new, so the bomb cases expected after style 3 can only come from a choice
    // remembered outside them.
    Entries(4);
    SetWaypointMarkerModels(3, race_);
    EXPECT_EQ(Markers(),
              (std::vector<int32_t>{kModelCheckpointStart, kModelBombCase, kModelBombCase, kModelBombCase}));
    SetWaypointMarkerModels(6, race_);
    EXPECT_EQ(Markers()[1], kModelBombCase);
    // Style 0 in mode 5: checkpoint boxes between ends that keep style 2's.
    race_.RaceMode = kModeTrackCheckpoint;
    Entries(4);
    SetWaypointMarkerModels(0, race_);
    EXPECT_EQ(Markers(), (std::vector<int32_t>{kModelCheckpointStart, kModelCheckpointBox,
                                               kModelCheckpointBox, kModelBombCase}));
}

// With no stop time the two intermediate waypoints get the plain second marker and the last the
// stop marker; at 2 seconds all three get the stop marker. The first has none either way.
TEST_F(WaypointMarkerTest, TheSecondMarkerFollowsTheStopTime) {
    race_.StopTime = 0.0f;
    SetWaypointMarkerModels(4, race_);
    EXPECT_EQ(Seconds(),
              (std::vector<int32_t>{-1, kModelWaypointSecond, kModelWaypointSecond, kModelWaypointStop}));
    race_.StopTime = 2.0f;
    Entries(4);
    SetWaypointMarkerModels(4, race_);
    EXPECT_EQ(Seconds(),
              (std::vector<int32_t>{-1, kModelWaypointStop, kModelWaypointStop, kModelWaypointStop}));
}

TEST_F(WaypointMarkerTest, OnlyMarkedWaypointsAndLoadedModelsAreSet) {
    Roads().waypoints.entries[1].mark = 0xFFFF;  // no marker here
    // A slot of -1 is a model that is not loaded. The last waypoint then has no marker at all,
    // rather than one borrowed from another slot.
    CurrentRaceLoad().Models[kModelCheckpointFinish] = -1;
    SetWaypointMarkerModels(0, race_);
    EXPECT_EQ(Markers(), (std::vector<int32_t>{kModelCheckpointStart, -1, kModelCheckpoint, -1}));
}

// With no intermediate waypoints, entry 0 must still be treated as the first and entry 1 as the
// last, including its stop marker.
TEST_F(WaypointMarkerTest, ATrackOfTwoWaypointsHasOnlyItsEnds) {
    Entries(2);
    SetWaypointMarkerModels(1, race_);
    EXPECT_EQ(Markers(), (std::vector<int32_t>{kModelCheckpointStart, kModelBoxObject}));
    EXPECT_EQ(Seconds(), (std::vector<int32_t>{-1, kModelWaypointStop}));
}

}  // namespace
}  // namespace bm
