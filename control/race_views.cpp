/*
 * Draws the frame of a race and steps the looks that go with it. DrawRaceViews turns the view
 * count into a list of views and hands it to DrawViewList, which does the work shared by the frame
 * (lamp flares, scroll phases, marker fades, planting), then a scene pass per view, then a second
 * pass per view with post effects and HUD on the back buffer. WarmUpRaceViews and DrawMapView draw
 * outside the normal frame. CurrentRaceViews holds what is carried between calls, such as the
 * animation clock, the mirror and cockpit flags and the frame's player car; the global projection,
 * the shadow flag and ViewCar are changed while drawing.
 */
#include "control/race_views.h"
#include "control/race_traffic.h"

#include <algorithm>
#include <cstdio>
#include <span>

#include "camera/race_view_setup.h"
#include "camera/render_view.h"
#include "camera/view_math.h"
#include "control/in_race_menu.h"
#include "control/mirror_view.h"
#include "control/objective_markers.h"
#include "control/race_cameras.h"
#include "control/race_frame.h"
#include "control/race_frame_context.h"
#include "control/race_load.h"
#include "control/simulation_step.h"
#include "effects/light_flares.h"
#include "gfx/render_device.h"
#include "passes/car_markers.h"
#include "passes/car_pass.h"
#include "passes/cloud_pass.h"
#include "passes/cockpit_pass.h"
#include "passes/direction_arrow.h"
#include "passes/driving_line.h"
#include "passes/exhaust_flame_pass.h"
#include "passes/flare_pass.h"
#include "passes/headlights_env_cube.h"
#include "passes/model_pass.h"
#include "passes/particle_pass.h"
#include "passes/physics_debug.h"
#include "passes/rotor_disc.h"
#include "passes/shadow_cascades.h"
#include "passes/uv_anims.h"
#include "passes/vehicle_views.h"
#include "passes/world_cars.h"
#include "passes/world_pass.h"
#include "physics/race_physics.h"
#include "platform/clock.h"
#include "platform/config.h"
#include "platform/log.h"
#include "race/frame_time.h"
#include "race/marker_targets.h"
#include "race/race_info.h"
#include "race/race_interfaces.h"
#include "race/race_menu_state.h"
#include "race/race_state.h"
#include "race/race_time.h"
#include "race/replay_state.h"
#include "racecamera/map_camera.h"
#include "racecamera/stunt_sequence.h"
#include "render/frame_constants.h"
#include "render/lost_device.h"
#include "render/post_effects.h"
#include "render/render_frame.h"
#include "render/render_targets.h"
#include "render/screen_quad.h"
#include "render/screenshots.h"
#include "render/std_textures.h"
#include "traffic/traffic_lights.h"
#include "traffic/traffic_record.h"
#include "vehicles/car.h"
#include "vehicles/car_flares.h"
#include "vehicles/car_lights.h"
#include "vehicles/exhaust_flames.h"
#include "vehicles/trailers.h"
#include "world/grass.h"
#include "world/path_objects.h"

namespace bm {

namespace {

// Turns per second of the four scroll phases: at 0.1 a phase takes ten seconds to come round, and
// the unequal rates keep the four from moving in step.
constexpr float kScrollRates[4] = {0.1f, 0.117f, 0.053f, 0.0573f};
constexpr uint32_t kCancelHintColour = 0x80FFFFFFu;  // white at half alpha

// The effects' flare list, for the view whose camera is given.
class FlareListSink final : public LightFlareSink {
public:
    // Keeps the pointer, not a copy: the camera position must outlive the sink. DrawViewList meets
    // this by declaring the flare frame that holds the position first.
    explicit FlareListSink(const float camera[3]) : camera_(camera) {}
    void AddFlare(const float position[3], const float direction[3], float size, uint32_t colour,
                  int16_t owner, int32_t list) override {
        AddLightFlare(position, direction, size, colour, owner, list, camera_);
    }

private:
    const float* camera_;
};

// The motion-blur velocity of a view: the newest of three samples is the
// camera's move over the frame; a view that jumped starts again from rest.
void UpdateViewVelocity(RenderView& view, float frameTime, bool simulationRan) {
    // Three cases: a normal step shifts the samples, a cut or a frame without simulation zeroes
    // them, and a simulated frame with almost no time leaves samples and velocity as they were,
    // which avoids a division by nearly zero.
    if (simulationRan && !view.cut && frameTime > 0.000001f) {
        // Nine floats hold three xyz samples, oldest first; dropping the first three makes room
        // for the new one at index 6.
        std::copy(view.velocitySamples + 3, view.velocitySamples + 9, view.velocitySamples);
        // The move is scaled to a tenth of a second: 0.5 units in 0.02 s give 0.5 * 0.1 / 0.02 =
        // 2.5. With two zero samples before it, the average below is about 0.83, so the blur
        // builds up over three frames.
        for (int k = 0; k < 3; ++k)
            view.velocitySamples[6 + k] = (view.position[k] - view.previousPosition[k]) * 0.1f / frameTime;
        for (int k = 0; k < 3; ++k)
            view.velocity[k] =
                (view.velocitySamples[k] + view.velocitySamples[3 + k] + view.velocitySamples[6 + k]) / 3.0f;
    } else if (!simulationRan || view.cut) {
        std::fill_n(view.velocitySamples, 9, 0.0f);
        std::fill_n(view.velocity, 3, 0.0f);
        view.cut = false;
    }
    // Taken over in every case, so that the distance of a jump is not measured as speed one frame
    // later.
    std::copy_n(view.position, 3, view.previousPosition);
    // A frame without simulation marks the next one as a cut: the first simulated frame after a
    // pause only clears the samples and notes the position, and the one after it measures again.
    if (!simulationRan) view.cut = true;
}

}  // namespace

// Negative values are raised to 0 before the cast, since as unsigned numbers they would turn into
// huge ones.
void BindViewViewport(RenderDevice& device, const RenderView& view) {
    const RenderView::DeviceViewport& v = view.deviceViewport;
    device.SetViewport(Viewport{static_cast<uint32_t>(std::max(v.x, 0)),
                                static_cast<uint32_t>(std::max(v.y, 0)),
                                static_cast<uint32_t>(std::max(v.width, 0)),
                                static_cast<uint32_t>(std::max(v.height, 0)), v.minDepth, v.maxDepth});
}

// The cheap state tests come first and the followed car's index is checked before its record is
// read; a view that follows no car gets no arrow, nor does one whose driver looks back.
bool DirectionArrowWanted(const RenderView& view, const CarArray& cars) {
    const RaceState& state = CurrentRaceState();
    if (!Switches.ArrowEnabled || state.FreeCameraMode != 0 || CurrentStuntCamera().Running ||
        CurrentRaceMenuState().MenuOverRace != 0 || state.HudVisible == 0 || view.mirrored ||
        state.IntroWait != 0)
        return false;
    const int32_t car = view.followedCar;
    return car >= 0 && car < kMaxCars && cars[car].LookBack == 0;
}

// Decides whether DrawViewList adds the marker icons; DrawCarMarkers runs there whatever the
// answer.
bool CarMarkerIconMode(int32_t raceMode) {
    return raceMode == 8 || raceMode == 13 || raceMode == 14 || raceMode == 15 || raceMode == 16 ||
           raceMode == 18;
}

// Collects the marker inputs for one view. The eight icon models are read from consecutive entries
// starting at kModelIdent0, so these must stay together in the model list. The targets are a
// pointer to the live record, not a copy.
CarMarkerFrame CarMarkerFrameOf(const RenderView& view, float clock, const RaceLoadState& load) {
    CarMarkerFrame m;
    m.raceMode = CurrentRaceState().RaceMode;
    m.carSwitched = CurrentRaceState().CarSwitched != 0;
    m.viewCar = view.followedCar;
    m.drawnCar = view.followedCar;
    m.clock = clock;
    for (int32_t k = 0; k < 8; ++k)
        m.iconModels[k] = load.Models[kModelIdent0 + k];
    m.waypointMarker = load.IntermediateMarker;
    m.contactMarker = load.IntermediateMarker;
    m.targets = &CurrentMarkerTargets();
    return m;
}

RaceViewState& CurrentRaceViews() {
    // Made at the first call and kept until the program ends, so its clocks, phases and counters
    // carry on from one race to the next unless someone resets them.
    static RaceViewState state;
    return state;
}

namespace {

// What the race and the replay frames both update: the scenery on its
// paths, the shade of everything that drives and the brake lights' glow.
void UpdateWorldLooks(CarArray& cars, float frameTime) {
    // The path objects are updated against the first race view, in split screen too.
    UpdatePathObjects(frameTime, RaceViews[0]);
    UpdateCarShadeFactors(cars, frameTime);
    UpdateTrailerShadeFactors(frameTime);
    UpdateTrafficShadowFade(RaceTraffic(), frameTime);
    UpdateBrakeLights(cars, frameTime);
}

}  // namespace

// The full update of a running race: on top of the looks shared with a replay it steps traffic
// lights, exhaust flames, light flags and texture animations. Here the animation clock moves by
// the frame time itself.
void UpdateRaceVisuals(float frameTime) {
    CarArray& cars = Cars();
    UpdateWorldLooks(cars, frameTime);
    UpdateTrafficLights(RaceTraffic(), frameTime);
    UpdateExhaustFlames(cars, frameTime);
    UpdateCarLightFlags(cars, frameTime);
    UpdateUvAnims(frameTime);
    CurrentRaceViews().AnimationClock += frameTime;
}

// The two times are separate: the world's looks follow frameTime, while the animation clock moves
// by the step the caller gives.
void UpdateReplayVisuals(float frameTime, float clockStep) {
    UpdateWorldLooks(Cars(), frameTime);
    CurrentRaceViews().AnimationClock += clockStep;
}

// Slot 0 is the whole screen's view and slots 1 to 4 are the split-screen views: a count of 1 or
// less gives slot 0, a count of 3 gives slots 1, 2 and 3, and larger counts stop at four. A span
// that is too short gives 0, and entries past the returned count are not written.
int32_t RaceViewList(std::span<RenderView> raceViews, int32_t viewCount, RenderView* views[4]) {
    if (raceViews.size() < static_cast<size_t>(kRaceViewCount)) return 0;
    if (viewCount <= 1) {
        views[0] = &raceViews[0];
        return 1;
    }
    const int32_t n = std::min(viewCount, 4);
    for (int32_t i = 0; i < n; ++i)
        views[i] = &raceViews[static_cast<size_t>(i + 1)];
    return n;
}

int32_t RaceViewList(int32_t viewCount, RenderView* views[4]) {
    return RaceViewList(RaceViews, viewCount, views);
}

// The more views, the shorter the range: 4608 / 3 = 1536 for one view, 1152 for two and 768 for
// four.
float PlantingRange(int32_t viewCount) {
    return 4608.0f / static_cast<float>(viewCount + 2);
}

// Split screen goes without shadows: DrawViewList uses this for both the shadow maps and the
// shadow flag.
bool RaceShadowsAllowed(int32_t viewCount) {
    return viewCount < 2;
}

// Draws models with a near plane of their own by changing the global projection, the frame
// constants and the shadow flag, and puts all three back, because the HUD calls this in the middle
// of a view's drawing.
void DrawHudSceneModels(const RenderView& shown, const WorldPassInputs& world, float nearPlane,
                        std::span<const HudSceneModel> models) {
    if (models.empty()) return;
    // The near plane is changed on a copy of the camera, so the shown view keeps its own.
    RenderView camera;
    CopyCamera(shown, camera);
    camera.projectionDistance = nearPlane;
    float keptProjection[16];
    std::copy_n(ProjectionMatrix, 16, keptProjection);
    UpdateProjection(camera, ProjectionMatrix, false);
    const FrameLighting lighting = FrameLightingOf(world);
    SetFrameConstants(camera, lighting);
    BeginObjectPass(camera, world, false);
    const bool shadows = ShadowSwitch.ShadowsFlag;
    SetShadowsFlag(false);
    for (const HudSceneModel& m : models) {
        ModelInstance instance;
        std::copy_n(m.position, 3, instance.position);
        instance.scale = m.scale;
        instance.orientation = m.orientation;
        instance.alpha = m.alpha;
        DrawModel(m.model, instance);
    }
    SetShadowsFlag(shadows);
    EndObjectPass();
    std::copy_n(keptProjection, 16, ProjectionMatrix);
    // The constants are set again after the projection matrix is back, in the same order as on the
    // way in, so later drawing does not inherit the near-plane camera.
    SetFrameConstants(shown, lighting);
}

namespace {

// The frame's scene as the HUD's elements use it while the frame draws
// them: the rear view of a race view's car (the HUD's mirror) and models in
// front of a view's camera (the waypoint arrow).
class FrameHudScene final : public HudScene {
public:
    // Holds a reference to the frame and a span of the views, so it is valid only during the
    // DrawViewList call that makes it; the HUD must not keep the pointer.
    FrameHudScene(std::span<RenderView> views, const RaceViewFrame& frame) : views_(views), frame_(frame) {}
    void RenderRearView(int32_t view, RenderView& mirror, RenderTarget* target, DepthSurface* depth,
                        int32_t width, int32_t height) override {
        // An index outside the views is ignored and the target is left as it is.
        if (view < 0 || static_cast<size_t>(view) >= views_.size()) return;
        // The bm:: is needed: inside the class the plain name finds this method, which hides the
        // free function.
        bm::RenderRearView(views_[static_cast<size_t>(view)], frame_, mirror, target, depth, width, height);
    }
    void DrawSceneModels(int32_t view, float nearPlane, std::span<const HudSceneModel> models) override {
        if (view < 0 || static_cast<size_t>(view) >= views_.size()) return;
        DrawHudSceneModels(views_[static_cast<size_t>(view)], frame_.World, nearPlane, models);
    }
    void MirrorTint(float rgb[3]) const override {
        const FrameLighting lighting = FrameLightingOf(frame_.World);
        std::copy_n(lighting.Mirror, 3, rgb);
    }

private:
    std::span<RenderView> views_;
    const RaceViewFrame& frame_;
};

// The frame's drawing over the n views of list (see DrawRaceViews); the
// context's cars and race views (at least kRaceViewCount).
void DrawViewList(const RaceFrameContext& context, const RaceViewFrame& frame, RenderView* const* list,
                  int32_t n) {
    // Needs a non-null car array and at least one view in the list, since list[0] is read at once;
    // the callers check both.
    RaceViewState& state = CurrentRaceViews();
    CarArray& cars = *context.Cars;
    const std::span<RenderView> views = context.Views;
    const float dt = frame.FrameTime;

    // The cars' lamps (and the sirens' wear) once per frame.
    VehicleFlareFrame flares;
    flares.frameTime = dt;
    flares.clock = frame.RaceClock;
    flares.nightLights = frame.World.CarNightLights;
    // The lamps are gathered once, measured from the first view's camera, although DrawLightFlares
    // runs for each view later.
    std::copy_n(list[0]->position, 3, flares.camera);
    FlareListSink flareList(flares.camera);
    DrawVehicleLightFlares(cars, flares, frame.Flares != nullptr ? *frame.Flares : flareList);
    if (frame.World.Traffic != nullptr)
        AddTrafficFlares(*frame.World.Traffic, TrafficDrawFrameOf(*list[0], frame.World),
                         frame.Flares != nullptr ? *frame.Flares : flareList);

    for (int k = 0; k < 4; ++k) {
        float& phase = state.ScrollPhases[k];
        // Only the fraction is kept: 0.98 plus 0.5 s at rate 0.1 is 1.03, which becomes 0.03. The
        // cast cuts towards zero, so a negative step can leave -0.02, which the last test lifts to
        // 0.98.
        phase += dt * kScrollRates[k];
        phase -= static_cast<float>(static_cast<int32_t>(phase));
        if (phase < 0.0f) phase += 1.0f;
    }

    // The trigger boxes' markers come up and go once a frame.
    TriggerMarkerSlot triggerSlots[kTriggerMarkerSlots];
    // The reported count is clamped to the array's size because the span below is built from it.
    // Without triggers the span is empty, and the fades are stepped all the same.
    const int32_t triggerCount =
        frame.Triggers != nullptr
            ? std::clamp(frame.Triggers->TriggerMarkers(triggerSlots, kTriggerMarkerSlots), 0,
                         kTriggerMarkerSlots)
            : 0;
    const std::span<const TriggerMarkerSlot> triggerMarkers(triggerSlots, static_cast<size_t>(triggerCount));
    StepTriggerMarkerFades(triggerMarkers, dt);

    RenderDevice* device = CurrentRenderDevice;
    const bool shadows = RaceShadowsAllowed(n);
    // One cull serves all views of the frame, with a range that shrinks as their number grows.
    CullPlanting(list, n, PlantingRange(n));
    state.RoadLights.lastColouredCar = -1;
    // The frame starts with the race's own player car; RaceVehicleView falls back on this value
    // for a view whose followed car has no player.
    state.FramePlayerCar = cars.PlayerCar;
    // Cleared for every slot, so a view that is not drawn this frame does not keep last frame's
    // answer.
    std::fill_n(state.MirrorRendered, kRaceViewCount, false);
    std::fill_n(state.CockpitShown, kRaceViewCount, false);
    if (device == nullptr || !frame.Drawn) {
        // Without a device (or a drawing) the views are still prepared: the
        // race rules read which cars were in view.
        for (int32_t v = 0; v < n; ++v) {
            PrepareVehicles(*list[v], frame.World, RaceVehicleView(*list[v]));
            UpdateDrivingLineColours(*list[v], state.RoadLights, cars);
        }
        return;
    }
    const RaceLoadState& load = CurrentRaceLoad();
    const FlameModels flameModels{load.Models[kModelFlame], load.Models[kModelFire]};
    FrameHudScene hudScene(views, frame);
    // A copy, as the frame is const and the scene pointer has to be filled in. It points to a
    // local object and ends with this call.
    RaceHudFrame hudFrame = frame.HudFrame;
    hudFrame.Scene = &hudScene;
    BeginFrame();
    DrawRotorDisc(views[0], dt);
    if (n == 1 && frame.EnvironmentCube) {
        RenderEnvironmentCube(frame.World);
    }
    SetShadowsFlag(false);

    for (int32_t v = 0; v < n; ++v) {
        RenderView& view = *list[v];
        // ViewCar names the car of the view being drawn; both loops set it and the end of the
        // function hands it back to the first race view.
        cars.ViewCar = view.followedCar;
        BindViewViewport(*device, view);
        SetHeadlightConeConstants(view, cars);
        SetShadowsFlag(false);
        // -1 for a view that is not one of the race views, such as the warm-up's: it gets no
        // mirror, no cockpit flag and no HUD.
        const int32_t slot = RaceViewSlot(view);
        // The flag stays off while the shadow maps themselves are drawn and goes on afterwards for
        // the mirror and the scene.
        if (shadows) {
            RenderShadowMaps(view, frame.World, RaceVehicleView(view));
            SetShadowsFlag(true);
        }
        if (slot >= 0) state.MirrorRendered[slot] = RenderMirrorView(view, frame);
        BindSceneTarget(view);
        // Bound a second time because the shadow and mirror steps and the change of target lie in
        // between, and the scene must land in this view's rectangle.
        BindViewViewport(*device, view);
        UpdateViewVelocity(view, dt, frame.SimulationRan);
        // The mirror may have made its car the frame's player car.
        const VehicleViewRace race = RaceVehicleView(view);
        PrepareVehicles(view, frame.World, race);
        UpdateDrivingLineColours(view, state.RoadLights, cars);
        // Filled in by RenderWorld and then used by the exhaust flames and the clouds, so these
        // have to come after it.
        float visibleRange = 0.0f;
        RenderWorld(view, frame.World, v == 0, &visibleRange);
        const bool cockpitShown = DrawCockpit(view, frame, race);
        if (slot >= 0) state.CockpitShown[slot] = cockpitShown;
        DrawPhysicsDebugBoxes(std::span<const RigidBody* const>(RacePhysics.debugBoxBodies));
        DrawCarExhaustFlames(cars, view, frame.World, flameModels, visibleRange);
        DrawClouds(view, visibleRange);
        DrawLightFlares(view, cars);
        DrawParticles(view);
        if (DirectionArrowWanted(view, cars)) {
            DrawDirectionArrow(cars, view, view.followedCar, CurrentRaceState().RaceMode,
                               load.Models[kModelGlowArrow], 1.0f);
        }
        const CarMarkerFrame markers = CarMarkerFrameOf(view, frame.RaceClock, load);
        if (CarMarkerIconMode(markers.raceMode) && CurrentRaceState().IntroWait == 0)
            DrawCarMarkerIcons(cars, view, frame.World, markers);
        DrawObjectiveTargetMarkers(view, frame.World, markers.iconModels, frame.RaceClock);
        DrawTriggerMarkers(view, frame.World, markers.iconModels, triggerMarkers, frame.RaceClock);
        DrawCarMarkers(cars, view, frame.World, markers);
        if (frame.Hud != nullptr && slot >= 0) frame.Hud->PreRenderView(slot, hudFrame);
        device->ResolveRenderTarget();
    }
    SetShadowsFlag(false);

    // From here on the drawing goes to the back buffer. The second loop starts only when every
    // view's scene is finished.
    device->SetRenderTarget(0, device->back_buffer());
    device->SetDepthSurface(device->default_depth_surface());
    const bool hint = CancelHintWanted(frame.Script);
    PostEffectInputs post = ScenarioPostEffectInputs();
    post.FrameTime = context.FrameTime;
    for (int32_t v = 0; v < n; ++v) {
        RenderView& view = *list[v];
        cars.ViewCar = view.followedCar;
        BindViewViewport(*device, view);
        // The index follows the race view slots: 0 for a single view, 1 to 4 in split screen.
        PostEffectsOf(view, n == 1 ? 0 : v + 1, post);
        const int32_t slot = RaceViewSlot(view);
        if (!view.mirrored && hint) {
            // The hint makes way for the screen's action indicator.
            HintIndicator indicator;
            // The place is asked for only with a HUD and a race view slot; otherwise the hint
            // stays at its own anchor.
            const bool shown = frame.Hud != nullptr && slot >= 0 &&
                               frame.Hud->ActionIndicatorPlace(slot, indicator.x, indicator.fade);
            DrawCancelHint(*device, view, shown ? &indicator : nullptr);
        }
        if (frame.Hud != nullptr && slot >= 0) frame.Hud->UpdateAndDrawView(slot, hudFrame);
    }
    // Three players use slots 1 to 3, so slot 4 is the quarter left over.
    if (n == 3) DrawEmptyQuarter(*device, views[4], StdTextures.SplitScreenTexture);
    // In split screen the whole screen's view carries the start countdown
    // over the players' views.
    if (frame.Hud != nullptr && n > 1) frame.Hud->UpdateAndDrawView(0, hudFrame);
    cars.ViewCar = views[0].followedCar;
}

// The scratch view's share of the screen's edge: the warm-up draws the
// whole view into a corner of the screen a sixth as wide.
constexpr int32_t kWarmUpShare = 6;

}  // namespace

// Draws nothing without cars or with fewer than kRaceViewCount views.
void DrawRaceViews(const RaceFrameContext& context, const RaceViewFrame& frame) {
    if (context.Cars == nullptr) return;
    RenderView* list[4] = {};
    const int32_t n = RaceViewList(context.Views, frame.World.ViewCount, list);
    if (n == 0) return;
    DrawViewList(context, frame, list, n);
}

// Runs the normal frame drawing once with no time passing, so clocks and phases stay where they
// are. The frame is taken by value, which keeps the changes below away from the caller.
void WarmUpRaceViews(const RaceFrameContext& context, RaceViewFrame frame, int32_t width, int32_t height) {
    RenderDevice* device = CurrentRenderDevice;
    if (device == nullptr || context.Cars == nullptr ||
        context.Views.size() < static_cast<size_t>(kRaceViewCount))
        return;
    // A view of its own behind the player's car, looking along it: the
    // road, the ground, the grass, the sky and the cars ahead (without a
    // car, from where the race's camera stands).
    RenderView view = context.Views[0];
    float eye[3];
    float target[3];
    const CarArray& cars = *context.Cars;
    if (cars.NumCars > 0) {
        // The test for at least one car also keeps the clamp valid, as its upper bound is then
        // never below 0.
        view.followedCar = std::clamp(cars.PlayerCar, 0, std::min(cars.NumCars, kMaxCars) - 1);
        const Car& car = cars[view.followedCar];
        for (int k = 0; k < 3; ++k) {
            // The third column of the rotation is the car's forward direction. A car at the origin
            // facing +z puts the eye at (0, 2.5, -7) and the target at (0, 0, 10), a slight look
            // down on the road.
            const float forward = car.Rot[3 * k + 2];
            eye[k] = car.Pos[k] - 7.0f * forward;
            target[k] = car.Pos[k] + 10.0f * forward;
        }
        eye[1] += 2.5f;
    } else {
        for (int k = 0; k < 3; ++k) {
            eye[k] = view.position[k];
            target[k] = view.position[k] + view.orientation[3 * k + 2];
        }
    }
    // The view is set up for the full size first and only its device viewport is shrunk after
    // that: 1920 x 1080 is drawn into 320 x 180 with the full picture's framing.
    PlaceLookAtView(view, eye, target, std::max(width, 1), std::max(height, 1));
    view.deviceViewport.width = std::max(width / kWarmUpShare, 1);
    view.deviceViewport.height = std::max(height / kWarmUpShare, 1);
    view.BlurMode = 1;  // the motion blur too, when it is switched on
    // Together with SimulationRan false this makes the motion blur start from rest instead of
    // measuring a move from the copied view's old position.
    view.cut = true;
    frame.FrameTime = 0.0f;
    frame.SimulationRan = false;
    frame.World.FrameTime = 0.0f;
    frame.World.ViewCount = 1;
    // Without a HUD the HUD calls are skipped; without a flare sink DrawViewList uses its own.
    frame.Hud = nullptr;
    frame.Flares = nullptr;
    const Viewport kept = device->GetViewport();
    RenderView* list[1] = {&view};
    DrawViewList(context, frame, list, 1);
    // With the followed car's headlights off, the same again with them on:
    // the programs that light the headlight beam are ready too for the
    // first flash or switch of the lights in the race.
    if (cars.NumCars > 0) {
        Car& car = (*context.Cars)[view.followedCar];
        if (car.LightMode == 0) {
            // This changes the real car record, as that is what the drawing reads, so it must be
            // set back straight after the call.
            car.LightMode = 1;
            DrawViewList(context, frame, list, 1);
            car.LightMode = 0;
        }
    }
    // The race starts its exposures afresh, and the warm-up's pixels go.
    ExposureRestart = true;
    // The viewport goes back before the clear, so that the clear is not limited to the small
    // corner.
    device->SetViewport(kept);
    device->ClearViewport(1u, 0xFF000000u, 1.0f);
}

// Hands over pointers to the live records, not copies: what the simulation changes later is seen
// through the same world inputs.
void AddRaceRecords(WorldPassInputs& world) {
    // The car array never moves: one list of its parts serves every frame.
    static const WorldPassCars kRaceCars(Cars());
    world.Cars = &kRaceCars;
    world.Race = &CurrentRaceState();
    world.Replay = &CurrentReplayState();
    world.RaceTime = &CurrentRaceTime();
    world.Trains = &RaceTraffic().Trains;
    world.Helis = &RaceTraffic().Helis;
    world.Traffic = &RaceTraffic();
}

// The fly-by's flag is enough on its own; the script is asked only when there is one.
bool CancelHintWanted(const MissionScript* script) {
    if (CurrentRaceState().FlyBySkipHint != 0) return true;
    return script != nullptr && script->OnCancelPending();
}

void CancelHintQuad(const RenderView& view, const HintIndicator* indicator, TexturedQuadVertex out[4]) {
    float x = view.hintAnchor[0];
    const float y = view.hintAnchor[1];
    // The fade moves the hint from its anchor to 8 units right of the indicator's x: with anchor
    // 40, indicator 100 and fade 0.5 it is 0.5 * 40 + 0.5 * 108 = 74.
    if (indicator != nullptr) x = (1.0f - indicator->fade) * x + indicator->fade * (indicator->x + 8.0f);
    const HudScreen& hud = view.hud;
    // Layout units to clip space over the viewport.
    const auto clipX = [&](float units) {
        // An empty viewport gives 0 instead of a division by zero. At scale 2 and width 1280, 74
        // units become 148 pixels and so about -0.77 in clip space.
        return view.viewportWidth > 0.0f ? units * hud.unitScaleX / view.viewportWidth * 2.0f - 1.0f : 0.0f;
    };
    const auto clipY = [&](float units) {
        return view.viewportHeight > 0.0f ? 1.0f - units * hud.unitScaleY / view.viewportHeight * 2.0f : 0.0f;
    };
    const float left = clipX(x), right = clipX(x + kCancelHintSize);
    // The anchor is the quad's bottom left corner. Layout y grows downwards, so the top edge is y
    // minus the size, and clipY turns the direction round.
    const float top = clipY(y - kCancelHintSize), bottom = clipY(y);
    // The texture coordinates run to 0.5 across, so only the left half of the texture is shown.
    out[0] = {left, top, 0.0f, 0.0f, 0.0f};
    out[1] = {right, top, 0.0f, 0.5f, 0.0f};
    out[2] = {right, bottom, 0.0f, 0.5f, 1.0f};
    out[3] = {left, bottom, 0.0f, 0.0f, 1.0f};
}

void DrawCancelHint(RenderDevice& device, const RenderView& view, const HintIndicator* indicator) {
    Texture* texture = StdTextures.EscapeTexture;
    if (texture == nullptr || !ScreenQuadReady()) return;
    TexturedQuadVertex quad[4];
    CancelHintQuad(view, indicator, quad);
    DrawTintedQuad(device, quad, texture, kCancelHintColour);
}

uint32_t ViewTimerMs(const RaceViewFrame& frame) {
    return FrameClockMs(frame.Timer != nullptr ? *frame.Timer : SystemClock());
}

// Compares addresses, not contents: a copy of a race view is no race view and gets -1.
int32_t RaceViewSlot(const RenderView& view) {
    for (int32_t slot = 0; slot < kRaceViewCount; ++slot)
        if (&view == &RaceViews[slot]) return slot;
    return -1;
}

VehicleViewRace RaceVehicleView(const RenderView& view) {
    VehicleViewRace race;
    const CarArray& cars = Cars();
    for (int32_t i = 0; i < kVehicleViewCars && i < kMaxCars; ++i) {
        const int32_t slot = cars[i].Slot;
        // Goes from car to slot to player: if car 3 has slot 1 and Controller[1] is 0,
        // SlotPlayer[3] becomes 0. The array is therefore indexed by car, and a slot or controller
        // out of range gives -1.
        const int32_t player = slot >= 0 && slot < kRaceCarCount ? RaceInfo.Controller[slot] : -1;
        race.SlotPlayer[i] = player >= 0 && player < kVehicleViewPlayers ? player : -1;
    }
    std::copy_n(CameraSetting, kVehicleViewPlayers, race.PlayerCameraMode);
    const RaceState& state = CurrentRaceState();
    race.MenuIdle = state.DemoMode != 0;
    race.FreeCamera = state.FreeCameraMode != 0;
    race.RaceOver = state.RacePhase == kPhaseEnding;
    race.FlyBy = state.IntroWait != 0;
    race.StuntCamera = CurrentStuntCamera().Running;
    race.ReplayPlaying = CurrentReplayState().ReplayPlaying != 0;
    const int32_t followed = view.followedCar;
    const bool followedInRace = followed >= 0 && followed < std::min(cars.NumCars, kMaxCars);
    // The followed car counts as the player's if it is in the race and a player drives it.
    // Otherwise the frame's player car is used, which DrawViewList sets at its start, so outside
    // the drawing this is the value of the last frame.
    race.PlayerCar =
        followedInRace && SlotPlayerOf(race, followed) >= 0 ? followed : CurrentRaceViews().FramePlayerCar;
    const int32_t slot = RaceViewSlot(view);
    race.CockpitCamera = slot >= 0 && CurrentRaceViews().Cockpit[slot] && followed == race.PlayerCar;
    return race;
}

// Returns whether the cockpit counts as shown, not whether it was drawn: looking back skips the
// drawing but still gives true.
bool DrawCockpit(const RenderView& view, const RaceViewFrame& frame, const VehicleViewRace& race) {
    const CarArray& cars = Cars();
    const int32_t index = race.PlayerCar;
    if (index < 0 || index >= std::min(cars.NumCars, kMaxCars)) return false;
    const Car& car = cars[index];
    const uint32_t start = ViewTimerMs(frame);
    if (!CockpitViewShown(VehicleViewKindOf(view), race, VehicleDrawFactsOf(car)) || car.CockpitModel < 0)
        return false;
    if (car.LookBack == 0) DrawCarCockpit(car, view, frame.World);
    // Adds up across views and frames. The unsigned subtraction stays right when the millisecond
    // counter wraps.
    CurrentRaceViews().CockpitMilliseconds += ViewTimerMs(frame) - start;
    return true;
}

// Cuts the picture evenly on two sides so it fills the screen's shape undistorted. A 2000 x 1000
// picture on aspect 1.5 keeps 1.5 / 2 = 0.75 of its width, u from 0.125 to 0.875; a picture too
// tall is cut in v the same way. A size or aspect that is not positive, NaN included, gives the
// default crop.
PictureCrop SplitPictureCrop(int32_t width, int32_t height, float screenAspect) {
    PictureCrop crop;
    if (width <= 0 || height <= 0 || !(screenAspect > 0.0f)) return crop;
    const float r = static_cast<float>(width) / static_cast<float>(height);
    const float s = screenAspect;
    if (r > s) {
        crop.u0 = 0.5f - 0.5f * s / r;
        crop.u1 = 1.0f - crop.u0;
    } else if (s > r) {
        crop.v0 = 0.5f - 0.5f * r / s;
        crop.v1 = 1.0f - crop.v0;
    }
    return crop;
}

void DrawEmptyQuarter(RenderDevice& device, const RenderView& quarter, Texture* picture) {
    BindViewViewport(device, quarter);
    if (picture == nullptr || !ScreenQuadReady()) {
        // Without a picture the quarter is filled with dark grey, so nothing from an earlier frame
        // stays visible there.
        device.ClearViewport(kClearTarget, 0xFF303030u, 1.0f);
        return;
    }
    const PictureCrop c = SplitPictureCrop(static_cast<int32_t>(picture->width()),
                                           static_cast<int32_t>(picture->height()), GetScreenAspect());
    // Top left, top right, bottom right, bottom left over the whole quarter:
    // a fan of two.
    const TexturedQuadVertex quad[4] = {{-1.0f, 1.0f, 0.0f, c.u0, c.v0},
                                        {1.0f, 1.0f, 0.0f, c.u1, c.v0},
                                        {1.0f, -1.0f, 0.0f, c.u1, c.v1},
                                        {-1.0f, -1.0f, 0.0f, c.u0, c.v1}};
    DrawTexturedQuad(device, quad, picture);
}

// A single view in the order of DrawViewList: scene target, world, back buffer, post effects. No
// visible range is asked for, as no later step needs it.
void DrawMapView(RenderView& map, const WorldPassInputs& world) {
    RenderDevice* device = CurrentRenderDevice;
    if (device == nullptr) return;
    BeginFrame();
    SetShadowsFlag(false);
    BindSceneTarget(map);
    BindViewViewport(*device, map);
    RenderWorld(map, world, true, nullptr);
    device->ResolveRenderTarget();
    device->SetRenderTarget(0, device->back_buffer());
    device->SetDepthSurface(device->default_depth_surface());
    BindViewViewport(*device, map);
    PostEffectInputs post = ScenarioPostEffectInputs();
    post.FrameTime = CurrentFrameTime().FrameTime;
    PostEffectsOf(map, 0, post);
}

SceneMarkerInputs RaceSceneMarkers(const LocationZoneSet* locations) {
    const RaceLoadState& load = CurrentRaceLoad();
    SceneMarkerInputs m;
    m.Checkpoint = load.IntermediateMarker;
    m.WaypointSecond = load.Models[kModelWaypointSecond];
    m.WaypointArrow = load.Models[kModelWaypointVariant];
    m.NaviPoint = load.Models[kModelNaviPoint];
    m.Location = load.Models[kModelLocation];
    m.Repair = load.Models[kModelRepair];
    m.ChangePoint = load.Models[kModelChangePoint];
    m.Collectable = load.Models[kModelCollectable];
    m.HoverArrow = load.Models[kModelArrow2];
    // The location set is kept as a pointer and must outlive the returned inputs, while the
    // navigation marker's position and alpha are copied as they are now.
    m.Locations = locations;
    const MapCameraState& map = CurrentMapCamera();
    std::copy_n(map.NaviMarker, 3, m.NaviPosition);
    m.NaviAlpha = map.NaviMarkerAlpha;
    return m;
}

// Frame 7 gives \Cut00_0007. The number is padded to four digits and simply grows longer beyond
// 9999, which the buffer still holds. The leading backslash joins the name to the folder, and the
// log line skips it.
std::string CaptureFrameName(int32_t frameNumber) {
    char name[32];
    std::snprintf(name, sizeof name, "\\Cut%02d_%04d", 0, frameNumber);
    return name;
}

void CaptureRaceFrame() {
    RaceViewState& state = CurrentRaceViews();
    const std::string name = CaptureFrameName(state.CaptureFrame);
    // A capture saves every frame: only its first failure is logged.
    if (!SaveScreenImage(MakeScreenShotsFolder() + name) && !state.CaptureFailed) {
        LogLine("Frame capture: %s was not written\n", name.c_str() + 1);
        state.CaptureFailed = true;
    }
    // Counts on after a failure too, so the file numbers keep matching the captured frames.
    ++state.CaptureFrame;
}

// Returns the controller's number, not its slot, or -1. The ports are checked once the delay has
// dropped below zero: from 0.03 with steps of 0.02 it goes to 0.01 and then -0.01, and the third
// call checks. It then stays negative, so each later call checks until the caller sets a new
// delay.
int32_t FindLostController(const int32_t* controllers, int32_t slotCount, const ControllerPresence& presence,
                           float& portCheckDelay, float frameTime) {
    int32_t lost = -1;
    if (portCheckDelay < 0.0f) {
        for (int32_t i = 0; i < slotCount; ++i) {
            // Slots with a negative controller are passed over; if several controllers are gone,
            // the one in the last slot is returned.
            if (controllers[i] >= 0 && !presence.Connected(controllers[i])) lost = controllers[i];
        }
    }
    if (portCheckDelay >= 0.0f) portCheckDelay -= frameTime;
    return lost;
}

}  // namespace bm
