#include "control/race_frame.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "audio/sound_system.h"
#include "camera/render_view.h"
#include "control/in_race_menu.h"
#include "control/leave_race.h"
#include "control/menu_over_race.h"
#include "control/race_cameras.h"
#include "control/race_frame_context.h"
#include "control/race_keys.h"
#include "control/race_load.h"
#include "control/race_session.h"
#include "control/race_sounds.h"
#include "control/race_traffic.h"
#include "control/race_views.h"
#include "control/simulation_step.h"
#include "effects/light_flares.h"
#include "gfx/render_device.h"
#include "passes/world_pass_state.h"
#include "physics/entity_grid.h"
#include "physics/level_tables.h"
#include "physics/loose_props.h"
#include "platform/clock.h"
#include "platform/input/input.h"
#include "platform/log.h"
#include "platform/text/text_database.h"
#include "platform/window/window_state.h"
#include "race/frame_time.h"
#include "race/race_info.h"
#include "race/race_interfaces.h"
#include "race/race_loader.h"
#include "race/race_menu_state.h"
#include "race/race_state.h"
#include "race/race_time.h"
#include "race/race_tunables.h"
#include "race/replay_state.h"
#include "racecamera/stunt_sequence.h"
#include "render/post_effects.h"
#include "render/std_textures.h"
#include "replay/replay.h"
#include "replay/replay_playback.h"
#include "roads/road_state.h"
#include "traffic/traffic_record.h"
#include "vehicles/car_limits.h"
#include "vehicles/trailers.h"

namespace bm {
namespace {

constexpr float kMaxFrameTime = 0.2f;
constexpr float kStartFrameTime = 0.03f;
constexpr uint32_t kStartInterval = 30;
constexpr int32_t kStartFrames = 2;
constexpr float kCaptureFrameTime = 0.04f;
constexpr float kPortCheckDelay = 0.5f;
// The race frames after a load whose durations are logged.
constexpr uint8_t kLoggedFramesAfterLoad = 8;
constexpr uint32_t kRestartInterval = 20;

struct FrameRecords {
    RaceFrameState state;
};
FrameRecords& TheFrame() {
    static FrameRecords records;
    return records;
}

uint32_t NowMs(const RaceSession& session) {
    bm::Clock* clock = session.FrameClock;
    return FrameClockMs(clock != nullptr ? *clock : SystemClock());
}

void SetRaceEventText(const RaceSession& session, const char* text) {
    TextDatabase* database = session.Database;
    if (database == nullptr) return;
    DbCell& cell = database->GetCell(kRaceEventTable, kRaceEventTextRow, kRaceEventColumn);
    if (!cell.IsEmptyCell()) cell.SetText(text);
}

bool PlaybackMode() {
    return CurrentReplayState().ReplayPlaying != 0;
}

}  // namespace

uint32_t FrameClockMs(bm::Clock& clock) {
    const double ms = std::floor(clock.Seconds() * 1000.0 + 0.5);
    return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(ms)));
}

RaceFrameState& CurrentRaceFrame() {
    return TheFrame().state;
}

float MeasureFrameTime(RaceFrameState& frame, uint32_t nowMs) {
    FrameTimeState& time = CurrentFrameTime();
    // 6.
    frame.PreviousFrameTime = time.FrameTime;
    // 7.1. and 7.2.
    const uint32_t interval = nowMs - frame.LastFrameStamp;
    frame.LastFrameStamp = nowMs;
    float frameTime = static_cast<float>(frame.PreviousInterval + interval) * 0.0005f;
    frame.PreviousInterval = interval;
    // 7.3.
    frameTime = std::min(time.TimeScale * frameTime, kMaxFrameTime);
    // 7.4.
    if (frame.StartFrameCount < kStartFrames) {
        ++frame.StartFrameCount;
        frameTime = std::min(frameTime, kStartFrameTime);
        if (interval > kStartInterval) frame.PreviousInterval = kStartInterval;
    }
    // 7.5.
    if (frame.FrameCapture != 0) {
        frameTime = time.TimeScale * kCaptureFrameTime;
        frame.PreviousFrameTime = frameTime;
    }
    // 7.6.
    time.TimeScale = 1.0f;
    time.FrameTime = frameTime;
    return frameTime;
}

void RestartFrameClock(uint32_t nowMs) {
    RaceFrameState& frame = TheFrame().state;
    frame.LastFrameStamp = nowMs;
    frame.PreviousInterval = kRestartInterval;
}

namespace {

// The race cameras of the views over the back buffer; without a device over
// 640 x 480.
void PlaceRaceCameras(const RaceSession& session, int32_t viewCount, float frameTime, bool live) {
    int32_t width = 640;
    int32_t height = 480;
    if (CurrentRenderDevice != nullptr) {
        width = static_cast<int32_t>(CurrentRenderDevice->settings().width);
        height = static_cast<int32_t>(CurrentRenderDevice->settings().height);
    }
    UpdateRaceCameras(session, viewCount, width, height, live ? frameTime : 0.0f,
                      CurrentRaceState().LeaveRequest != 0);
}

// The host's lost-controller answer.
class HostPresence final : public ControllerPresence {
public:
    explicit HostPresence(RaceFrameHost* host) : host_(host) {}
    bool Connected(int32_t controller) const override {
        return host_ == nullptr || host_->ControllerConnected(controller);
    }

private:
    RaceFrameHost* host_;
};

// What the HUD pass reads of this frame.
RaceHudFrame RaceHudFrameNow(float dt) {
    RaceHudFrame hud;
    hud.FrameTime = dt;
    hud.LeavingRace = CurrentRaceState().LeaveRequest != 0;
    hud.FlyBy = CurrentRaceState().IntroWait != 0;
    hud.StuntCamera = CurrentStuntCamera().Running;
    hud.InRaceMenu = CurrentRaceMenuState().InRaceMenu != 0;
    hud.ReplayPlaying = PlaybackMode();
    hud.Paused = CurrentRaceMenuState().MenuOverRace != 0;
    return hud;
}

// The race views drawn as the race frame draws them (the simulation ran in
// this frame or not); the race clock is the context's.
RaceViewFrame FrameViewsOf(const RaceSession& session, const RaceFrameContext& context, float dt, bool live) {
    RaceFrameHost* host = session.Host;
    const int32_t viewCount = std::clamp(ViewCount, 1, 4);
    // The static shadow's fade over the trains and helicopters (also while
    // a replay plays).
    UpdateTrainShadowFade(RaceTraffic().Trains, dt);
    UpdateHeliShadowFade(RaceTraffic().Helis, dt);
    RaceViewFrame views;
    views.FrameTime = dt;
    views.SimulationRan = live;
    views.EnvironmentCube = CurrentRaceLoad().DynamicEnvironmentCube;
    views.World.EffectClock = CurrentRaceViews().AnimationClock;
    views.World.FrameTime = live ? dt : 0.0f;
    views.World.ViewCount = viewCount;
    views.World.DynamicEnvironmentCube = views.EnvironmentCube;
    views.World.CarNightLights = RaceInfo.NightLights != 0;
    views.World.InRaceMenu = CurrentRaceMenuState().InRaceMenu != 0;
    views.World.Gravity = Tunables().Gravity;
    views.World.Markers = RaceSceneMarkers(session.Locations);
    AddRaceRecords(views.World);
    if (host != nullptr) host->FillWorldInputs(views.World);
    views.RaceClock = context.Time != nullptr ? context.Time->RaceTime : 0.0f;
    views.Hud = session.Hud;
    views.HudFrame = RaceHudFrameNow(dt);
    views.Script = session.Script;
    views.Triggers = session.Triggers;
    return views;
}

void DrawFrameViews(const RaceSession& session, const RaceFrameContext& context, float dt, bool live) {
    RaceViewFrame views = FrameViewsOf(session, context, dt, live);
    views.Drawn = session.Host == nullptr || session.Host->DrawsViews();
    DrawRaceViews(context, views);
}

// The race drawn once off screen before its first frame (WarmUpRaceViews),
// on a device whose backend names a renderer: a driver builds its programs
// at their first draw, and the race's first frame would wait for them.
void WarmUpRaceFrame(const RaceSession& session) {
    RenderDevice* device = CurrentRenderDevice;
    if (device == nullptr || device->backend()->RendererName().empty()) return;
    const auto start = std::chrono::steady_clock::now();
    const RaceFrameContext context = RaceFrameContextOf(0.0f);
    WarmUpRaceViews(context, FrameViewsOf(session, context, 0.0f, false),
                    static_cast<int32_t>(device->settings().width),
                    static_cast<int32_t>(device->settings().height));
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    LogLine("Race warm-up before the first frame: %.1f ms\n", ms);
}

// The replay frame's side of the race frame: the same looks of the world,
// views and sound.
class ReplayViews final : public ReplayFrameHost {
public:
    ReplayViews(const RaceSession& session, const RaceFrameContext& context, RaceFrameState& frame)
        : session_(session), context_(context), frame_(frame) {}
    void UpdateWorld(float frameTime, float clockStep) override { UpdateReplayVisuals(frameTime, clockStep); }
    void DrawViews(float frameTime) override { DrawFrameViews(session_, context_, frameTime, false); }
    void UpdateSound() override { UpdateRaceSound(CurrentRaceSoundFrame()); }
    ReplayOverlayCanvas* OverlayCanvas() override { return session_.ReplayOverlay; }
    // The race frame's export, with its counter running on.
    bool Exporting() const override { return frame_.FrameCapture != 0; }
    void ExportFrame() override { CaptureRaceFrame(); }
    void StopExport() override { frame_.FrameCapture = 0; }

private:
    const RaceSession& session_;
    const RaceFrameContext& context_;
    RaceFrameState& frame_;
};

// The viewer leaves the replay when a player's controller lets go of the
// skip action (Escape) or the sixth binding's action.
bool ReplayLeaveRequested() {
    constexpr uint32_t kLeaveActions = 0x40010u;
    for (const PlayerInput& input : PlayerInputs) {
        if ((input.Released() & kLeaveActions) != 0) return true;
    }
    return false;
}

ReplayTargets RaceReplayTargets() {
    ReplayTargets targets;
    targets.Cars = RaceReplayCars();
    targets.Roads = &Roads();
    targets.Trailers = &Trailers();
    targets.LooseProps = &RaceLooseProps;
    targets.RestPoses = &RaceRestPoses();
    targets.View = &RaceViews[0];
    targets.Level = &RaceLevel;
    targets.Mouse = Mouse;
    targets.Keys.Event = KeyEvent != 0;
    targets.Keys.Typed = TypedChar;
    targets.Keys.Key = KeyPressed != 0 ? (LastKeyCode & 0xFF) : 0;
    targets.ButtonsLoaded = StdTextures.ReplayUiTexture != nullptr;
    targets.Gravity = Tunables().Gravity;
    targets.Stunt = &CurrentStuntCamera();
    targets.Trains = &RaceTraffic().Trains;
    targets.Helis = &RaceTraffic().Helis;
    targets.Traffic = &RaceTraffic();
    return targets;
}

}  // namespace

void RunRaceFrame(const RaceSession& session, const RaceFrameContext& context) {
    static const SimulationStepInputs kNoInputs;
    FrameRecords& r = TheFrame();
    RaceFrameHost* host = session.Host;
    const float dt = context.FrameTime;
    // 1. (Each step takes the view it works on.)
    // 2.
    CycleDemoViewCar(dt);
    // 3.
    if (CurrentRaceMenuState().MenuOverRace == 0) {
        HandleRaceKeys(session);
    } else {
        HandleMenuOverRace(session);
    }
    // 4. and 5. Restarts and leave requests raised inside the step run
    // after it, before the frame draws.
    const bool live = CurrentRaceMenuState().MenuOverRace == 0;
    if (live) {
        const SimulationStepInputs* inputs = host != nullptr ? host->StepInputs() : nullptr;
        RunSimulationStep(session, context, inputs != nullptr ? *inputs : kNoInputs);
        if (host != nullptr) host->StepDone();
        UpdateRaceVisuals(dt);
        static_cast<void>(RunPendingRaceRequests(session));  // nothing pending is the usual case
    }
    // 6. to 12.
    PlaceRaceCameras(session, std::clamp(ViewCount, 1, 4), dt, live);
    DrawFrameViews(session, context, dt, live);
    // 13. The race sound. (Each view's HUD and, with one view, the
    // full-view fades were drawn with the views; the race HUD has no debug
    // text overlay, so no section of the frame is timed for one.)
    UpdateRaceSound(CurrentRaceSoundFrame());
    // 15. With one view, the start countdown's beeps.
    if (live && std::clamp(ViewCount, 1, 4) == 1 && session.Hud != nullptr)
        session.Hud->UpdateCountdownBeeps(CurrentRaceState().IntroWait != 0);
    // 16. The replay records the frame just drawn and advances its clock.
    if (live) RecordFrame(CurrentReplay(), CurrentReplayState(), dt, RaceReplaySources());
    // 17.
    RaceFrameState& frame = r.state;
    if (frame.FrameCapture != 0) CaptureRaceFrame();
    // 18. and 19.
    if (live) {
        CurrentRaceViews().RaceRunTime += dt;
        const HostPresence presence(host);
        const int32_t lost =
            FindLostController(RaceInfo.Controller, std::clamp<int32_t>(RaceInfo.CarCount, 0, kRaceCarCount),
                               presence, frame.PortCheckDelay, dt);
        const RaceLeaveLinks leave = LeaveLinksOf(session);
        if (lost > 0 && RaceInfo.SplitScreen != 0) {
            LeaveLostPort(leave, lost);
        } else if (lost >= 0) {
            LeaveLostDefaultPort(leave);
        }
    } else if (frame.PortCheckDelay >= 0.0f) {
        frame.PortCheckDelay -= dt;
    }
}

void RunRaceModeFrame(const RaceSession& session) {
    FrameRecords& r = TheFrame();
    RaceFrameState& frame = r.state;
    const RaceLeaveLinks leave = LeaveLinksOf(session);
    // 1. While a full load runs (the loading page, no race drawn), the
    // post-processing is drawn once so that the race's first frame does not
    // wait for the driver to build its programs: on the race's own targets,
    // once the loader has made them.
    if (LoaderBusy.load(std::memory_order_acquire) != 0) {
        if (frame.PostWarmedUp == 0 && RaceReady.load(std::memory_order_acquire) == 0 && LoaderHandleOpen() &&
            LoaderPostChainBuilt()) {
            WarmUpPostEffects();
            frame.PostWarmedUp = 1;
        }
        return;
    }
    // 2.
    if (LoadFailed.load(std::memory_order_acquire) != 0) {
        if (!LoaderHandleOpen()) return;
        CloseLoaderHandle();
        frame.PortCheckDelay = kPortCheckDelay;
        if (!PlaybackMode()) UnloadRace(session, false);
        ReportBadDisc(leave);
        return;
    }
    // 3.
    if (RaceReady.load(std::memory_order_acquire) == 0) return;
    // 4.
    if (LoaderHandleOpen()) {
        CloseLoaderHandle();
        // A car swap loaded only the cars: the race they came into starts
        // afresh here as a restart does (the cars on the grid, the rewind
        // ring for them, the triggers and the HUD of the new race).
        RaceMenuState& menu = CurrentRaceMenuState();
        if (menu.LoadState == 2 && !PlaybackMode()) {
            menu.LoadState = 0;
            ReloadRace(session);
            if (session.Hud != nullptr) session.Hud->CreateRaceElements();
        }
        // The loading page still shows: the race is drawn once off screen.
        if (!PlaybackMode()) WarmUpRaceFrame(session);
        frame.PostWarmedUp = 0;
        frame.FramesAfterLoad = 0;
        // Without its stream the race runs silent.
        if (!SoundSystem::RestartStream()) LogLine("Race start: the sound stream did not restart\n");
        frame.StartFrameCount = 0;
        frame.PortCheckDelay = kPortCheckDelay;
        if (!PlaybackMode()) {
            if (session.Host != nullptr) session.Host->ApplyOptions();
            SetRaceEventText(session, "LoadReadyRace");
            if (session.Events != nullptr) session.Events->PostEvent("LoadReadyRace", 0);
        } else {
            SetRaceEventText(session, "LoadReadyReplay");
        }
    }
    // 5.
    if (CurrentRaceMenuState().BackgroundCount != 0) return;
    // 6. and 7. The frame time is measured once; the frame's context carries
    // it down.
    const RaceFrameContext context = RaceFrameContextOf(MeasureFrameTime(frame, NowMs(session)));
    // 8. to 10. Every frame queues its light flares anew. (The programs
    // take the fog from the world pass's constants of each view.)
    ClearFlareLists();
    // 11. What is bound now is bound again after the frame.
    RenderDevice* device = CurrentRenderDevice;
    RenderTarget* savedTarget = device != nullptr ? device->GetBoundRenderTarget() : nullptr;
    DepthSurface* savedDepth = device != nullptr ? device->GetBoundDepthSurface() : nullptr;
    // 12.
    bool replayFrame = false;
    if (CurrentRaceMenuState().InRaceMenu != 0) {
        RunInRaceMenuFrame(session);
    } else if (!PlaybackMode()) {
        // The first race frames after a load are logged with their
        // duration (the first one pays for whatever the load left undone;
        // the later ones show the steady frame beside it).
        const auto start = std::chrono::steady_clock::now();
        RunRaceFrame(session, context);
        if (frame.FramesAfterLoad < kLoggedFramesAfterLoad) {
            ++frame.FramesAfterLoad;
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            LogLine("Race frame %d after the load: %.1f ms\n", frame.FramesAfterLoad, ms);
        }
        frame.ReplayRanLast = 0;
    } else {
        ReplayPlayState& play = CurrentPlayState();
        if (ReplayLeaveRequested()) play.Leave = true;
        ReplayViews views(session, context, frame);
        RunReplayFrame(CurrentReplay(), play, *context.Replay, context.FrameTime, RaceReplayTargets(),
                       &views);
        // The stunt-camera path of a crash replay sets the next frame's pace.
        CurrentFrameTime().TimeScale = play.TimeScale;
        frame.ReplayRanLast = 1;
        replayFrame = true;
    }
    if (!replayFrame && frame.ReplayRanLast == 0 && PlaybackMode()) {
        // No proximity pair of the live race survives into the playback.
        ClearEntityGrid(RaceEntityGrid);
        ReportEntityGridChanges(RaceEntityGrid, nullptr);
    }
    ++frame.FramesRun;
    if (device == nullptr) return;
    // 13.
    device->SetRenderTarget(0, savedTarget);
    device->SetDepthSurface(savedDepth);
    RefCounted::Release(savedTarget);
    RefCounted::Release(savedDepth);
    BindViewViewport(*device, RaceViews[0]);
    // 14. The device's default states for whoever draws next.
    device->SetBlendState(device->default_blend_state());
    device->SetSamplerState(0, device->default_sampler_state());
    device->SetDepthStencilState(device->default_depth_stencil_state());
    device->SetRasterizerState(device->default_rasterizer_state());
    device->SetPixelShader(nullptr);
}

}  // namespace bm
