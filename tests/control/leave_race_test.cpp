// Leaving the race: the event each handler posts, the silence after every
// one of them, the laps a Training race stores, one "QuitRace" for two
// requests, and the display settings handed back.
#include "control/leave_race.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "camera/render_view.h"
#include "platform/config.h"
#include "platform/text/text_database.h"
#include "race/race_info.h"
#include "race/race_menu_state.h"
#include "race/race_state.h"
#include "tests/support/ds_writer.h"
#include "tests/support/race_recorders.h"
#include "vehicles/car.h"

namespace bm {
namespace {

using test::DsCell;
using test::DsWriter;
using test::RecordingRaceEvents;

// Gives each handler a known starting point: sound levels, race state, menu state and cars reset,
// a small text database holding the event cell and the training result cell, and a recorder in
// place of the real event receiver. The links tie recorder and database together, so a test calls
// a handler with them and then reads what was posted, written or muted.
class LeaveRaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        SoundLevels.Reset();
        CurrentRaceState() = RaceState{};
        CurrentRaceMenuState() = RaceMenuState{};
        Cars().ResetAll();
        Cars().NumCars = 2;
        DsWriter ds;
        ds.Set(kRaceEventTable, kRaceEventTextRow, kRaceEventColumn, DsCell::Text("LoadReadyRace"));
        // A recognisable old value lets a test tell an untouched cell from a rewritten one.
        ds.Set(kRaceEventTable, kTrainingResultRow, kRaceEventColumn, DsCell::Text("old"));
        ASSERT_TRUE(db_.Read(ds.Build()));
        links_ = {&events_, &db_};
    }
    void TearDown() override {
        SoundLevels.Reset();
        CurrentRaceState() = RaceState{};
        CurrentRaceMenuState() = RaceMenuState{};
        Cars().ResetAll();
    }
    const DbCell& Cell(int32_t row) { return db_.GetCell(kRaceEventTable, row, kRaceEventColumn); }

    TextDatabase db_;
    RecordingRaceEvents events_;
    RaceLeaveLinks links_;
};

// One row of the handler table. The handler is a std::function so that plain functions and lambdas
// supplying an extra argument share one signature.
struct HandlerCase {
    const char* what;
    std::function<void(const RaceLeaveLinks&)> handler;
    RecordingRaceEvents::Event event;  // name "" for none
    bool musicMuted;
    bool menuOverRace;
    bool displayStored;
};

TEST_F(LeaveRaceTest, EveryHandlerSilencesTheRaceAndPostsItsEvent) {
    // The 7 and the 2 passed by the lambdas must come back as the value of the event. The bad disc
    // row differs most: it is silent like the rest but opens no menu and stores no display
    // settings.
    const HandlerCase cases[] = {
        {"leave", [](const RaceLeaveLinks& l) { LeaveRace(l, Cars()); }, {"QuitRace", 0}, false, true, true},
        {"menu", OpenInRaceMenu, {"", 0}, true, true, true},
        {"engine",
         [](const RaceLeaveLinks& l) { OpenEngineMenu(l, 7); },
         {"EngineMenu", 7},
         true,
         true,
         true},
        {"default port", LeaveLostDefaultPort, {"LostDefaultPort", 0}, true, true, true},
        {"port 2", [](const RaceLeaveLinks& l) { LeaveLostPort(l, 2); }, {"LostPort", 2}, true, true, true},
        {"bad disc", ReportBadDisc, {"BadDisc", 0}, false, false, false},
    };
    // The fixture does not reset the camera setting, so the test has to save it and put it back
    // itself.
    const int32_t savedCamera = CameraSetting[0];
    for (const HandlerCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Undoes the silence of the previous handler, so that what is checked below was done by
        // this one. The recorder is not part of that reset and is cleared separately.
        TearDown();
        events_.events.clear();
        // Any value but 0 would do: it makes the reset to 0 that goes with storing the display
        // visible.
        CurrentRaceMenuState().LoadState = 2;
        // The 3 differs from the camera setting of 4 on purpose: the stored pair must be {4, 1},
        // the first value from the setting and the second from here.
        CurrentRaceMenuState().Display = {3, 1};
        CameraSetting[0] = 4;  // the camera key moved the first player's camera
        c.handler(links_);
        // Restored before the checks, because a failing ASSERT returns from the test at once and
        // would leave the changed camera to later tests.
        CameraSetting[0] = savedCamera;
        if (c.event.name.empty()) {
            EXPECT_TRUE(events_.events.empty());
        } else {
            ASSERT_EQ(events_.events.size(), 1u);
            EXPECT_EQ(events_.events[0], c.event);
        }
        // -10000 millibels is -100 dB. Every handler has to reach it, whatever it does about
        // music, menu or event.
        EXPECT_EQ(SoundLevels.SpeakerMillibels.load(), -10000);
        EXPECT_EQ(SoundLevels.HudSoundMillibels.load(), -10000);
        EXPECT_EQ(SoundLevels.StreamMillibels.load(), -10000);
        EXPECT_TRUE(SoundLevels.SoundMuted.load());
        EXPECT_EQ(SoundLevels.EffectLevel.load(), 0.0f);
        EXPECT_EQ(SoundLevels.MusicMuted.load(), c.musicMuted);
        const RaceMenuState& menu = CurrentRaceMenuState();
        EXPECT_EQ(menu.MenuOverRace, c.menuOverRace);
        EXPECT_EQ(menu.DisplayStored, c.displayStored);
        if (c.displayStored) {
            EXPECT_EQ(menu.StoredDisplay, (RaceDisplaySettings{4, 1})) << "the camera mode, not the view's";
            EXPECT_EQ(menu.LoadState, 0);
        }
    }
}

TEST_F(LeaveRaceTest, TheInRaceMenuAndTheEngineMenuSetTheirFlags) {
    OpenInRaceMenu(links_);
    EXPECT_EQ(CurrentRaceMenuState().InRaceMenu, 1);
    EXPECT_EQ(CurrentRaceMenuState().MapViewReturn, 1);
    // Nothing is reset in between, so the flag raised by the first call is still 1 and has to be
    // cleared by this one.
    OpenEngineMenu(links_, 0);
    EXPECT_EQ(CurrentRaceMenuState().InRaceMenu, 0);
}

TEST_F(LeaveRaceTest, TwoLeaveRequestsPostOneQuitRace) {
    LeaveRace(links_, Cars());
    // The first call left the leave request set, which is why this one posts nothing.
    LeaveRace(links_, Cars());
    ASSERT_EQ(events_.events.size(), 1u);
    EXPECT_STREQ(Cell(kRaceEventTextRow).GetText(), "QuitRace");
    CurrentRaceState().LeaveRequest = 0;  // what the next full load does
    LeaveRace(links_, Cars());
    EXPECT_EQ(events_.events.size(), 2u);
}

TEST_F(LeaveRaceTest, ATrainingRaceStoresTheLapsDriven) {
    struct Case {
        int32_t mode;
        int32_t lap;
        const char* stored;
    };
    // The lap counter includes the lap being driven, so the stored number is one less: 2 gives "1"
    // and 1 gives "0". At 0 the result is held at "0" instead of going negative. Other modes do
    // not touch the cell.
    const Case cases[] = {
        {kModeTraining, 2, "1"},
        {kModeTraining, 1, "0"},
        {kModeTraining, 0, "0"},
        {kModeSingleRace, 5, "old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode * 100 + c.lap);
        // Writes "old" into the cell again and clears the leave request, without which the later
        // rows would be ignored as repeated requests.
        SetUp();
        CurrentRaceState().RaceMode = c.mode;
        Cars()[0].Lap = c.lap;
        LeaveRace(links_, Cars());
        EXPECT_STREQ(Cell(kTrainingResultRow).GetText(), c.stored);
    }
}

TEST_F(LeaveRaceTest, ADatabaseWithoutTheCellsIsLeftAlone) {
    TextDatabase empty;
    // Copied before the call, so the comparison below is with the old text and not with the cell
    // itself.
    const std::string emptyText = GetEmptyCell().GetText();
    CurrentRaceState().RaceMode = kModeTraining;
    // Looking up a missing cell yields one shared empty cell; writing to it would change what
    // every other missing lookup returns. The event is still posted.
    LeaveRace({&events_, &empty}, Cars());
    EXPECT_TRUE(empty.GetCell(kRaceEventTable, kRaceEventTextRow, kRaceEventColumn).IsEmptyCell());
    EXPECT_EQ(GetEmptyCell().GetText(), emptyText) << "the shared empty cell was not written";
    EXPECT_EQ(events_.events.size(), 1u);
}

}  // namespace
}  // namespace bm
