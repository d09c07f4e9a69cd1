// Which cars a view draws: the player's car by its camera mode in the view
// itself, never in its own mirror and environment-cube views, in the shadow
// views unless the camera sits in its cockpit; every car while a replay, a
// camera sequence, the free camera, a timer, the end of the race or the
// force-draw counter keeps it. And when a view shows the cockpit.
#include "passes/vehicle_views.h"

#include <gtest/gtest.h>

#include "camera/render_view.h"

namespace bm {
namespace {

constexpr int32_t kPlayersCar = 0;   // driven by player 0
constexpr int32_t kComputerCar = 1;  // no player
constexpr int32_t kSecondCar = 2;    // driven by player 1, in the near chase

// Camera modes are stored per player and not per car, so a car's mode is found through its slot's
// player. The computer car's slot is left at its default, which means no player.
VehicleViewRace ThreeCarRace(int32_t mode) {
    VehicleViewRace race;
    race.PlayerCar = kPlayersCar;
    race.SlotPlayer[kPlayersCar] = 0;
    race.SlotPlayer[kSecondCar] = 1;
    race.PlayerCameraMode[0] = mode;
    race.PlayerCameraMode[1] = kViewModeNearChase;
    return race;
}

// These values index the kinds, the names and the expected results alike, so all of them must keep
// this order. The last one is the number of views.
enum ViewIndex { kMain, kMirror, kCube, kShadow, kViewKinds };
// The three flags are mirror, environment cube and shadow, in that order; the main view has none
// set.
constexpr VehicleViewKind kViews[kViewKinds] = {
    {false, false, false}, {true, false, false}, {false, true, false}, {false, false, true}};
const char* const kViewNames[kViewKinds] = {"main", "mirror", "environment cube", "shadow"};

TEST(VehicleViews, ThePlayersCarIsDrawnAsItsModeAndTheRaceSay) {
    struct Case {
        const char* what;
        int32_t mode;
        void (*change)(VehicleViewRace&, VehicleDrawFacts&);
        bool drawn[kViewKinds];  // main, mirror, environment cube, shadow
    };
    const auto none = [](VehicleViewRace&, VehicleDrawFacts&) {};
    // Three outcomes recur. A replay, a camera sequence, the free camera, a running timer, the end
    // of the race or the counter draws the car in all four views, whatever its mode. A finished
    // car or an idle menu merely lifts the cockpit's hiding, giving the same result as a chase
    // mode: main and shadow. The menu does not lift the hiding of the rear mode, and the hood mode
    // loses the main view once the car is marked cockpit only.
    const Case cases[] = {
        {"cockpit", kViewModeCockpit, none, {false, false, false, false}},
        {"near chase", kViewModeNearChase, none, {true, false, false, true}},
        {"far chase", 2, none, {true, false, false, true}},
        {"bumper", kViewModeBumper, none, {false, false, false, true}},
        {"hood", kViewModeHood, none, {true, false, false, true}},
        {"hood looking back",
         kViewModeHood,
         [](VehicleViewRace&, VehicleDrawFacts& f) { f.cockpitOnly = true; },
         {false, false, false, true}},
        {"rear",
         kViewModeRear,
         [](VehicleViewRace&, VehicleDrawFacts& f) { f.cockpitOnly = true; },
         {false, false, false, true}},
        {"rear while a menu idles",
         kViewModeRear,
         [](VehicleViewRace& r, VehicleDrawFacts&) { r.MenuIdle = true; },
         {false, false, false, true}},
        {"replay",
         kViewModeCockpit,
         [](VehicleViewRace& r, VehicleDrawFacts&) { r.ReplayPlaying = true; },
         {true, true, true, true}},
        {"fly-by",
         kViewModeCockpit,
         [](VehicleViewRace& r, VehicleDrawFacts&) { r.FlyBy = true; },
         {true, true, true, true}},
        {"stunt camera",
         kViewModeCockpit,
         [](VehicleViewRace& r, VehicleDrawFacts&) { r.StuntCamera = true; },
         {true, true, true, true}},
        {"free camera",
         kViewModeCockpit,
         [](VehicleViewRace& r, VehicleDrawFacts&) { r.FreeCamera = true; },
         {true, true, true, true}},
        {"finished",
         kViewModeCockpit,
         [](VehicleViewRace&, VehicleDrawFacts& f) { f.finished = true; },
         {true, false, false, true}},
        {"menu idle",
         kViewModeCockpit,
         [](VehicleViewRace& r, VehicleDrawFacts&) { r.MenuIdle = true; },
         {true, false, false, true}},
        {"forced far chase",
         kViewModeCockpit,
         [](VehicleViewRace&, VehicleDrawFacts& f) { f.timers[0] = 0.5f; },
         {true, true, true, true}},
        {"wreck delay",
         kViewModeBumper,
         [](VehicleViewRace&, VehicleDrawFacts& f) { f.timers[1] = 0.01f; },
         {true, true, true, true}},
        {"timers run out",
         kViewModeCockpit,
         [](VehicleViewRace&, VehicleDrawFacts& f) {
             // A timer keeps the car only while it is above zero, so both exactly 0 and a negative
             // rest count as run out, and the cockpit mode hides the car again.
             f.timers[0] = 0.0f;
             f.timers[1] = -1.0f;
         },
         {false, false, false, false}},
        {"race over",
         kViewModeCockpit,
         [](VehicleViewRace& r, VehicleDrawFacts&) { r.RaceOver = true; },
         {true, true, true, true}},
        {"force-draw counter",
         kViewModeCockpit,
         [](VehicleViewRace&, VehicleDrawFacts& f) { f.forceDraw = 1; },
         {true, true, true, true}},
        {"no player in its slot",
         kViewModeCockpit,
         [](VehicleViewRace& r, VehicleDrawFacts&) { r.SlotPlayer[kPlayersCar] = -1; },
         {false, false, false, true}},
        {"no player in its slot, free camera",
         kViewModeCockpit,
         [](VehicleViewRace& r, VehicleDrawFacts&) {
             // Without a player there is no camera mode to look up. That alone would leave the car
             // in the shadow view only, as in the case before; the free camera is tested first and
             // still draws it everywhere.
             r.SlotPlayer[kPlayersCar] = -1;
             r.FreeCamera = true;
         },
         {true, true, true, true}},
        {"no player's car",
         kViewModeCockpit,
         [](VehicleViewRace& r, VehicleDrawFacts&) { r.PlayerCar = -1; },
         {true, true, true, true}},
    };
    for (const Case& c : cases) {
        // Race and facts are made anew for each case, so one case's change cannot reach the next.
        VehicleViewRace race = ThreeCarRace(c.mode);
        VehicleDrawFacts facts;
        c.change(race, facts);
        for (int v = 0; v < kViewKinds; ++v) {
            SCOPED_TRACE(testing::Message() << c.what << ", " << kViewNames[v] << " view");
            EXPECT_EQ(VehicleDrawnInView(kViews[v], race, kPlayersCar, facts), c.drawn[v]);
            // The other two cars get default facts but the changed race, which shows that a change
            // made for the player's car leaves them drawn.
            EXPECT_TRUE(VehicleDrawnInView(kViews[v], race, kComputerCar, VehicleDrawFacts{}))
                << "a computer car is drawn in every view";
            EXPECT_TRUE(VehicleDrawnInView(kViews[v], race, kSecondCar, VehicleDrawFacts{}))
                << "another player's car in the near chase too";
        }
    }
}

// A player in the rear view hides his car from every view but the shadow
// views, also from the views whose player's car is another.
TEST(VehicleViews, ACarInTheRearViewIsHiddenFromEveryView) {
    VehicleViewRace race = ThreeCarRace(kViewModeNearChase);
    race.PlayerCameraMode[1] = kViewModeRear;
    VehicleDrawFacts facts;
    facts.cockpitOnly = true;
    for (int v = 0; v < kViewKinds; ++v) {
        SCOPED_TRACE(kViewNames[v]);
        // The second car is not the one the views belong to, yet its own player's rear mode
        // removes it from three of them. The player's car beside it keeps the results of its near
        // chase: main and shadow.
        EXPECT_EQ(VehicleDrawnInView(kViews[v], race, kSecondCar, facts), v == kShadow);
        EXPECT_EQ(VehicleDrawnInView(kViews[v], race, kPlayersCar, VehicleDrawFacts{}),
                  v == kMain || v == kShadow);
    }
    // A replay outranks the rear mode too, although the car is still marked cockpit only.
    race.ReplayPlaying = true;
    EXPECT_TRUE(VehicleDrawnInView(kViews[kMain], race, kSecondCar, facts));
}

TEST(VehicleViews, ASlotPlayerOutOfRangeCountsAsNone) {
    VehicleViewRace race;
    // The number of players is one past the last valid index, so it is the smallest value that
    // must be refused. The car index is checked at both ends as well, so callers may pass -1 for
    // no car.
    race.SlotPlayer[3] = kVehicleViewPlayers;
    race.SlotPlayer[4] = 2;
    EXPECT_EQ(SlotPlayerOf(race, 3), -1);
    EXPECT_EQ(SlotPlayerOf(race, 4), 2);
    EXPECT_EQ(SlotPlayerOf(race, -1), -1);
    EXPECT_EQ(SlotPlayerOf(race, kVehicleViewCars), -1);
    // A view without a race draws every car.
    for (int32_t car = 0; car < kVehicleViewCars; ++car)
        EXPECT_TRUE(VehicleDrawnInView(kViews[kMain], VehicleViewRace{}, car, VehicleDrawFacts{}));
}

TEST(VehicleViews, TheCockpitShowsInTheCockpitViewOfThePlayersCarOnly) {
    struct Case {
        const char* what;
        void (*change)(VehicleViewKind&, VehicleViewRace&, VehicleDrawFacts&);
        bool shown;
    };
    // The starting state shows the cockpit, and each row after the first changes one thing, so a
    // false result can be laid to that change alone. Looking back is the one change that keeps the
    // cockpit, though the same mark hides the car body in the hood mode above.
    const Case cases[] = {
        {"cockpit view", [](VehicleViewKind&, VehicleViewRace&, VehicleDrawFacts&) {}, true},
        {"driver looks back",
         [](VehicleViewKind&, VehicleViewRace&, VehicleDrawFacts& f) { f.cockpitOnly = true; }, true},
        {"finished", [](VehicleViewKind&, VehicleViewRace&, VehicleDrawFacts& f) { f.finished = true; },
         false},
        {"mirror view", [](VehicleViewKind& v, VehicleViewRace&, VehicleDrawFacts&) { v.mirror = true; },
         false},
        {"shadow view", [](VehicleViewKind& v, VehicleViewRace&, VehicleDrawFacts&) { v.shadow = true; },
         false},
        {"menu idle", [](VehicleViewKind&, VehicleViewRace& r, VehicleDrawFacts&) { r.MenuIdle = true; },
         false},
        {"free camera", [](VehicleViewKind&, VehicleViewRace& r, VehicleDrawFacts&) { r.FreeCamera = true; },
         false},
        {"replay", [](VehicleViewKind&, VehicleViewRace& r, VehicleDrawFacts&) { r.ReplayPlaying = true; },
         false},
        {"hood mode",
         [](VehicleViewKind&, VehicleViewRace& r, VehicleDrawFacts&) {
             // Player 0 drives the player's car, so it is his mode that decides here.
             r.PlayerCameraMode[0] = kViewModeHood;
         },
         false},
        {"no player in the slot",
         [](VehicleViewKind&, VehicleViewRace& r, VehicleDrawFacts&) { r.SlotPlayer[kPlayersCar] = -1; },
         false},
        {"no player's car", [](VehicleViewKind&, VehicleViewRace& r, VehicleDrawFacts&) { r.PlayerCar = -1; },
         false},
        {"the camera elsewhere (a stunt sequence, a wreck)",
         [](VehicleViewKind&, VehicleViewRace& r, VehicleDrawFacts&) { r.CockpitCamera = false; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VehicleViewKind view;
        VehicleViewRace race = ThreeCarRace(kViewModeCockpit);
        // ThreeCarRace does not set this. The cockpit mode alone is not enough: the camera must
        // really be in the cockpit, and the last case clears this flag while leaving the mode as
        // it is.
        race.CockpitCamera = true;
        VehicleDrawFacts facts;
        c.change(view, race, facts);
        EXPECT_EQ(CockpitViewShown(view, race, facts), c.shown);
    }
}

// Each flag of the view maps to one flag of the kind: reduced to the environment cube, mirrored to
// the mirror, shadowView to the shadow. They are carried over independently, so a view may be both
// mirror and shadow, as the second half sets up.
TEST(VehicleViews, TheKindOfAViewComesFromItsFlags) {
    RenderView view;
    view.reduced = true;
    const VehicleViewKind cube = VehicleViewKindOf(view);
    EXPECT_TRUE(cube.environmentCube);
    EXPECT_FALSE(cube.mirror);
    EXPECT_FALSE(cube.shadow);
    // Cleared so that the second kind shows the cube flag following the view back to false.
    view.reduced = false;
    view.mirrored = true;
    view.shadowView = true;
    const VehicleViewKind other = VehicleViewKindOf(view);
    EXPECT_TRUE(other.mirror);
    EXPECT_TRUE(other.shadow);
    EXPECT_FALSE(other.environmentCube);
}

}  // namespace
}  // namespace bm
