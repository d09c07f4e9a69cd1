/*
 * Runs a frame of the map that stands in for the race picture while the menu is open. Controller
 * input is gathered into slots, the map camera moves by them and calls back through RaceMapHost
 * for sounds, menus and leaving, and then the view is clamped and drawn with its HUD. The camera's
 * state lives in one static object that the frame, the placing at the player and the clearing of
 * the target all share.
 */
#include "control/in_race_menu.h"

#include <algorithm>
#include <vector>

#include "camera/render_view.h"
#include "camera/view_math.h"
#include "control/car_flags.h"
#include "control/leave_race.h"
#include "control/navigation.h"
#include "control/race_frame.h"
#include "control/race_keys.h"
#include "control/race_load.h"
#include "control/race_session.h"
#include "control/race_sounds.h"
#include "control/race_views.h"
#include "control/simulation_step.h"
#include "physics/level_tables.h"
#include "platform/config.h"
#include "platform/input/input.h"
#include "race/frame_time.h"
#include "race/race_info.h"
#include "race/race_interfaces.h"
#include "race/race_menu_state.h"
#include "race/race_state.h"
#include "race/race_tunables.h"
#include "racecamera/map_camera.h"
#include "roads/road_state.h"
#include "vehicles/car.h"

namespace bm {

namespace {

using race_cars::CarCount;

// What the map camera asks of the front end and race control during the
// menu.
class RaceMapHost final : public MapCameraHost {
public:
    // The host and HUD pointers are borrowed from the session and may be null, so the callbacks
    // test them; the leave links are kept by value.
    explicit RaceMapHost(const RaceSession& session)
        : host_(session.Host), hud_(session.Hud), leave_(LeaveLinksOf(session)) {}
    void PlayConfirmSound() override {
        if (host_ != nullptr) host_->PlayClickSound();
    }
    bool BackLeavesRace() const override { return false; }
    void OpenEngineMenu(int32_t port) override {
        if (host_ != nullptr) {
            host_->OpenEngineMenu(leave_, port);
        } else {
            bm::OpenEngineMenu(leave_, port);
        }
    }
    void LeaveRaceFromMenu() override {
        // Cleared first, so that LeaveRace already runs with the menu closed.
        CurrentRaceMenuState().InRaceMenu = 0;
        LeaveRace(leave_, Cars());
    }
    void ToggleLegend() override {
        if (hud_ != nullptr) hud_->ToggleMapLegend();
    }
    void ToggleInfo() override {
        if (hud_ != nullptr) hud_->ToggleMapInfo();
    }
    // The race does not know the career's progress: locations of the second
    // kind stay hidden.
    void ResetMapScreen() override {
        if (hud_ != nullptr) hud_->ResetMapScreen(false);
    }
    void UpdateNaviTarget(int32_t car) override {
        UpdateCarNavigation(Cars(), car, true, CurrentFrameTime().FrameTime);
    }

private:
    RaceFrameHost* host_;
    RaceHud* hud_;
    RaceLeaveLinks leave_;
};

// The scenario's heights and grid for the map.
MapLimits MapLimitsOfLevel() {
    MapLimits limits;
    if (RaceLevel.loaded()) {
        limits.Hmin = RaceLevel.minHeight();
        limits.Hmax = RaceLevel.maxHeight();
        // The level gives half sizes, so a half width of 64 makes 128 cells; the floor of 2 keeps
        // the grid from being empty. Without a loaded level the defaults of MapLimits stand.
        limits.CellsX = std::max(2 * RaceLevel.halfWidth(), 2);
        limits.CellsZ = std::max(2 * RaceLevel.halfDepth(), 2);
    }
    return limits;
}

const Car* PlayerCarOf(const CarArray& cars) {
    if (cars.PlayerCar < 0 || cars.PlayerCar >= CarCount(cars)) return nullptr;
    return &cars[cars.PlayerCar];
}

}  // namespace

MapCameraState& CurrentMapCamera() {
    static MapCameraState state;
    return state;
}

void PlaceMapCameraAtPlayer(const RaceSession& session) {
    static const float kOrigin[3] = {};
    const Car* car = PlayerCarOf(Cars());
    RaceMapHost host(session);
    // Without a valid player car the map opens over the origin.
    ResetMapCamera(CurrentMapCamera(), MapView, car != nullptr ? car->Pos : kOrigin, MapLimitsOfLevel(),
                   host);
}

void ClearMapNavigationTarget() {
    CurrentMapCamera().Selected = SelectedMapLocation{};
}

void RunInRaceMenuFrame(const RaceSession& session) {
    RaceFrameHost* host = session.Host;
    const float dt = CurrentFrameTime().FrameTime;
    CarArray& cars = Cars();
    RaceMapHost mapHost(session);
    const MapLimits limits = MapLimitsOfLevel();
    // 1. Every human participant's controller moves the map.
    std::vector<MapSlotInput> slots;
    const int32_t count = std::min(CarCount(cars), kRaceCarCount);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t c = RaceInfo.Controller[i];
        if (c < 0 || c > kControllerSlots) continue;
        const PlayerInput& input = PlayerInputs[c];
        MapSlotInput slot;
        slot.Slot = i;
        slot.Port = c;
        slot.Held = input.menuBits;
        // Down now and changed since the last reading: held 0110 with changed 0101 gives 0100. A
        // key just released has changed too, but is no longer held and drops out.
        slot.Pressed = input.menuBits & input.changedMenuBits;
        slot.SkipPressed = (input.NewlyPressed() & kRaceKeyCancel) != 0;
        slots.push_back(slot);
    }
    // Keeps the index usable below even when no car is being viewed and ViewCar is negative.
    const int32_t viewCar = std::clamp(cars.ViewCar, 0, kMaxCars - 1);
    static_cast<void>(UpdateMapCamera(CurrentMapCamera(), MapView, slots, cars[viewCar].Pos[1], viewCar, dt,
                                      &Roads().net, limits,
                                      mapHost));  // a left menu still draws this frame
    // 2. to 9. (The map screen's HUD comes with the HUD.)
    const int32_t glide = CurrentMapCamera().GlideSlot;
    const float* glideCar = glide >= 0 && glide < CarCount(cars) ? cars[glide].Pos : nullptr;
    // Only x and z are passed on; the zeros merely fill the array, since a null pointer goes to
    // the clamp when there is no car to glide to.
    const float glideXZ[2] = {glideCar != nullptr ? glideCar[0] : 0.0f,
                              glideCar != nullptr ? glideCar[2] : 0.0f};
    ClampMapCamera(CurrentMapCamera(), MapView, limits, glideCar != nullptr ? glideXZ : nullptr, dt,
                   Config.StartProj);
    // Follows the last change to MapView, so that the planes fit the camera that is drawn.
    UpdateFrustumPlanes(MapView);
    WorldPassInputs world;
    world.EffectClock = CurrentRaceViews().AnimationClock;
    // The world gets no time while the camera and the HUD get the real dt, as the race stands
    // still behind the map.
    world.FrameTime = 0.0f;
    world.ViewCount = 1;
    world.InRaceMenu = true;
    world.CarNightLights = RaceInfo.NightLights != 0;
    world.Gravity = Tunables().Gravity;
    AddRaceRecords(world);
    // The host fills in last and can therefore replace what was set above.
    if (host != nullptr) host->FillWorldInputs(world);
    // The map screen's HUD around the map view.
    RaceHud* hud = session.Hud;
    RaceHudFrame hudFrame;
    hudFrame.FrameTime = dt;
    hudFrame.InRaceMenu = true;
    // Read after the camera update, whose callback may have called LeaveRace in this very frame.
    hudFrame.LeavingRace = CurrentRaceState().LeaveRequest != 0;
    // The map's HUD uses the index just past the race views. Its preparation must come before the
    // map is drawn and its drawing after, so that it lies on top.
    if (hud != nullptr) hud->PreRenderView(kRaceViewCount, hudFrame);
    DrawMapView(MapView, world);
    if (hud != nullptr) hud->UpdateAndDrawView(kRaceViewCount, hudFrame);
    // 10.
    RaceViews[0].followedCar = cars.ViewCar;
    // 11.
    UpdateRaceSound(CurrentRaceSoundFrame());
    // 13.
    RaceFrameState& frame = CurrentRaceFrame();
    // Stops at the first value below zero: 0.01 less a dt of 0.02 leaves -0.01, which then stays.
    if (frame.PortCheckDelay >= 0.0f) frame.PortCheckDelay -= dt;
}

}  // namespace bm
