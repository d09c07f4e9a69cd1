// The info panels: race progress, mission counters, damage, the opponent
// combo, the fright meter and the car distance.

#include "hud/infobox/info_panels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "hud/infobox/info_description.h"
#include "tests/support/hud_layout_writers.h"
#include "tests/support/temp_dir.h"

namespace bm {
namespace {

// The pack's layout table.
const InfoDescriptions& Pack() {
    // The lambda runs once, on the first call, so the tests share one parsed table. The file name
    // is relative, hence the change of directory around the load. `here` is declared after `dir`
    // and so is destroyed before it; keep that order, so the directory change ends before the
    // directory object does.
    static const InfoDescriptions d = [] {
        test::TempDir dir;
        dir.Write("stdstuff/HUDInfos.lc", test::HudInfosLayoutScript());
        test::ScopedCurrentDir here(dir.path());
        InfoDescriptions out;
        LoadInfoDescriptions(kInfoDescriptionFile, out);
        return out;
    }();
    return d;
}

// ---- Position.
TEST(PositionPanel, FlashesUpAndDownAndKeepsTheLead) {
    // A copy, so the colours set here do not leak into the shared table that other tests read. The
    // edits come before the panel is built from it.
    InfoDescriptions d = Pack();
    InfoPanelDescription& p = d.panels[kTablePosition];
    p.flashColor = 0xFFFF0000u;      // up: lost a place
    p.flashColorDown = 0xFF00FF00u;  // down: gained one
    p.colorPosOk = 0xFF0000FFu;
    p.colorNotOk = 0xFF808080u;
    PositionPanel panel(d);
    panel.alpha = 1.0f;
    InfoRaceValues v;
    v.position = 3;
    v.rankedCars = 4;
    panel.Reset(v);
    v.position = 2;
    // A step of zero seconds lets the panel notice the new place while the flash is still at full
    // strength, so the exact flash colour can be compared.
    panel.Update(0.0f, v);
    EXPECT_EQ(panel.Background(), 0xFF00FF00u);
    EXPECT_FALSE(panel.movedBack);
    v.position = 3;
    panel.Update(0.0f, v);
    EXPECT_EQ(panel.Background(), 0xFFFF0000u);
    panel.Update(p.blendTime, v);  // the flash is over
    EXPECT_EQ(panel.Background(), panel.BaseColour());
    // Place 3 is now behind lead position 2. The car's own place has not changed, so there is no
    // new flash and the resting colour is colorNotOk.
    v.leadPos = 2;
    panel.Update(0.1f, v);
    EXPECT_EQ(panel.Background(), 0xFF808080u);  // behind the lead position
    // Going from 3 to 2 starts the gain flash and also reaches the lead position, so the flash
    // fades towards colorPosOk and not towards the grey it came from.
    v.position = 2;
    panel.Update(0.0f, v);
    panel.Update(p.blendTime * 0.5f, v);  // half way back to the lead colour
    EXPECT_EQ(panel.Background(), LerpColour(0xFF00FF00u, 0xFF0000FFu, 1.0f, 0.5f));
}

TEST(PositionPanel, ThePushedTimerComesIntoItsShownInterval) {
    // The first two results are 10 minus the old timer: 0.5 gives 9.5 and 1.5 gives 8.5. A timer
    // in the middle, 5.0, is lifted to 8.5, and 9.0, already past that, stays as it is.
    const struct { float before, after; } cases[] = {{0.5f, 9.5f}, {1.5f, 8.5f}, {5.0f, 8.5f}, {9.0f, 9.0f}};
    for (const auto& c : cases) {
        PositionPanel panel(Pack());
        panel.pushTimer = c.before;
        panel.Push();
        EXPECT_FLOAT_EQ(panel.pushTimer, c.after) << c.before;
    }
}

// ---- Lap count and lap time.
TEST(LapCountPanel, NeverShowsMoreThanTheLaps) {
    LapCountPanel panel(Pack());
    InfoRaceValues v;
    v.lap = 1;
    v.totalLaps = 2;
    panel.Reset(v);
    // The race lap runs to 3 of 2. The shown lap stops at 2, which is still a change from 1, so
    // the blend timer starts.
    v.lap = 3;  // finished
    panel.Update(0.1f, v);
    EXPECT_EQ(panel.lap, 2);
    EXPECT_GT(panel.blendTimer, 0.0f);
}

TEST(LapTimePanel, WithoutHoldTimesTheRunningTimeShowsAtOnce) {
    // Both holds are zeroed because no best time is set, so this first lap counts as a best one.
    // With nothing to hold, the same Update that sees the new lap must already show the 0.5 s of
    // the running clock and not the 70 s.
    InfoDescriptions d = Pack();
    d.panels[kTableLapTime].holdLastTime = 0.0f;
    d.panels[kTableLapTime].holdBestTime = 0.0f;
    LapTimePanel panel(d);
    InfoRaceValues v;
    v.lap = 1;
    v.totalLaps = 3;
    panel.Reset(v);
    v.lap = 2;
    v.lastLapTime = 70.0f;
    v.lapClock = 0.5f;
    panel.Update(0.1f, v);
    EXPECT_EQ(panel.state, LapTimePanel::kRunning);
    EXPECT_FLOAT_EQ(panel.shownTime, 0.5f);
}

TEST(LapTimePanel, TheFinalLapTimeIsHeld) {
    LapTimePanel panel(Pack());
    InfoRaceValues v;
    v.lap = 2;
    v.totalLaps = 2;
    // A best of 60 s keeps the 65.25 s lap from counting as a best lap, so the panel enters
    // kHoldLast and not kHoldBest.
    v.bestLapTime = 60.0f;
    panel.Reset(v);
    panel.Update(0.1f, v);
    v.lap = 3;
    v.lastLapTime = 65.25f;
    panel.Update(0.1f, v);
    EXPECT_EQ(panel.state, LapTimePanel::kHoldLast);
    // A hundred seconds pass and the lap clock moves on, yet neither the state nor the shown time
    // may change: after the last lap the hold has no end.
    for (int i = 0; i < 100; ++i) {
        v.lapClock += 1.0f;
        panel.Update(1.0f, v);
    }
    EXPECT_EQ(panel.state, LapTimePanel::kHoldLast);
    EXPECT_FLOAT_EQ(panel.shownTime, 65.25f);
}

// The path is kHoldBest, kBlendBest, kBlendIn, kRunning. Each Update passes exactly the length of
// the current phase, so it moves on by one state; on entering kBlendBest the text is still fully
// visible.
TEST(LapTimePanel, ABestLapIsHeldThenBlendsBack) {
    LapTimePanel panel(Pack());
    const InfoPanelDescription& d = Pack()[kTableLapTime];
    InfoRaceValues v;
    v.lap = 1;
    v.totalLaps = 3;
    panel.alpha = 1.0f;
    panel.Reset(v);
    v.lap = 2;
    v.lastLapTime = 58.0f;
    panel.Update(0.1f, v);
    EXPECT_EQ(panel.state, LapTimePanel::kHoldBest);
    EXPECT_EQ(panel.Background(), d.colorBest);
    panel.Update(d.holdBestTime, v);
    EXPECT_EQ(panel.state, LapTimePanel::kBlendBest);
    EXPECT_FLOAT_EQ(panel.TextFactor(), 1.0f);
    panel.Update(d.blendTime, v);
    EXPECT_EQ(panel.state, LapTimePanel::kBlendIn);
    panel.Update(d.blendInTime, v);
    EXPECT_EQ(panel.state, LapTimePanel::kRunning);
}

// With no best hold, a best lap falls back to the ordinary hold of 1 s, which the second Update
// uses up. A blend of zero length counts as finished: the factor is 0 at the end of kBlendLast and
// 1 at the end of kBlendIn, where dividing by the length would fail. Each state still lasts until
// the next Update, so both can be seen.
TEST(LapTimePanel, BlendsOfNoLengthGiveNoBrokenColour) {
    InfoDescriptions d = Pack();
    InfoPanelDescription& t = d.panels[kTableLapTime];
    t.blendTime = 0.0f;
    t.blendInTime = 0.0f;
    t.holdBestTime = 0.0f;
    t.holdLastTime = 1.0f;
    LapTimePanel panel(d);
    panel.alpha = 1.0f;
    InfoRaceValues v;
    v.lap = 1;
    v.totalLaps = 3;
    panel.Reset(v);
    v.lap = 2;
    v.lastLapTime = 50.0f;
    panel.Update(0.1f, v);
    panel.Update(1.0f, v);
    ASSERT_EQ(panel.state, LapTimePanel::kBlendLast);
    EXPECT_EQ(panel.Background(), panel.BaseColour());
    EXPECT_FLOAT_EQ(panel.TextFactor(), 0.0f);
    panel.Update(0.1f, v);
    ASSERT_EQ(panel.state, LapTimePanel::kBlendIn);
    EXPECT_FLOAT_EQ(panel.TextFactor(), 1.0f);
}

// ---- Race distance.
TEST(RaceDistPanel, PercentOfTheTrack) {
    // On an open track the share is (150 - 100) / (300 - 100), or 25 %. At 400 it would be 150 %
    // and is capped at 100. A range of zero gives 0 and no division.
    InfoRaceValues open;
    open.startDistance = 100.0f;
    open.finishDistance = 300.0f;
    open.trackDistance = 150.0f;
    EXPECT_EQ(RaceDistPanel::Percent(open), 25);
    open.trackDistance = 400.0f;
    EXPECT_EQ(RaceDistPanel::Percent(open), 100);
    open.finishDistance = 100.0f;  // start and finish in one place
    EXPECT_EQ(RaceDistPanel::Percent(open), 0);
    // On a circuit the lap decides first: with the same lapDistance, lap 0 gives 0 and lap 2 gives
    // 100. Only lap 1 uses the distance, where 505 of 1000 reads as 50.
    InfoRaceValues loop;
    loop.circuit = true;
    loop.trackLength = 1000.0f;
    loop.lapDistance = 505.0f;
    loop.lap = 0;
    EXPECT_EQ(RaceDistPanel::Percent(loop), 0);
    loop.lap = 1;
    EXPECT_EQ(RaceDistPanel::Percent(loop), 50);
    loop.lap = 2;
    EXPECT_EQ(RaceDistPanel::Percent(loop), 100);
}

// ---- Mission counters.
TEST(WaypointsPanel, TheCountIsNeverZero) {
    // The count is the route's waypoints less one, 10 giving 9. A single waypoint would give 0, so
    // the count is raised to 1 and the reached figure is cut from 4 to 1.
    InfoRaceValues v;
    v.routeWaypoints = 10;
    v.waypointIndex = 4;
    int32_t count = 0, reached = 0;
    WaypointsPanel::Figures(v, false, count, reached);
    EXPECT_EQ(count, 9);
    EXPECT_EQ(reached, 4);
    v.routeWaypoints = 1;
    WaypointsPanel::Figures(v, false, count, reached);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(reached, 1);
    v.routeWaypoints = 0;
    v.waypointIndex = -1;
    v.routeFinished = true;
    WaypointsPanel::Figures(v, true, count, reached);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(reached, 1);
    // An objective's own count takes precedence over the route's, which is still 0 here, and the
    // reached figure follows the index again.
    v.waypointObjectiveCount = 6;
    v.waypointIndex = 2;
    WaypointsPanel::Figures(v, false, count, reached);
    EXPECT_EQ(count, 6);
    EXPECT_EQ(reached, 2);
}

TEST(TimePanel, TheTimerTicksOnWholeSecondsOfTheWarning) {
    // A tick needs a whole second to be left at or below the warning of 5 s. 5.2 to 4.9 passes 5
    // and 5.0 to 4.99 leaves it; 4.99 to 4.5 stays within one second, and 6.5 to 5.5 passes 6,
    // which is above the warning.
    const struct {
        float before, after;
        bool ticks;
    } cases[] = {{5.2f, 4.9f, true}, {5.0f, 4.99f, true}, {4.99f, 4.5f, false}, {6.5f, 5.5f, false}};
    for (const auto& c : cases)
        EXPECT_EQ(TimePanel::Ticks(c.before, c.after, 5.0f), c.ticks) << c.before << " " << c.after;
    TimePanel panel(Pack(), nullptr);
    InfoRaceValues v;
    v.timeLeft = 5.2f;
    panel.Reset(v);
    // Starting from 5.2, the step to 4.9 passes 5 and the step to 3.99 passes 4; the other two
    // stay within their second, which makes two ticks.
    for (float t : {4.9f, 4.5f, 3.99f, 3.5f}) {
        v.timeLeft = t;
        panel.Update(0.1f, v);
    }
    EXPECT_EQ(panel.ticks, 2);
}

TEST(TimePanel, TheLimitCountsDownFromTheFirstLap) {
    TimePanel panel(Pack(), nullptr);
    InfoRaceValues v;
    // The limit is in tenths of a second, so 615 is 61.5 s. Before lap 1 all of it is left; then
    // the lap clock is taken off, and 61.5 - 70 stops at 0 instead of going negative.
    v.timeLimit = 615;
    panel.Reset(v);
    EXPECT_FLOAT_EQ(panel.timeLeft, 61.5f);
    v.lap = 1;
    v.lapClock = 70.0f;
    panel.Update(0.1f, v);
    EXPECT_FLOAT_EQ(panel.timeLeft, 0.0f);
}

TEST(TimePanel, WarningColoursAndTheBlink) {
    TimePanel panel(Pack(), nullptr);
    panel.alpha = 1.0f;
    const InfoWarning& w = Pack()[kTableTime].warning;
    panel.timeLeft = 40.0f;
    EXPECT_EQ(panel.Background(), panel.BaseColour());
    panel.timeLeft = 20.0f;
    EXPECT_EQ(panel.Background(), w.color[0]);
    panel.timeLeft = 7.0f;
    EXPECT_EQ(panel.Background(), w.color[1]);
    panel.timeLeft = w.threshold[2];  // the blink starts and ends in the second colour
    EXPECT_EQ(panel.Background(), w.color[1]);
    panel.timeLeft = 0.0f;
    EXPECT_EQ(panel.Background(), w.color[1]);
    // Ten blinks in 5 s last 0.5 s each. 95 % of 5 s is 4.75 s left, so 0.25 s of the first blink
    // has passed and the colour is at its far end, color[2].
    panel.timeLeft = w.threshold[2] * 0.95f;  // half a blink of 10 in 5 s
    EXPECT_EQ(panel.Background(), w.color[2]);
}

// ---- Damage.
TEST(DamagePanel, FailsAboveTheLimit) {
    DamagePanel panel(Pack());
    InfoRaceValues v;
    v.damage = 100.0f;
    panel.Reset(v);
    EXPECT_FALSE(panel.Failed());
    v.damage = 101.0f;
    panel.Update(0.1f, v);
    EXPECT_TRUE(panel.Failed());
    // In a mission maxDamage replaces the limit of 100. The damage is cut to whole points before
    // the comparison, so 50.9 counts as 50, which is not above 50. The earlier failure does not
    // stick.
    v.mission = true;
    v.maxDamage = 50;
    v.damage = 50.9f;
    panel.Update(0.1f, v);
    EXPECT_EQ(panel.damage, 50);
    EXPECT_FALSE(panel.Failed());
}

TEST(DamageCausedPanel, CountsUpToANewTotal) {
    DamageCausedPanel panel(Pack());
    InfoRaceValues v;
    panel.Reset(v);
    v.damageCaused = 1500;
    panel.Update(0.0f, v);
    EXPECT_EQ(panel.shown, 0);
    // What is left shrinks to 0.01 to the power of the time: after 1 s it is 15 of 1500, giving
    // 1485. The loop adds 2.5 s, leaving about 0.00015, and the figure must then be exactly 1500,
    // without ever having gone down.
    panel.Update(1.0f, v);  // 1 % of the difference is left after a second
    EXPECT_EQ(panel.shown, 1485);
    int32_t last = panel.shown;
    for (int i = 0; i < 10; ++i) {
        panel.Update(0.25f, v);
        EXPECT_GE(panel.shown, last);
        last = panel.shown;
    }
    EXPECT_EQ(panel.shown, 1500);
    // Thousands are rounded up, so a remainder of 1 already counts as a whole thousand while 0
    // stays 0.
    EXPECT_EQ(ThousandsUp(25000), 25);
    EXPECT_EQ(ThousandsUp(1), 1);
    EXPECT_EQ(ThousandsUp(0), 0);
}

// ---- Opponent combo.
TEST(OpponentComboPanel, ASingleModeNeverCycles) {
    OpponentComboPanel panel(Pack(), 2);
    EXPECT_EQ(panel.kind, kInfoOpponentCombo + 2);
    EXPECT_EQ(panel.colourSlot, 2);
    InfoRaceValues v;
    panel.alpha = 1.0f;
    panel.Reset(v);  // added before the objective enables its mode
    EXPECT_EQ(panel.mode, -1);
    panel.Update(0.1f, v);  // no mode: nothing to cycle to
    EXPECT_EQ(panel.mode, -1);
    panel.EnableMode(OpponentComboPanel::kBombs, false);
    // Ten seconds are twice the mode time of 5 s. With one mode enabled the timer stays at its
    // full value and the crossfade never starts.
    for (int i = 0; i < 100; ++i)
        panel.Update(0.1f, v);
    EXPECT_EQ(panel.mode, OpponentComboPanel::kBombs);
    EXPECT_FLOAT_EQ(panel.modeTimer, 5.0f);
    EXPECT_FLOAT_EQ(panel.crossfade, 1.0f);
}

TEST(OpponentComboPanel, AShotJumpsToTheShotsWithAFlash) {
    OpponentComboPanel panel(Pack(), 1);
    panel.EnableMode(OpponentComboPanel::kHits, false);
    panel.EnableMode(OpponentComboPanel::kShots, true);
    panel.shotTarget = 3;
    InfoRaceValues v;
    panel.alpha = 1.0f;
    panel.Reset(v);
    EXPECT_EQ(panel.mode, OpponentComboPanel::kHits);
    v.shots[1] = 1;
    float flashedAt = -1.0f;
    // Steps of 0.125 s are exact in binary, so the time can be compared without drift. At 0.75 s
    // the new mode is exactly half visible, which is not yet enough. Only the first frame with a
    // running flash is recorded.
    for (int i = 1; i <= 12; ++i) {
        panel.Update(0.125f, v);
        if (flashedAt < 0.0f && panel.flashTimer > 0.0f) flashedAt = 0.125f * static_cast<float>(i);
    }
    EXPECT_EQ(panel.mode, OpponentComboPanel::kShots);
    EXPECT_EQ(panel.shots, 1);
    // 0.5 s out, then in; taken in the frame after it is more than half
    // visible again (0.75 at 0.875 s).
    EXPECT_FLOAT_EQ(flashedAt, 1.0f);
    EXPECT_TRUE(panel.starsShown);
}

TEST(OpponentComboPanel, IconsOfEnabledModesCloseUp) {
    OpponentComboPanel panel(Pack(), 0);
    panel.EnableMode(OpponentComboPanel::kDestroy, true);
    panel.EnableMode(OpponentComboPanel::kBombs, false);
    // The search starts after the given mode and wraps round: from 3 it comes back to kDestroy.
    // With no mode enabled it returns -1 instead of searching on.
    EXPECT_EQ(panel.NextEnabledMode(-1), OpponentComboPanel::kDestroy);
    EXPECT_EQ(panel.NextEnabledMode(1), OpponentComboPanel::kBombs);
    EXPECT_EQ(panel.NextEnabledMode(3), OpponentComboPanel::kDestroy);
    OpponentComboPanel none(Pack(), -1);
    EXPECT_EQ(none.NextEnabledMode(-1), -1);
    EXPECT_EQ(none.opponent, -1);
    EXPECT_EQ(none.colourSlot, -1);
}

// ---- Fright meter and car distance.
TEST(FrightMeterPanel, LightsBarsRoundingHalfUp) {
    FrightMeterPanel panel(Pack());
    // Ten points make one bar and 5 are added before dividing: 54 gives 5, 55 gives 6. Values
    // above 100 stop at 10 bars.
    const struct { int32_t fright, lit; } cases[] = {{50, 5}, {54, 5}, {55, 6}, {0, 0}, {100, 10}, {130, 10}};
    for (const auto& c : cases) {
        panel.fright = c.fright;
        panel.Reset(InfoRaceValues{});
        EXPECT_EQ(panel.LitBars(), c.lit) << c.fright;
    }
}

TEST(FrightMeterPanel, WarningColoursRise) {
    // Here the warning grows with the value, the reverse of the time panel, where it grows as the
    // time runs down.
    const InfoWarning& w = Pack()[kTableFrightMeter].warning;
    const uint32_t base = 0xFF101010u;
    EXPECT_EQ(RisingWarningColour(w, base, 10.0f, 0.0f, 1.0f), base);
    EXPECT_EQ(RisingWarningColour(w, base, 70.0f, 0.0f, 1.0f), w.color[0]);
    EXPECT_EQ(RisingWarningColour(w, base, 88.0f, 0.0f, 1.0f), w.color[1]);
    EXPECT_EQ(RisingWarningColour(w, base, 95.0f, 0.0f, 1.0f), w.color[1]);  // blink phase 0
    InfoWarning none;  // no blend lengths: steps, no division
    EXPECT_EQ(RisingWarningColour(none, base, 0.0f, 0.0f, 1.0f), base);
}

TEST(CarDistancePanel, TheKnobAndTheMargin) {
    CarDistancePanel panel(Pack());
    InfoRaceValues v;
    // Car 0 stays at the origin and car 1 lies 90 away. With a maximum of 100 that leaves a margin
    // of 10 and puts the knob at 90 / 100.
    v.car = 0;
    v.positions[1][0] = 90.0f;
    panel.targetCar = 1;
    panel.maxDistance = 100.0f;
    panel.Reset(v);
    EXPECT_FLOAT_EQ(panel.Margin(), 10.0f);
    EXPECT_NEAR(panel.KnobShare(), 0.9f, 1e-6f);
    panel.maxDistance = 0.0f;  // no limits: the room is the first threshold
    EXPECT_FLOAT_EQ(panel.Margin(), Pack()[kTableCarDistance].warning.threshold[0]);
    // Equal limits leave no range to divide by, so the share is 0.
    panel.minDistance = panel.maxDistance = 50.0f;  // limits in one place
    EXPECT_FLOAT_EQ(panel.KnobShare(), 0.0f);
    // Without a target car the distance falls to 0, but only once Update has run; changed limits
    // are seen by Margin and KnobShare at once.
    panel.targetCar = -1;
    panel.Update(1.0f, v);
    EXPECT_FLOAT_EQ(panel.distance, 0.0f);
}

}  // namespace
}  // namespace bm
