// The race session: race control keeps no service between calls, so two
// sessions built one after the other in one process each reach only their
// own services, with nothing set or cleared between them.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "control/race_frame.h"
#include "control/race_load.h"
#include "control/race_session.h"
#include "race/race_loader.h"
#include "render/render_frame.h"
#include "tests/control/race_load_fixture.h"
#include "tests/support/manual_clock.h"
#include "tests/support/race_recorders.h"

namespace bm {
namespace {

using test::LoadScript;
using test::ManualClock;
using test::RaceLoadTest;
using test::RecordingRaceEvents;
using test::RecordingRaceHud;

class OptionsHost final : public RaceFrameHost {
public:
    void ApplyOptions() override { ++optionsApplied; }
    int32_t optionsApplied = 0;
};

// What one session of the program holds: its clock, script, event queue,
// HUD and host, and the session record over them.
struct SessionServices {
    explicit SessionServices(TextDatabase& database) {
        session.LoadClock = &clock;
        session.FrameClock = &clock;
        session.Database = &database;
        session.Script = &script;
        session.Events = &events;
        session.Hud = &hud;
        session.Host = &host;
    }
    int32_t Calls(const char* name) const {
        const std::vector<std::string> names = script.Names();
        return static_cast<int32_t>(std::count(names.begin(), names.end(), name));
    }
    ManualClock clock;
    LoadScript script{clock};
    RecordingRaceEvents events;
    RecordingRaceHud hud;
    OptionsHost host;
    RaceSession session;
};

class RaceSessionTest : public RaceLoadTest {
protected:
    // A race loaded, three frames run and unloaded with the session alone.
    void RunRace(SessionServices& services) {
        LoadRaceNow(services.session, false);
        ASSERT_EQ(RaceReady.load(), 1);
        for (int32_t frame = 0; frame < 3; ++frame) {
            services.clock.Advance(0.04);
            RunRaceModeFrame(services.session);
            device_->UnbindAll();
            Graphics.FrameOpen = false;
        }
        UnloadRace(services.session, false);
        ASSERT_EQ(RaceUnloaded.load(), 1);
    }
};

TEST_F(RaceSessionTest, TwoSessionsOneAfterTheOtherEachReachOnlyTheirOwnServices) {
    SessionServices first(database);
    RunRace(first);
    const size_t firstCalls = first.script.record.calls.size();
    const size_t firstEvents = first.events.events.size();
    const int32_t firstResets = first.hud.resets;
    const double firstSeconds = first.clock.Seconds();

    // The second session: nothing of the first is cleared, nothing of the
    // second is set anywhere but in its own record.
    SessionServices second(database);
    RunRace(second);

    for (const SessionServices* s : {&first, &second}) {
        SCOPED_TRACE(s == &first ? "first" : "second");
        EXPECT_EQ(s->Calls("OnLoadingDone"), 1) << "the loading callbacks of its own race";
        EXPECT_EQ(s->events.events, (std::vector<RecordingRaceEvents::Event>{{"LoadReadyRace", 0}}));
        EXPECT_EQ(s->host.optionsApplied, 1);
        EXPECT_EQ(s->hud.resets, 1) << "the race start resets its HUD";
    }
    EXPECT_EQ(first.script.record.calls.size(), firstCalls)
        << "the first script hears nothing of the second race";
    EXPECT_EQ(first.events.events.size(), firstEvents);
    EXPECT_EQ(first.hud.resets, firstResets);
    EXPECT_EQ(first.clock.Seconds(), firstSeconds) << "the second race loads and runs on its own clock";
}

}  // namespace
}  // namespace bm
