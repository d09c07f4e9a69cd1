// The manoeuvre ring of a player's car and the rules that fill it:
// overtaking, slides, jumps and combos, stepped by hand at 0.25 s a step.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "control/manoeuvres.h"
#include "platform/text/text_database.h"
#include "race/action_replay.h"
#include "race/frame_time.h"
#include "race/race_info.h"
#include "race/race_state.h"
#include "race/race_tunables.h"
#include "race/replay_state.h"
#include "replay/replay_playback.h"
#include "roads/road_state.h"
#include "tests/support/ds_writer.h"
#include "tests/support/race_recorders.h"
#include "vehicles/car.h"

namespace bm {
namespace {

constexpr float kManoeuvreStep = 0.25f;  // exact in binary

// The part of a ring record that the tests compare. Equality is exact, also for the float, so
// expected values must be ones the code reaches without rounding.
struct Rec {
    uint16_t kind;
    int16_t state;
    float value;
    bool operator==(const Rec&) const = default;
};

// The ring's records from the read index on.
std::vector<Rec> RingOf(const Car& car) {
    std::vector<Rec> out;
    // The ring wraps round: with 8 slots, five records read from index 6 lie in slots 6, 7, 0, 1
    // and 2.
    for (int32_t k = 0; k < car.ManoeuvreCount; ++k) {
        const ManoeuvreRecord& r = car.Manoeuvres[(car.ManoeuvreRead + k) % kManoeuvreSlots];
        out.push_back({r.Kind, r.State, r.Value});
    }
    return out;
}

// Prepares one scoring player's car with an empty ring, clean contact clocks and a fixed frame
// time, then lets the tests drive the update functions step by step. The helpers set only the
// inputs a rule reads: places for overtaking, velocity and lateral acceleration for slides.
// Results are read from the ring, the race info, the recorded messages and the global action
// replay request.
class Manoeuvres : public ::testing::Test {
protected:
    void SetUp() override {
        Cars().ResetAll();
        ClearRaceInfo(RaceInfo);
        CurrentRaceState() = RaceState{};
        CurrentRaceState().ScoringEnabled = 1;
        CurrentReplayState() = ReplayState{};
        CurrentActionReplay() = ActionReplayRequest{};
        // The timers run on the global frame time, so each update call is worth a quarter of a
        // second.
        CurrentFrameTime().FrameTime = kManoeuvreStep;
        for (CarRoads& roads : Roads().cars)
            roads = CarRoads{};
        Cars().NumCars = 1;
        car().Slot = 0;
        // Long past contacts, so that the car counts as clean from the first step.
        car().SinceBodyContact = car().SinceStaticContact = 10.0f;
        car().OvertakeTimer = -1.0f;
        car().SlideHold = 10.0f;
        // Slide quality divides by the grip; at 1 a lateral acceleration of one g gives a factor
        // of exactly 1.
        car().GripCopy = 1.0f;
        ClearManoeuvreRing(car());
        // UI text 562 of the language row.
        test::DsWriter ds;
        // Empty cells fill the row up to the overtaking column, so the text lands at the index the
        // code looks up. Its leading blank separates it from the number put in front.
        test::DsRow& row = ds.Table(0, "Texte").Row(2);
        for (int32_t column = 0; column < kOvertakeText; ++column)
            row.Text("");
        row.Text(" places");
        ASSERT_TRUE(texts_.Read(ds.Build()));
        texts_.SelectLanguage(2);
        // Assigning the whole structure also drops a replay hold that an earlier table row linked
        // in.
        links_ = ManoeuvreLinks{&hud_, &texts_, &CurrentActionReplay()};
    }
    void TearDown() override {
        Cars().ResetAll();
        ClearRaceInfo(RaceInfo);
        CurrentRaceState() = RaceState{};
    }
    Car& car() { return Cars()[0]; }
    // A ring of the given records from read index `read` on.
    void Fill(const std::vector<Rec>& records, uint16_t read) {
        ClearManoeuvreRing(car());
        // Set after clearing and before the first record is opened, because the records are laid
        // down from this index on.
        car().ManoeuvreRead = read;
        for (const Rec& r : records) {
            ManoeuvreRecord& m = OpenManoeuvre(car(), r.kind, 0.0f);
            // A newly opened record is running; its state and value are overwritten so a row can
            // describe a record at any stage.
            m.State = r.state;
            m.Value = r.value;
        }
    }
    // One overtaking step: the contact clock runs on, the places move.
    void OvertakeStep(int32_t before, int32_t after) {
        // A step compares the place before with the place after: 5 to 4 is a place gained, 3 to 4
        // one lost, equal values neither.
        car().PrevPosition = before;
        car().Position = after;
        UpdateOvertaking(car(), links_);
        UpdateCombos(car());
        car().SinceBodyContact += kManoeuvreStep;
    }
    // The car slides sideways at 10 m/s along +z: its velocity 30 degrees
    // off its nose, pushed against the drift.
    void SlideState(bool sliding) {
        // 30 degrees in radians, which gives a velocity of about (5, 0, 8.66) for a nose along +z.
        const float angle = 0.5235988f;
        const float speed = 10.0f;
        car().Vel[0] = speed * std::sin(angle);
        car().Vel[1] = 0.0f;
        car().Vel[2] = speed * std::cos(angle);
        // The car drifts towards +x, so a negative value pushes against the drift. Without sliding
        // only this push goes; speed and direction stay.
        car().AccelLat = sliding ? -Tunables().Gravity : 0.0f;
    }

    test::RecordingRaceHud hud_;
    FrontEndTextDatabase texts_;
    ManoeuvreLinks links_;
};

TEST_F(Manoeuvres, SettlingDropsWhatMissedItsThresholdAndKeepsTheOrder) {
    struct Case {
        const char* name;
        std::vector<Rec> ring;
        uint16_t read;
        std::vector<Rec> expected;
        bool met;
    };
    // Finished records in state 4 are judged by the size of their value, whatever its sign: 5 for
    // kind 4, 10 for kind 2 and 1 for kind 1, the limit itself included. Records still live are
    // kept even below it, like the slide of 3.0, and those in state -1 go. The result is true in
    // just the rows where a record in state 4 survives.
    const Case cases[] = {
        {"all dropped", {{2, -1, 3.0f}, {1, -1, 1.0f}, {4, -1, 9.0f}}, 5, {}, false},
        {"jump of 4.99 m", {{4, 4, -4.99f}}, 0, {}, false},
        {"jump of 5.0 m", {{4, 4, -5.0f}}, 0, {{4, 4, -5.0f}}, true},
        {"slide of 9.9 and 10.0", {{2, 4, 9.9f}, {2, 4, -10.0f}}, 3, {{2, 4, -10.0f}}, true},
        {"overtaking of 0.5 and 1", {{1, 4, -0.5f}, {1, 4, 1.0f}}, 1, {{1, 4, 1.0f}}, true},
        {"live records move forward in order",
         {{1, 5, 2.0f}, {4, 4, 1.0f}, {2, 2, 3.0f}, {2, -1, 0.0f}, {4, 3, 6.0f}},
         6,
         {{1, 5, 2.0f}, {2, 2, 3.0f}, {4, 3, 6.0f}},
         false},
        {"unknown kinds are left alone",
         {{7, 4, 0.0f}, {0, 0, 0.0f}, {3, 4, 10.0f}},
         7,
         {{7, 4, 0.0f}, {3, 4, 10.0f}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fill(c.ring, c.read);
        EXPECT_EQ(SettleManoeuvreRing(car()), c.met);
        EXPECT_EQ(RingOf(car()), c.expected);
        // Every slot outside the ring is empty.
        int32_t empty = 0;
        // Counts the slots that are properly cleared. A record moved forward must not leave a copy
        // behind, so with three survivors the other 8 - 3 = 5 slots have to be empty.
        for (const ManoeuvreRecord& r : car().Manoeuvres)
            empty += r.Kind == 0 && r.State == 0 && r.Timer == -1.0f ? 1 : 0;
        EXPECT_EQ(empty, kManoeuvreSlots - static_cast<int32_t>(c.expected.size()));
        // Settling closes the gaps towards the read index and never moves the index itself.
        EXPECT_EQ(car().ManoeuvreRead, c.read);
    }
}

TEST_F(Manoeuvres, AFullRingReplacesItsOldestRecord) {
    // Nine records go into 8 slots, each carrying its number as start time and value.
    for (int32_t i = 0; i < kManoeuvreSlots + 1; ++i)
        OpenManoeuvre(car(), kManoeuvreJump, static_cast<float>(i)).Value = static_cast<float>(i);
    EXPECT_EQ(car().ManoeuvreCount, kManoeuvreSlots);
    // Number 8 overwrote number 0 in slot 0, so the oldest record left is number 1 and the read
    // index has moved on to it.
    EXPECT_EQ(car().ManoeuvreRead, 1);
    EXPECT_EQ(car().Manoeuvres[0].Value, 8.0f);
    EXPECT_EQ(car().Manoeuvres[0].StartTime, 8.0f);
    EXPECT_EQ(car().Manoeuvres[0].State, kManoeuvreRunning);
    EXPECT_EQ(RingOf(car()).front().value, 1.0f);
}

TEST_F(Manoeuvres, TwoCleanGainsArePaidTogetherThreeSecondsAfterTheLast) {
    OvertakeStep(5, 4);  // a place gained at 0 s
    for (int32_t i = 0; i < 7; ++i)
        OvertakeStep(4, 4);
    // The first gain and seven idle steps make 8 x 0.25 = 2 s. This gain comes within the 3 s of
    // the first and starts them anew.
    OvertakeStep(4, 3);  // and another at 2 s
    // Both gains share one record, whose value counts the places.
    ASSERT_EQ(RingOf(car()), (std::vector<Rec>{{1, 3, 2.0f}}));
    // Paid once the 3 s after the second gain ran out: 12 steps.
    for (int32_t i = 0; i < 11; ++i)
        OvertakeStep(3, 3);
    // Eleven steps are 2.75 s, still a quarter second short; the twelfth makes the 3 s full and
    // pays.
    EXPECT_TRUE(hud_.messages.empty());
    EXPECT_EQ(RaceInfo.Cars[0].UeberholPunkte, 0);
    OvertakeStep(3, 3);
    ASSERT_EQ(hud_.messages.size(), 1u);
    EXPECT_EQ(hud_.messages[0].car, 0);
    EXPECT_EQ(hud_.messages[0].text, "2 places");
    EXPECT_EQ(RaceInfo.Cars[0].UeberholPunkte, 2);
    ASSERT_EQ(car().ManoeuvreCount, 1);
    const ManoeuvreRecord& r = car().Manoeuvres[car().ManoeuvreRead];
    EXPECT_EQ(r.State, kManoeuvreScored);
    // The record holds 20 points for the two places, while the race info above counts the places
    // themselves.
    EXPECT_EQ(r.Points, 20);
    EXPECT_EQ(r.Counted, 1);
    EXPECT_EQ(car().OvertakeCount, 0);
}

TEST_F(Manoeuvres, AContactEndsAnOvertakingUnpaidAndItsDisplayRunsOut) {
    OvertakeStep(4, 3);
    // Zero on the contact clock means a contact in this very step; the helper advances the clock
    // only after the updates, so the rule still sees the 0.
    car().SinceBodyContact = 0.0f;
    OvertakeStep(3, 3);
    // The value turns negative to mark the failure: one place gained becomes -1.
    ASSERT_EQ(RingOf(car()), (std::vector<Rec>{{1, 4, -1.0f}}));
    EXPECT_EQ(car().OvertakeTimer, -1.0f);
    // Shown as failed for 5 s (the timer runs down to exactly 0 here), then
    // gone.
    for (int32_t i = 0; i < 18; ++i)
        OvertakeStep(3, 3);
    // The contact step and these 18 make 19 steps, or 4.75 s. The next one completes the 5 s and
    // takes the record out of the ring.
    EXPECT_EQ(car().ManoeuvreCount, 1);
    OvertakeStep(3, 3);
    EXPECT_EQ(car().ManoeuvreCount, 0);
    EXPECT_TRUE(hud_.messages.empty());
    EXPECT_EQ(RaceInfo.Cars[0].UeberholPunkte, 0);
}

TEST_F(Manoeuvres, ALostPlaceEndsARunningOvertakingAtOnce) {
    OvertakeStep(4, 3);
    // Set by hand instead of through the helper, so that neither the combo update nor the contact
    // clock runs: the overtaking update alone has to end the record.
    car().PrevPosition = 3;
    car().Position = 4;
    UpdateOvertaking(car(), links_);
    EXPECT_EQ(RingOf(car()), (std::vector<Rec>{{1, 4, -1.0f}}));
    EXPECT_EQ(car().OvertakeCount, 0);
    EXPECT_EQ(car().OvertakeTimer, -1.0f);
    // Twenty steps are 5 s, well past the 3 s after which a gain is paid, so nothing can still
    // arrive late.
    for (int32_t i = 0; i < 20; ++i)
        OvertakeStep(3, 3);
    EXPECT_TRUE(hud_.messages.empty());
    EXPECT_EQ(RaceInfo.Cars[0].UeberholPunkte, 0);
}

TEST_F(Manoeuvres, ASlideStartsAlongTheRoadAndGrowsByItsQuality) {
    SlideState(true);
    UpdateSlide(car(), links_);
    ASSERT_EQ(car().ManoeuvreCount, 1);
    // q = |a| / (grip g) x drift = 0.5236; d = 0.25 x 10 cos 30°.
    const float d = kManoeuvreStep * car().Vel[2];
    const float q = 0.5235988f;
    // One step covers 0.25 x 8.66 = 2.165, and times 0.5236 that is about 1.13. The second step
    // adds the same again.
    EXPECT_NEAR(car().SlideValue, d * q, 1e-4f);
    EXPECT_EQ(car().Manoeuvres[0].State, kManoeuvreRunning);
    UpdateSlide(car(), links_);
    EXPECT_NEAR(car().SlideValue, 2.0f * d * q, 1e-4f);
    // Pushed the other way (no counter-steer): no slide.
    SetUp();
    SlideState(true);
    // Same strength, opposite sign: now the push goes along with the drift, and that alone is
    // enough to refuse the slide.
    car().AccelLat = Tunables().Gravity;
    UpdateSlide(car(), links_);
    EXPECT_EQ(car().ManoeuvreCount, 0);
}

TEST_F(Manoeuvres, ASlideIsScoredOneSecondAfterItStopped) {
    struct Case {
        float value;
        int32_t score;
        int32_t points;
        int16_t state;
    };
    // 12.4 scores floor(12.4 / 5) - 1 = 1 and is worth 12 points, the fraction dropped. 9.9 stays
    // below the limit of 10 and fails.
    const Case cases[] = {{12.4f, 1, 12, kManoeuvreScored}, {9.9f, 0, 0, kManoeuvreFailed}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        SetUp();
        SlideState(true);
        UpdateSlide(car(), links_);
        // Written directly in place of the many sliding steps it would take to build up; it must
        // follow the update that opens the slide.
        car().SlideValue = c.value;
        SlideState(false);
        UpdateSlide(car(), links_);  // stops: waiting
        for (int32_t i = 0; i < 3; ++i) {
            UpdateSlide(car(), links_);
            EXPECT_EQ(car().Manoeuvres[0].State, kManoeuvreWaiting);
        }
        UpdateSlide(car(), links_);  // 1.0 s
        EXPECT_EQ(car().Manoeuvres[0].State, c.state);
        EXPECT_EQ(RaceInfo.Cars[0].SlideScore, c.score);
        EXPECT_EQ(car().SlidePoints, c.points);
        // Cleared for a failed slide as well, so the next one starts from nothing.
        EXPECT_EQ(car().SlideValue, 0.0f);
        EXPECT_EQ(CurrentActionReplay().Countdown, -1.0f) << "a short slide earns no action replay";
    }
}

TEST_F(Manoeuvres, ALongSlideAsksForAnActionReplay) {
    // A mission's pending on-cancel function holds the replay back; the
    // slide is paid and counted all the same.
    for (const bool onCancel : {false, true}) {
        SCOPED_TRACE(onCancel ? "on-cancel pending" : "nothing holds it");
        SetUp();
        ActionReplayHold hold;
        hold.OnCancelPending = onCancel;
        // The hold lives only for this pass of the loop; the next SetUp replaces the links before
        // they are used again.
        links_.ReplayHold = &hold;
        CurrentReplayState().RaceClock = 20.0f;
        // A request is refused while the cool-down is below 3, so without this the row with
        // nothing in the way would fail too.
        CurrentActionReplay().CoolDown = 3.0f;
        SlideState(true);
        UpdateSlide(car(), links_);
        car().SlideValue = 45.0f;
        SlideState(false);
        // The first of the five steps stops the slide and the other four make up the second of
        // waiting.
        for (int32_t i = 0; i < 5; ++i)
            UpdateSlide(car(), links_);
        // floor(45 / 5) - 1 = 8, which is above the 6 that a replay needs.
        EXPECT_EQ(RaceInfo.Cars[0].SlideScore, 8);
        EXPECT_EQ(CurrentActionReplay().Countdown, onCancel ? -1.0f : 1.0f);
        // The replay starts 3 s before the clock: 20 - 3 = 17.
        EXPECT_EQ(CurrentActionReplay().StartTime, onCancel ? 0.0f : 17.0f);
        EXPECT_EQ(car().SlideReplayCount, 1);
        EXPECT_EQ(car().SlideReplaySum, 45.0f);
    }
}

// The slides of one car in a row: a slide earns an action replay when its
// score floor(value / 5) - 1 is above 6 (a value of 40 or more) and its
// value reaches the mean of the slides that earned one before (the first
// always does); only those join the mean.
TEST_F(Manoeuvres, SlidesEarnActionReplaysFromFortyAndAtLeastTheirMean) {
    struct Case {
        float value;
        bool replay;
        float sum;  // of the slides that earned one, this one included
        int32_t count;
    };
    // The rows build on one another, since the car keeps its sum and count. 42.0 has the score,
    // floor(8.4) - 1 = 7, but misses the mean of 85 / 2 = 42.5; 42.5 then reaches it exactly and
    // joins.
    const Case cases[] = {
        {39.9f, false, 0.0f, 0},   // score 6
        {40.0f, true, 40.0f, 1},   // score 7, the first
        {35.0f, false, 40.0f, 1},  // below the score
        {45.0f, true, 85.0f, 2},   // mean 40
        {42.0f, false, 85.0f, 2},  // mean 42.5
        {42.5f, true, 127.5f, 3},  // the mean itself
    };
    float clock = 20.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // With an empty ring the new slide takes slot 0, which the checks below read. The car's
        // sum and count are left standing on purpose.
        ClearManoeuvreRing(car());
        // Drops the replay scheduled by an earlier row, which would otherwise block this one.
        CurrentActionReplay() = ActionReplayRequest{};
        CurrentActionReplay().CoolDown = 3.0f;
        CurrentReplayState().RaceClock = clock;
        SlideState(true);
        UpdateSlide(car(), links_);
        car().SlideValue = c.value;
        SlideState(false);
        for (int32_t i = 0; i < 5; ++i)
            UpdateSlide(car(), links_);
        ASSERT_EQ(car().Manoeuvres[0].State, kManoeuvreScored);
        EXPECT_EQ(CurrentActionReplay().Countdown, c.replay ? 1.0f : -1.0f);
        EXPECT_EQ(CurrentActionReplay().CameraMode, c.replay ? 2 : 0);
        EXPECT_EQ(CurrentActionReplay().StartTime, c.replay ? clock - 3.0f : 0.0f);
        EXPECT_EQ(car().SlideReplaySum, c.sum);
        EXPECT_EQ(car().SlideReplayCount, c.count);
        // A different clock in each row gives each replay its own start time, so a leftover one
        // cannot pass.
        clock += 10.0f;
    }
}

TEST_F(Manoeuvres, AStoppedSlideResumesWithinHalfASecondUnlessItTurned) {
    struct Case {
        const char* name;
        bool turned;    // the car stops facing against the road
        int32_t pause;  // steps without sliding
        int16_t state;  // of the first record afterwards
        size_t records;
    };
    // The pause is counted in steps of which the first stops the slide, so 3 steps mean 0.5 s of
    // waiting. A resumed slide goes on in its old record; after the turn the old one has failed
    // and a second is opened.
    const Case cases[] = {
        {"resumed after 0.25 s", false, 1, kManoeuvreRunning, 1},
        {"turned and waited 0.5 s", true, 3, kManoeuvreFailed, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        SlideState(true);
        for (int32_t i = 0; i < 8; ++i)
            UpdateSlide(car(), links_);
        // The road runs along +z; a turned car faces -z.
        TrackPosition& track = Roads().cars[0].trackPosition;
        SlideState(false);
        if (c.turned) {
            // Negating these two diagonal entries turns the car half round about its upright axis,
            // so its nose points to -z.
            car().Rot[0] = car().Rot[8] = -1.0f;
            car().Vel[0] = 0.5f;
        }
        for (int32_t i = 0; i < c.pause; ++i)
            UpdateSlide(car(), links_);
        // Faces the car along the road again before it slides, otherwise no new slide could start.
        car().Rot[0] = car().Rot[8] = 1.0f;
        SlideState(true);
        UpdateSlide(car(), links_);
        EXPECT_EQ(RingOf(car()).size(), c.records);
        EXPECT_EQ(car().Manoeuvres[0].State, c.state);
        track = TrackPosition{};
    }
}

TEST_F(Manoeuvres, JumpsBelowFiveMetresAreDroppedAtLanding) {
    struct Case {
        float units;  // distance flown, game units
        int16_t state;
        uint16_t points;
    };
    // Ten units are a metre, so the two rows fly 4.9 m and 5.0 m, one on each side of the limit.
    const Case cases[] = {{49.0f, kManoeuvreEmpty, 0}, {50.0f, kManoeuvreScored, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.units);
        SetUp();
        for (int32_t i = 0; i <= 4; ++i) {
            car().Pos[2] = c.units * static_cast<float>(i) / 4.0f;
            // The last argument is 2 while the car flies and 0 once it is down; the distance comes
            // from the positions in between.
            UpdateJump(car(), false, 2);
            UpdateCombos(car());
        }
        UpdateJump(car(), false, 0);  // landed
        UpdateCombos(car());
        // An empty ring has no record to read, so it is reported as the empty state.
        const int16_t landed =
            car().ManoeuvreCount > 0 ? car().Manoeuvres[0].State : int16_t{kManoeuvreEmpty};
        // The short jump is gone in the landing step already, while the long one starts to wait
        // there.
        EXPECT_EQ(landed, c.state == kManoeuvreScored ? kManoeuvreWaiting : kManoeuvreEmpty);
        // Scored one second after landing.
        for (int32_t i = 0; i < 3; ++i) {
            UpdateJump(car(), false, 0);
            UpdateCombos(car());
        }
        if (c.state == kManoeuvreScored) {
            EXPECT_EQ(car().Manoeuvres[0].State, kManoeuvreWaiting);
        }
        // The fourth step after landing completes the second: only now is the jump scored.
        UpdateJump(car(), false, 0);
        UpdateCombos(car());
        const int16_t after = car().ManoeuvreCount > 0 ? car().Manoeuvres[0].State : int16_t{kManoeuvreEmpty};
        EXPECT_EQ(after, c.state);
        // Slot 0 can be read even when the ring is empty: a dropped jump leaves no points behind
        // in it.
        EXPECT_EQ(car().Manoeuvres[0].Points, c.points);
    }
}

TEST_F(Manoeuvres, ACancelledManoeuvreOfNoteBreaksTheCombo) {
    // Two finished jumps and a slide of 12 that is still waiting. The slide is above the limit of
    // 10, so losing it matters to the combo.
    Fill({{4, 5, 6.0f}, {4, 5, 7.0f}, {2, 3, 12.0f}}, 0);
    for (ManoeuvreRecord& r : car().Manoeuvres) {
        r.Counted = r.Kind != 0 ? 1 : 0;
        r.Timer = 4.0f;
    }
    UpdateCombos(car());
    EXPECT_EQ(car().ComboCount, 3);
    CancelManoeuvres(car());
    // Cancelling flips the sign of the value and gives the record 5 s on its timer, the same mark
    // and time as a failed overtaking.
    EXPECT_EQ(car().Manoeuvres[2].Value, -12.0f);
    EXPECT_EQ(car().Manoeuvres[2].Timer, 5.0f);
    UpdateCombos(car());
    // A negative count stands for a broken combo; an unbroken one was positive above.
    EXPECT_EQ(car().ComboCount, -2);
}

TEST_F(Manoeuvres, OnlyScoringRacesAfterTheFirstLapCount) {
    car().Speed = 30.0f;
    // With scoring off the update returns nothing at all: even the top speed stays at 0 despite
    // the car's 30.
    CurrentRaceState().ScoringEnabled = 0;
    UpdateManoeuvres(car(), links_);
    EXPECT_EQ(car().RaceTopSpeed, 0.0f);
    CurrentRaceState().ScoringEnabled = 1;
    // The wheel contact bits keep the car on the ground. A computer car still has its top speed
    // recorded, so the ring staying empty is not due to the update being skipped.
    car().Flags = kCarComputerDriven | kCarWheelContactBits;
    UpdateManoeuvres(car(), links_);
    EXPECT_EQ(car().RaceTopSpeed, 30.0f);
    EXPECT_EQ(car().ManoeuvreCount, 0) << "a computer car has no manoeuvres";
    car().Flags = 0;  // every wheel in the air at speed: a jump
    UpdateManoeuvres(car(), links_);
    ASSERT_EQ(car().ManoeuvreCount, 1);
    EXPECT_EQ(car().Manoeuvres[0].Kind, kManoeuvreJump);
}

}  // namespace
}  // namespace bm
