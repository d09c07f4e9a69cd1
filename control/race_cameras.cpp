/*
 * Connects the race to the camera code: it gathers race state, options and input into the
 * structures the cameras take, and writes their results back to the views. One stunt-camera
 * sequence and one fly-by path live here as function-local statics, shared by race start, skip key
 * and frame update. The views are set up first, the fly-by may then start the sequence, and each
 * frame UpdateRaceCameras counts that sequence down before placing the cameras.
 */
#include "control/race_cameras.h"

#include <algorithm>
#include <array>

#include "camera/race_view_setup.h"
#include "camera/view_math.h"
#include "control/race_frame.h"
#include "control/race_session.h"
#include "control/race_views.h"
#include "physics/level_tables.h"
#include "platform/config.h"
#include "platform/input/input.h"
#include "race/frame_time.h"
#include "race/race_info.h"
#include "race/race_state.h"
#include "race/replay_state.h"
#include "racecamera/fly_by.h"
#include "racecamera/race_camera.h"
#include "render/screen_view.h"
#include "roads/road_state.h"
#include "vehicles/car.h"
#include "vehicles/trailers.h"

namespace bm {

void SetUpRaceViewsFor(const RaceInfoBlock& race) {
    RaceViewSetup setup;
    setup.SplitScreen = race.SplitScreen != 0;
    setup.CarCount = race.CarCount;
    // The index is forced into the race car range, so a negative PlayerCar becomes car 0.
    setup.PlayerCar = std::clamp(race.PlayerCar, 0, kRaceCarCount - 1);
    for (int32_t i = 0; i < 4; ++i)
        setup.InputPort[i] = race.Controller[i];
    setup.SideBySide = Switches.SplitSideBySide;
    setup.StartProj = Config.StartProj;
    setup.SafeRect = SafeScreenRect;
    SetUpRaceViews(setup);
}

StuntCameraSequence& CurrentStuntCamera() {
    static StuntCameraSequence sequence;
    return sequence;
}

StuntCameraLinks RaceStuntCameraLinks(StuntCameraScript* script) {
    StuntCameraLinks links;
    links.Sequence = &CurrentStuntCamera();
    links.Script = script;
    // View 0 is only the default here; UpdateRaceCameras replaces it with the view being updated.
    links.View = &RaceViews[0];
    links.Cars = Cars();
    return links;
}

namespace {

// The start fly-by's path: built at the race start, given up when its
// flight starts or a blackout ends.
FlyByPath& RaceFlyByPath() {
    // The path is static, so it outlives the StartRaceFlyBy call that builds it and can be freed
    // later through FreeRaceFlyByPath.
    static FlyByPath path;
    return path;
}

}  // namespace

void FreeRaceFlyByPath() {
    FreeFlyByPath(RaceFlyByPath());
}

void StartRaceFlyBy(const RaceSession& session, const RaceInfoBlock& race) {
    FlyByPath& path = RaceFlyByPath();
    const RaceState& state = CurrentRaceState();
    CarArray& cars = Cars();
    // The clamp keeps the index valid for the road state's per-car array, which is read below.
    const int32_t player = std::clamp(cars.PlayerCar, 0, kMaxCars - 1);
    FlyByInputs in;
    in.Track = &Roads().track;
    in.PlayerSegment = Roads().cars[static_cast<size_t>(player)].trackPosition.segment;
    in.RaceMode = state.RaceMode;
    in.SplitScreen = race.SplitScreen != 0;
    in.FlyingStart = race.FlyingStart != 0;
    in.FlyingStartSpeed = state.FlyingStartSpeed;
    // A race without a fly-by (modes 3, 4 and 6, split screen, no track)
    // builds no path; the start then ends any running flight and starts
    // none, and the countdown runs at once.
    static_cast<void>(BuildFlyByPath(in, path));
    // This runs even when no path was built, because the call also ends a flight still running
    // from before.
    static_cast<void>(StartFlyByCamera(path, CurrentReplayState().RaceClock, CurrentRaceState(),
                                       RaceStuntCameraLinks(session.StuntCamera)));
}

bool SkipRaceStuntCamera(const RaceSession& session) {
    RaceState& state = CurrentRaceState();
    // Both conditions must hold: a running sequence and RaceKeyState 1. Otherwise nothing is
    // changed, so a later mission flight cannot be skipped in another key state.
    if (!CurrentStuntCamera().Running || state.RaceKeyState != 1) return false;
    SkipStuntCamera(state, RaceStuntCameraLinks(session.StuntCamera));
    return true;
}

namespace {

RaceCameraSettings ProjectionSettings() {
    RaceCameraSettings p;
    p.StartProj = Config.StartProj;
    p.StartSpeed = Config.StartSpeed;
    p.EndProj = Config.EndProj;
    p.EndSpeed = Config.EndSpeed;
    p.StartProjH = Config.StartProjH;
    p.StartSpeedH = Config.StartSpeedH;
    p.EndProjH = Config.EndProjH;
    p.EndSpeedH = Config.EndSpeedH;
    p.CamDown = Config.CamDown;
    p.NoVarProj = Config.NoVarProj;
    return p;
}

// A single view covers the whole screen.
void FillScreen(RenderView& view, int32_t width, int32_t height) {
    // The same rectangle is stored twice, as floats for the view and as integers for the device,
    // with depth from 0 to 1; both must agree.
    const auto w = static_cast<float>(width);
    const auto h = static_cast<float>(height);
    view.viewportX = 0.0f;
    view.viewportY = 0.0f;
    view.viewportWidth = w;
    view.viewportHeight = h;
    view.screenWidth = w;
    view.screenHeight = h;
    view.deviceViewport = {0, 0, width, height, 0.0f, 1.0f};
}

}  // namespace

namespace {

// The trailer a car tows while it is coupled, as the race camera reads it;
// null without one.
const CameraTrailer* CoupledTrailerOf(const Car& car, CameraTrailer& out) {
    // The result points into the caller's out, which must therefore outlive its use. A missing
    // trailer, a missing coupling or a disabled one gives null and leaves out untouched.
    const Trailer* trailer = TrailerAt(car.TrailerIndex);
    if (trailer == nullptr || trailer->Coupling == nullptr || trailer->Coupling->enabled == 0) return nullptr;
    // The body's rows are its axes in the world: the third its forward axis.
    for (int k = 0; k < 3; ++k)
        out.Forward[k] = trailer->Body.rotation.m[6 + k];
    out.RearEnd = trailer->Length;
    return &out;
}

}  // namespace

void UpdateRaceCameras(const RaceSession& session, int32_t viewCount, int32_t width, int32_t height,
                       float frameTime, bool halted) {
    CarArray& cars = Cars();
    const int32_t carCount = std::clamp(cars.NumCars, 0, kMaxCars);
    // Poses are copied once, before any view is handled, so all views of the frame work from the
    // same car positions.
    std::array<StuntCarPose, kMaxCars> poses{};
    for (int32_t i = 0; i < carCount; ++i) {
        std::copy_n(cars[i].Pos, 3, poses[static_cast<size_t>(i)].position);
        std::copy_n(cars[i].Rot, 9, poses[static_cast<size_t>(i)].rotation);
    }
    // Runs once per frame, outside the view loop; inside it, split screen would count the stop
    // time down once per view.
    CountDownStuntCameraStop(frameTime, halted, RaceStuntCameraLinks(session.StuntCamera));

    RenderView* views[4] = {};
    const int32_t n = RaceViewList(viewCount, views);
    for (int32_t v = 0; v < n; ++v) {
        RenderView& view = *views[v];
        const int32_t index = std::clamp(view.followedCar, 0, kMaxCars - 1);
        // ViewCar changes with each view and keeps the last view's car after the loop.
        cars.ViewCar = index;
        Car& car = cars[index];
        const int32_t controller = index < kRaceCarCount ? RaceInfo.Controller[index] : -1;
        // Port -1 means no usable controller. The view then takes the near chase setting, gets no
        // look input and keeps its last mode in the car instead of the port's slot.
        const int32_t port = controller >= 0 && controller <= kControllerSlots ? controller : -1;
        RaceCameraFrame frame;
        frame.FrameTime = frameTime;
        frame.Halted = halted;
        frame.Port = port;
        frame.Setting = port >= 0 ? CameraSetting[port] : kCameraNearChase;
        frame.LastMode = port >= 0 ? &LastCameraMode[port] : &car.LastMode;
        if (port >= 0) {
            frame.LookX = PlayerInputs[port].lookX;
            frame.LookY = PlayerInputs[port].lookY;
        }
        frame.InvertLook = Switches.InvertLook;
        frame.ReverseCamera = Switches.ReverseCamera;
        frame.TwoViewsStacked = n == 2 && !Switches.SplitSideBySide;
        frame.Level = &RaceLevel;
        frame.Projection = ProjectionSettings();
        frame.GameClock = &CurrentReplayState().RaceClock;
        frame.Stunt = RaceStuntCameraLinks(session.StuntCamera);
        // Must follow the assignment above, which sets the link to view 0.
        frame.Stunt.View = &view;
        frame.CarPoses = std::span<const StuntCarPose>(poses.data(), static_cast<size_t>(carCount));
        // Declared per view and alive until UpdateRaceCamera returns, since frame.Trailer may
        // point to it.
        CameraTrailer towed;
        frame.Trailer = CoupledTrailerOf(car, towed);
        RaceCameraResult result;
        UpdateRaceCamera(view, car, frame, result);
        // The cockpit flag is filed by the view's place in RaceViews, not by its place in the
        // list, v.
        const auto slot = views[v] - RaceViews;
        if (slot >= 0 && slot < kRaceViewCount) CurrentRaceViews().Cockpit[slot] = result.CockpitShown;
        // MeasureFrameTime uses this factor once and resets it to 1, so a slowdown lasts only
        // while a camera sets it each frame. With several views, the last one to set it wins.
        if (result.SetTimeScale) CurrentFrameTime().TimeScale = result.TimeScale;
        if (n == 1) FillScreen(view, width, height);
        // Projection and frustum come after the camera update, so they match the view as placed in
        // this frame.
        UpdateProjection(view, ProjectionMatrix, false);
        UpdateFrustumPlanes(view);
        std::copy_n(view.position, 3, view.frustumOrigin);
    }
    // Done after the loop so that view 0 gets view 1's position from this frame, not the previous
    // one. Only position and orientation are copied.
    if (n > 1) {
        std::copy_n(RaceViews[1].position, 3, RaceViews[0].position);
        std::copy_n(RaceViews[1].orientation, 9, RaceViews[0].orientation);
    }
}

}  // namespace bm
