#pragma once
// Which cars a view shows, and whether it shows the cockpit of the player's
// car. A player who drives from the cockpit does not see his own car's
// body, the rear-view mirror never shows the player's own car, and the
// shadow passes need that car except in the cockpit view. The decisions are
// plain functions of plain records: the race frame describes the race's
// side of a view (VehicleViewRace), the car preparation adds the car's own
// fields (VehicleDrawFacts) and the view's flags (VehicleViewKind).
//
// Main thread only.

#include <cstdint>

namespace bm {

struct RenderView;

inline constexpr int32_t kVehicleViewCars = 16;    // the car slots of a race
inline constexpr int32_t kVehicleViewPlayers = 5;  // the input records that steer a car

// The player's camera modes as the decisions read them (the race camera's
// bumper, near chase, far chase, cockpit, hood and rear views).
inline constexpr int32_t kViewModeBumper = 0;
inline constexpr int32_t kViewModeNearChase = 1;
inline constexpr int32_t kViewModeCockpit = 3;
inline constexpr int32_t kViewModeHood = 4;
inline constexpr int32_t kViewModeRear = 5;

// The flags of the view being prepared.
struct VehicleViewKind {
    bool mirror = false;           // a rear-view mirror
    bool environmentCube = false;  // a face of the environment cube
    bool shadow = false;           // a shadow cascade
};
VehicleViewKind VehicleViewKindOf(const RenderView& view);

// The race's side of a view. The default is a view without a race: no
// player's car, every car drawn.
struct VehicleViewRace {
    // The player's car of the view (-1 none): the frame's player car, in
    // split screen the player's car the view follows.
    int32_t PlayerCar = -1;
    // Per car slot: the player (input record) who drives it, -1 for a
    // computer-driven car.
    int32_t SlotPlayer[kVehicleViewCars] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    // Per player: the camera mode chosen, 0 ... 5 (kViewMode...).
    int32_t PlayerCameraMode[kVehicleViewPlayers] = {1, 1, 1, 1, 1};
    bool MenuIdle = false;       // a menu has stood over the race for 5 s: random cars are shown
    bool FreeCamera = false;     // the free camera replaces the race camera
    bool RaceOver = false;       // the race has ended (its ending phase)
    bool FlyBy = false;          // the start's fly-by runs
    bool StuntCamera = false;    // a stunt-camera sequence runs
    bool ReplayPlaying = false;  // a replay plays
    // The race camera of the view sits in the cockpit of the car it follows
    // this frame (the mode chosen may be forced to another view: looking
    // back, a wreck, water, a stunt sequence).
    bool CockpitCamera = false;
};

// A car's own fields that the decision reads.
struct VehicleDrawFacts {
    bool finished = false;     // out of the race
    bool cockpitOnly = false;  // the driver looks back (the rear view sets it too)
    int32_t forceDraw = 0;     // non-zero: drawn in every view
    // The two timers that keep the car drawn while either is positive: the
    // race camera's forced far chase and the wreck delay.
    float timers[2] = {};
};

// The player (input record) of a car slot, -1 for none or an index out of
// range.
int32_t SlotPlayerOf(const VehicleViewRace& race, int32_t car);

// Whether car `car` is drawn in the view.
bool VehicleDrawnInView(const VehicleViewKind& view, const VehicleViewRace& race, int32_t car,
                        const VehicleDrawFacts& facts);

// Whether the view shows the cockpit of the race's player car: that car has
// not finished, the view is neither a mirror nor a shadow view, no menu
// idles and no free camera or replay runs, the car's player chose the
// cockpit and the race camera of the view sits in it. Its interior and
// mirror need more (DrawCockpit, RenderMirrorView).
bool CockpitViewShown(const VehicleViewKind& view, const VehicleViewRace& race,
                      const VehicleDrawFacts& player);

}  // namespace bm
