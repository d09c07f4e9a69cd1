/*
 * Decides from plain flags whether a car's body, or the player's cockpit, appears in a view.
 * VehicleDrawnInView first gives the car a draw class from the view and the camera mode of its
 * driver, then lets timers, race phases and special cameras bring a hidden car back. Nothing is
 * stored between calls, so the answer depends on the arguments alone.
 */
#include "passes/vehicle_views.h"

#include "camera/render_view.h"

namespace bm {

namespace {

// The draw classes: 1 drawn, 2 and 4 drawn while the car's mode or a timer
// asks for it, 0 and 3 hidden in the view itself; a shadow view draws every
// class but 3 (the cockpit, whose car casts no shadow).
constexpr int32_t kClassHidden = 0;
constexpr int32_t kClassDrawn = 1;
constexpr int32_t kClassKept = 2;
constexpr int32_t kClassCockpit = 3;
constexpr int32_t kClassHood = 4;

int32_t PlayerModeOf(const VehicleViewRace& race, int32_t player) {
    // An index out of range yields the near chase mode, whose number equals kClassDrawn.
    return player >= 0 && player < kVehicleViewPlayers ? race.PlayerCameraMode[player] : kViewModeNearChase;
}

}  // namespace

VehicleViewKind VehicleViewKindOf(const RenderView& view) {
    // The values fill the struct by position: mirror, environment cube, shadow.
    return {view.mirrored, view.reduced, view.shadowView};
}

int32_t SlotPlayerOf(const VehicleViewRace& race, int32_t car) {
    if (car < 0 || car >= kVehicleViewCars) return -1;
    const int32_t player = race.SlotPlayer[car];
    return player >= 0 && player < kVehicleViewPlayers ? player : -1;
}

bool VehicleDrawnInView(const VehicleViewKind& view, const VehicleViewRace& race, int32_t car,
                        const VehicleDrawFacts& facts) {
    const int32_t player = SlotPlayerOf(race, car);
    int32_t drawClass = kClassDrawn;
    if (view.mirror || view.environmentCube) {
        if (car == race.PlayerCar) drawClass = kClassHidden;
    } else if (car == race.PlayerCar && !facts.finished && !race.MenuIdle) {
        if (player < 0) {
            drawClass = race.FreeCamera ? kClassDrawn : kClassHidden;
        } else {
            // Camera modes double as draw classes here, so the two sets of numbers must stay
            // aligned: bumper 0 hides the car, near chase 1 draws it, 3 is the cockpit and 4 the
            // hood.
            drawClass = PlayerModeOf(race, player);
            if (drawClass == kViewModeHood && facts.cockpitOnly) drawClass = kClassHidden;
        }
    }
    // This applies to the car of any player in the rear view, not just the car the view follows.
    if (player >= 0 && PlayerModeOf(race, player) == kViewModeRear) drawClass = kClassHidden;
    if (drawClass == kClassDrawn) return true;

    // From here on the car is hidden or conditional; a running timer or the end of the race
    // overrides even the hiding in mirrors.
    if (facts.timers[0] > 0.0f || facts.timers[1] > 0.0f || race.RaceOver) drawClass = kClassKept;
    if (facts.forceDraw != 0 || drawClass == kClassKept || drawClass == kClassHood) return true;
    if (race.FlyBy || race.StuntCamera || race.FreeCamera || race.ReplayPlaying) return true;
    // A bumper-camera car (class 0) is missing from its own view but still casts a shadow; a
    // cockpit car (class 3) does not.
    return view.shadow && drawClass != kClassCockpit;
}

bool CockpitViewShown(const VehicleViewKind& view, const VehicleViewRace& race,
                      const VehicleDrawFacts& player) {
    if (race.PlayerCar < 0 || player.finished || view.mirror || view.shadow) return false;
    if (race.MenuIdle || race.FreeCamera || race.ReplayPlaying || !race.CockpitCamera) return false;
    const int32_t slotPlayer = SlotPlayerOf(race, race.PlayerCar);
    return slotPlayer >= 0 && PlayerModeOf(race, slotPlayer) == kViewModeCockpit;
}

}  // namespace bm
