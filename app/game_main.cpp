#include "app/game_main.h"

#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "app/player_name.h"
#include "audio/music_stream.h"
#include "audio/sound_system.h"
#include "control/input_script.h"
#include "control/leave_race.h"
#include "control/menu_over_race.h"
#include "control/objectives.h"
#include "control/race_cameras.h"
#include "control/race_frame.h"
#include "control/race_keys.h"
#include "control/race_load.h"
#include "control/race_session.h"
#include "control/race_traffic.h"
#include "control/step_inputs.h"
#include "control/track_pilot.h"
#include "frontend/apply_options.h"
#include "frontend/career_script.h"
#include "frontend/front_end.h"
#include "frontend/front_end_events.h"
#include "frontend/game_options.h"
#include "frontend/race_launch.h"
#include "frontend/ui/decorations.h"
#include "frontend/ui/message_box.h"
#include "gfx/render_device.h"
#include "gfx/texture_limits.h"
#include "hud/core/hud.h"
#include "hud/core/race_hud.h"
#include "hud/core/replay_canvas.h"
#include "hud/core/vec_text.h"
#include "passes/rotor_disc.h"
#include "platform/clock.h"
#include "platform/config.h"
#include "platform/file_utils.h"
#include "platform/ini_file.h"
#include "platform/input/input.h"
#include "platform/input/virtual_pads.h"
#include "platform/log.h"
#include "platform/random.h"
#include "platform/window/window_state.h"
#include "race/frame_time.h"
#include "race/race_interfaces.h"
#include "race/race_loader.h"
#include "race/race_menu_state.h"
#include "race/race_state.h"
#include "render/render_frame.h"
#include "render/screenshots.h"
#include "render/std_textures.h"
#include "script/mission_script.h"
#include "script/trigger_system.h"
#include "world/obj_values.h"
#include "world/view_distances.h"

namespace bm {
namespace {

constexpr uint64_t kScriptFrameMs = 40;
constexpr float kScriptFrameSeconds = 0.04f;
// A menu run that draws its races for its pictures only draws them this
// many frames before each picture (a second: the exposure and the fades
// settle as they do in a race drawn throughout).
constexpr int32_t kPictureLeadFrames = 25;

// The menu run's keyboard word of the frame being prepared (and its typing
// queued once); false outside a menu run.
bool ScriptedMenuWord(uint32_t* word);
// The frame being prepared, counted from 1.
int32_t ShownFrame();

// The input system's view of the rest of the game. The race's free camera
// and the front end's key words come with those parts.
class GameInputHost final : public InputHost {
public:
    explicit GameInputHost(WindowSystem& windows) : windows_(windows) {}
    float FrameTime() override { return CurrentFrameTime().FrameTime; }
    bool FreeCameraMode() override { return false; }
    bool MenuOverRace() override { return CurrentRaceMenuState().InRaceMenu != 0; }
    // Slot s drives input source s + 1 of the front end's widgets.
    void WriteFrontEndKeyWord(int slot, uint32_t word) override {
        // The menu run's keys stand for the keyboard's.
        if (slot == 0) static_cast<void>(ScriptedMenuWord(&word));
        if (CurrentFrontEnd != nullptr && CurrentFrontEnd->Input != nullptr && slot >= 0 && slot < 4)
            CurrentFrontEnd->Input->buttons[slot + 1] = word;
    }
    void PumpMessages() override { windows_.PumpPendingMessages(); }
    void SleepMilliseconds(uint32_t ms) override { bm::SleepMilliseconds(ms); }

private:
    WindowSystem& windows_;
};

// The scripted run's clock: time moves only with the frames (40 ms each,
// after every presented frame of the race, or of any page in the menu run)
// and the load's sleeps.
class ScriptClock final : public Clock {
public:
    double Seconds() override { return static_cast<double>(nowMs) * 0.001; }
    void Sleep(uint32_t ms) override { nowMs += ms; }
    uint64_t nowMs = 1000;
};

// The scripted run: the input file's ranges, the frames to run and the
// picture after the last.
struct ScriptedRun {
    bool on = false;
    bool menu = false;       // the menu run: frames are every presented frame
    int32_t typedFrame = 0;  // the last frame whose typing was queued
    std::vector<InputRange> input;
    int32_t frames = 0;
    std::string screenshot;
    uint8_t framesAfterLoad = 0;   // the race's frames since its load at the last frame shown
    bool raceLeft = false;         // the race had been left at the last frame shown
    ScriptEvents events;           // the menu run's races ready and left, by frame
    bool pilot = false;            // the track pilot drives the races
    bool drawForPictures = false;  // the races drawn only before the pictures
    int32_t undrawnFrame = 0;      // the last frame whose race was not drawn
    TrackPilot driver;             // its target speed, whether it minds the traffic, its memory
    ScriptClock clock;

    // What the player's controller holds in a race frame: the input file's
    // range (the pilot then holds its steering, throttle and brake).
    InputState RaceInput(int32_t frame) const { return ScriptedInput(input, frame, events); }
    // Holds that in every controller's input record; the pilot drives each
    // player's car by its own place on the track.
    void HoldRaceInput(int32_t frame) {
        HoldInput(RaceInput(frame));
        if (pilot) HoldPilotForEveryPlayer(driver, kScriptFrameSeconds);
    }
};

// The menu run's virtual controllers: each holds the keys its pad<n>= gives
// the frame being prepared (the menu keys' bits are the key word's).
static_assert(kMenuKeyConfirm == kKeyWordAccept && kMenuKeyCancel == kKeyWordBack &&
              kMenuKeyLeft == kKeyWordLeft && kMenuKeyRight == kKeyWordRight && kMenuKeyUp == kKeyWordUp &&
              kMenuKeyDown == kKeyWordDown && kMenuKeyPageUp == kKeyWordPageUp &&
              kMenuKeyPageDown == kKeyWordPageDown);
class ScriptedPads final : public VirtualPadSource {
public:
    JoystickState PadState(int pad) override {
        if (script == nullptr || !script->on || !script->menu || pad < 0 || pad >= kScriptPads)
            return NeutralJoystickState();
        return PadStateOfKeyWord(ScriptedInput(script->input, ShownFrame(), script->events).padKeys[pad]);
    }
    const ScriptedRun* script = nullptr;
};

// What the race frame asks of the game: the options applied at the end of a
// load, and the controllers read for each step and given their forces after.
class GameRaceFrameHost final : public RaceFrameHost {
public:
    void ApplyOptions() override {
        if (CurrentFrontEnd != nullptr && CurrentFrontEnd->Options != nullptr)
            bm::ApplyOptions(*CurrentFrontEnd->Options, CurrentFrontEnd->Setup, false);
    }
    const SimulationStepInputs* StepInputs() override {
        // A scripted run holds what the input file says instead of the keys,
        // before the race keys when they were read this frame (KeyPressed).
        if (script != nullptr && script->on && !script->menu && !heldForKeys_)
            script->HoldRaceInput(static_cast<int32_t>(CurrentRaceFrame().FramesRun));
        heldForKeys_ = false;
        ReadPlayerInputs(records_);
        records_.Inputs.ParticleDetail = Config.ParticleDetail;
        return &records_.Inputs;
    }
    void StepDone() override { WriteControllerFeedback(records_); }
    // The keyboard key of the frame, taken once.
    int32_t KeyPressed() override {
        // The race keys come first in a live race frame: a scripted run
        // holds its inputs of the frame here, over what the main loop's poll
        // read, so that the race keys (the mirror's, the menu's ...) see the
        // file's actions as the step does. The menu run counts every frame
        // shown; its cancel is the race's Escape.
        if (script != nullptr && script->on && script->menu) {
            InputState state = script->RaceInput(ShownFrame());
            if ((state.menuKeys & kMenuKeyCancel) != 0) state.actions |= kRaceKeyCancel;
            HoldInput(state);
            if (script->pilot) HoldPilotForEveryPlayer(script->driver, kScriptFrameSeconds);
        } else if (script != nullptr && script->on) {
            script->HoldRaceInput(static_cast<int32_t>(CurrentRaceFrame().FramesRun));
            heldForKeys_ = true;
        }
        const int32_t key = LastKeyCode;
        LastKeyCode = 0;
        return key;
    }
    void RememberInputSlot(int32_t slot) override {
        if (CurrentFrontEnd != nullptr && CurrentFrontEnd->Options != nullptr)
            CurrentFrontEnd->Options->RaceOptions[kRaceOptInputSlot] = slot;
    }
    int32_t ResumeInputSlot() override {
        if (CurrentFrontEnd == nullptr || CurrentFrontEnd->Options == nullptr) return -1;
        return CurrentFrontEnd->Options->RaceOptions[kRaceOptInputSlot];
    }
    // A menu run drawing for its pictures draws the race only in the second
    // before each; the frames it does not draw are not held to the frame
    // cap (GameFrameListener::HoldsToFrameCap).
    bool DrawsViews() override {
        if (script == nullptr || !script->on || !script->menu || !script->drawForPictures) return true;
        const int32_t frame = ShownFrame();
        if (PictureAhead(script->input, frame, kPictureLeadFrames, script->events)) return true;
        script->undrawnFrame = frame;
        return false;
    }
    // A controller is lost when its slot has a device whose last read failed.
    bool ControllerConnected(int32_t controller) override {
        const int32_t slot = controller == 0 ? ActiveSlot : controller - 1;
        if (slot < 0 || slot >= kControllerSlots) return true;
        const PlayerControls& pc = PlayerControlSlots[slot];
        return !pc.device || pc.readOk != 0;
    }

    ScriptedRun* script = nullptr;

private:
    StepInputRecords records_;
    bool heldForKeys_ = false;  // the scripted run's inputs of this frame are held
};

// The mission scripts' calls of the race and the front end: the restart
// (race control carries it out after the step), the letterbox bars, the
// dialog boxes and the red-herring flag.
class GameScriptHost final : public NullScriptHost {
public:
    void RequestRaceRestart() override { bm::RequestRaceRestart(); }
    // Engine.FilmBars: the front end's letterbox bars (a request from the
    // race loader's thread waits for the next frame).
    void ShowLetterbox(bool on) override {
        if (CurrentFrontEnd != nullptr) bm::ShowLetterbox(CurrentFrontEnd->Ui.get(), on);
    }
    // Engine.CancelDialogs: the dialog text boxes close.
    void CloseDialogs() override {
        if (CurrentFrontEnd != nullptr) CloseDialogTextBoxes(CurrentFrontEnd->Ui.get());
    }
    // The red-herring flag lives in the front end's game options (the
    // savegame keeps it).
    void SetRedHerringFlag(bool on) override {
        if (GameOptions* options = FrontEndOptions())
            options->PlayerStats[kPlayerStatRedHerring] = on ? 1 : 0;
    }
    bool RedHerringFlag() override {
        const GameOptions* options = FrontEndOptions();
        return options != nullptr && options->PlayerStats[kPlayerStatRedHerring] != 0;
    }
    // The setup's result and locations mode live in the front end.
    void FinishRace(ScriptRaceResult result) override {
        if (GameOptions* options = FrontEndOptions())
            ApplyScriptedFinish(CurrentFrontEnd->Setup, *options, result);
    }

private:
    static GameOptions* FrontEndOptions() {
        return CurrentFrontEnd != nullptr ? CurrentFrontEnd->Options.get() : nullptr;
    }
};

// Hears of every presented frame for the program's listener and, in a
// scripted run, moves the clock on by one frame while a race runs and ends
// the program after the last frame with its picture.
class GameFrameListener final : public FrameListener {
public:
    void OnFramePresented(uint64_t frameNumber) override;
    // A menu run's race frame that was not drawn goes on at once: the run's
    // clock steps by whole frames whatever the wall clock does.
    bool HoldsToFrameCap(uint64_t frameNumber) override {
        if (outer != nullptr && !outer->HoldsToFrameCap(frameNumber)) return false;
        return script == nullptr || !script->on || !script->menu ||
               static_cast<int64_t>(script->undrawnFrame) != static_cast<int64_t>(frameNumber);
    }
    FrameListener* outer = nullptr;
    ScriptedRun* script = nullptr;
};

// What the chains work with while GameMain runs (main thread only).
struct GameMainState {
    GamePlatform* platform = nullptr;
    FrameListener* listener = nullptr;
    GameArgs args;
    std::unique_ptr<GameInputHost> inputHost;
    // What race control reaches above itself: the front end's event queue,
    // the mission scripts' trigger system with the mission script, the
    // cars' trigger tests and the triggers' obstacles, and the HUD. The race
    // session below hands them to race control; the traffic and the front
    // end's pages join it there.
    FrontEndEventSink raceEvents;
    TriggerSystem triggers;
    LuaMissionScript missionScript{triggers};
    GameRaceHud raceHud;
    HudReplayCanvas replayCanvas;  // the replay's film strip, logo and panel
    GameScriptHost scriptHost;
    LuaCarTriggers carTriggers{triggers};
    LuaTriggerObstacles triggerObstacles{triggers};
    PlayerStatistics statistics;  // over the front end's option record
    GameRaceFrameHost raceFrameHost;
    RaceSession session;  // filled with the front end, emptied with it
    ScriptedRun script;
    ScriptedPads pads{};
    GameFrameListener frames;
    // The sound start, on a thread of its own while the graphics start; its
    // result is taken at the sound's own step of the start-up.
    std::thread soundStart;
    bool soundStarted = false;  // written by that thread, read after it is joined
};
GameMainState g_game;

int32_t ShownFrame() {
    return CurrentFrontEnd != nullptr ? static_cast<int32_t>(CurrentFrontEnd->FramesPresented()) + 1 : 0;
}

// The picture of the frame just shown, written to the file.
void SaveShownFrame(const std::string& file) {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels;
    const bool saved = CurrentRenderDevice != nullptr &&
                       CurrentRenderDevice->ReadFrontBuffer(&width, &height, &pixels) &&
                       WriteScreenBitmap(file, width, height, pixels);
    LogLine("Screenshot: %s %s\n", file.c_str(), saved ? "saved" : "failed");
}

// The end of a scripted run: the picture of the last frame, and the game
// ends.
void EndScriptedRun(const ScriptedRun& script) {
    if (!script.screenshot.empty()) SaveShownFrame(script.screenshot);
    LogLine("Scripted run: %d %s frames\n", script.frames, script.menu ? "menu" : "race");
    QuitRequested = true;
}

bool ScriptedMenuWord(uint32_t* word) {
    ScriptedRun& script = g_game.script;
    if (!script.on || !script.menu) return false;
    const int32_t frame = ShownFrame();
    *word = ScriptedInput(script.input, frame, script.events).menuKeys;
    if (script.typedFrame != frame && CurrentFrontEnd != nullptr && CurrentFrontEnd->Input != nullptr) {
        script.typedFrame = frame;
        for (const char c : ScriptedTyping(script.input, frame, script.events))
            static_cast<void>(CurrentFrontEnd->Input->QueueTypedChar(static_cast<uint8_t>(c)));
    }
    return true;
}

void GameFrameListener::OnFramePresented(uint64_t frameNumber) {
    if (outer != nullptr) outer->OnFramePresented(frameNumber);
    if (script != nullptr && script->on && script->menu) {
        // The menu run: every frame moves the clock and writes the pictures
        // the input file asks of it; the run ends after its frames. The
        // frames each race becomes ready in and is left in are logged and
        // marked, so that an input file can time its keys from them.
        script->clock.nowMs += kScriptFrameMs;
        const auto frame = static_cast<int32_t>(frameNumber);
        for (const std::string& picture : ScriptedPictures(script->input, frame, script->events))
            SaveShownFrame(picture);
        const uint8_t afterLoad = RaceReady.load() != 0 ? CurrentRaceFrame().FramesAfterLoad : 0;
        if (afterLoad == 1 && script->framesAfterLoad != 1) {
            LogLine("Scripted run: race ready at frame %llu\n", static_cast<unsigned long long>(frameNumber));
            script->events.Mark(ScriptEvent::Ready, frame);
        }
        script->framesAfterLoad = afterLoad;
        const bool left = CurrentRaceState().LeaveRequest != 0;
        if (left && !script->raceLeft) {
            LogLine("Scripted run: race left at frame %llu\n", static_cast<unsigned long long>(frameNumber));
            script->events.Mark(ScriptEvent::Left, frame);
        }
        script->raceLeft = left;
        if (static_cast<int64_t>(frameNumber) < script->frames) return;
        EndScriptedRun(*script);
        return;
    }
    if (script == nullptr || !script->on || RaceReady.load() == 0) return;
    script->clock.nowMs += kScriptFrameMs;
    if (static_cast<int64_t>(CurrentRaceFrame().FramesRun) < script->frames) return;
    EndScriptedRun(*script);
}

// The scripted run of the arguments.
void PrepareScriptedRun(const GameArgs& args, ScriptedRun& script) {
    script.on = args.Scripted();
    script.menu = args.MenuRun;
    script.typedFrame = 0;
    script.frames = args.Frames;
    script.screenshot = args.Screenshot;
    script.input = args.Input;
    script.framesAfterLoad = 0;
    script.raceLeft = false;
    script.events = ScriptEvents{};
    script.pilot = args.Pilot;
    script.drawForPictures = args.DrawForPictures;
    script.undrawnFrame = 0;
    script.driver.targetSpeed = args.PilotSpeed;
    script.driver.mindTraffic = args.PilotTraffic;
    script.clock.nowMs = 1000;
}

bool LogEmptyLine() {
    LogLine("\n");
    return true;
}

bool NamePlayer() {
    SetPlayerNames();
    LogLine("PlayerName: %s\n", PlayerName);
    LogLine("PlateName: %s\n", PlateName);
    return true;
}

bool HidePointerInFullScreen() {
    if (!Config.Windowed) g_game.platform->Windows().ShowPointer(false);
    return true;
}

bool ShowPointerInFullScreen() {
    if (!Config.Windowed) g_game.platform->Windows().ShowPointer(true);
    return true;
}

// Opens the sound output: on a thread of its own when one can be made, so
// that the device's opening (tens of milliseconds) overlaps the graphics
// start; nothing else touches the sound system until FinishSoundStart.
void BeginSoundStart() {
    std::unique_ptr<AudioOutput> output = g_game.platform->CreateAudioOutput();
    g_game.soundStarted = false;
    try {
        g_game.soundStart = std::thread([output = std::move(output)]() mutable {
            g_game.soundStarted = SoundSystem::Init(std::move(output));
        });
    } catch (const std::system_error&) {
        // No thread (the output went with it): a new output, opened here.
        g_game.soundStarted = SoundSystem::Init(g_game.platform->CreateAudioOutput());
    }
}

// Waits for the sound start; whether the sound output opened.
bool FinishSoundStart() {
    if (g_game.soundStart.joinable()) g_game.soundStart.join();
    return g_game.soundStarted;
}

// The shader set's pairs are linked after the first frames, so that the
// window shows its first frame without waiting for them. The sound output
// opens meanwhile; when the graphics cannot start, it is closed again, so
// that a failed start leaves nothing started.
bool StartGraphics() {
    BeginSoundStart();
    Graphics.LinkPairsAfterStart = true;
    std::unique_ptr<RenderBackend> backend = g_game.platform->CreateRenderBackend();
    // A renderer that draws on the processor starts with lighter detail
    // where the player's "Config.ini" says nothing; the graphics start-up
    // sizes its targets from it.
    if (backend != nullptr) {
        const std::string renderer = backend->RendererName();
        const std::string chosen = ApplyRendererDefaults(Config, renderer, IniFile::Read(ConfigIniPath()));
        if (!chosen.empty()) LogLine("Graphics: %s: %s\n", renderer.c_str(), chosen.c_str());
    }
    const bool started = LoadStdTextures(std::move(backend), g_game.platform->Windows());
    if (!started) {
        // The start ends here: the sound's start, made or not, is shut down
        // at once, and its failure would add nothing to the graphics'.
        static_cast<void>(FinishSoundStart());
        SoundSystem::Shutdown();
    }
    return started;
}

// A failed sound start leaves the game silent; the player hears of it once,
// in one line.
bool StartSound() {
    if (!FinishSoundStart())
        ReportLine("Brindle March: no sound device could be opened; the game runs without sound.\n");
    return true;
}

// Music: no next track starts when the stream stops.
bool ClearMusicListener() {
    TheMusicStream().SetListener(nullptr);
    return true;
}

bool StopMusicStream() {
    TheMusicStream().Stop();
    return true;
}

bool StopSound() {
    SoundSystem::Shutdown();
    return true;
}

// The menu run plugs in the virtual controllers its input file names
// beside the devices of the platform.
bool StartInput() {
    g_game.inputHost = std::make_unique<GameInputHost>(g_game.platform->Windows());
    std::unique_ptr<InputBackend> backend = g_game.platform->CreateInputBackend();
    const int pads = g_game.args.MenuRun ? ScriptedPadCount(g_game.args.Input) : 0;
    if (pads > 0) {
        g_game.pads.script = &g_game.script;
        backend = AddVirtualPads(std::move(backend), pads, g_game.pads);
    }
    InitInput(std::move(backend), *g_game.inputHost);
    return true;
}

// The HUD's fonts at start-up, with the layout tables of the cluster, the
// event messages and the info box (read here rather than with the standard
// textures: the HUD lies above the graphics start-up); its buffers once the
// render device exists, rotated before every present.
bool LoadFonts() {
    g_game.raceHud.LoadDescriptions();
    LoadHudFonts();
    return true;
}
bool MakeHudEventSounds() {
    g_game.raceHud.CreateSounds();
    return true;
}
// The info panels' timer tick, named by the info box's layout table.
bool MakeHudTimerSound() {
    g_game.raceHud.CreateTimerSound();
    return true;
}
bool FreeHudTimerSound() {
    g_game.raceHud.DestroyTimerSound();
    return true;
}
bool FreeHudEventSounds() {
    g_game.raceHud.DestroySounds();
    return true;
}
bool CreateHudResources() {
    Hud::CreateResources();
    Graphics.Present = &g_game.raceHud;
    return true;
}
bool ReleaseHudResources() {
    Graphics.Present = nullptr;
    Hud::DeleteAllElements();
    Hud::ReleaseResources();
    return true;
}
bool FreeFonts() {
    FreeHudFonts();
    return true;
}

bool StopInput() {
    ShutdownInput();
    g_game.inputHost.reset();
    return true;
}

bool BuildFrontEnd() {
    CurrentFrontEnd = new (std::nothrow) FrontEnd(g_game.platform->Windows());
    if (CurrentFrontEnd != nullptr) {
        CurrentFrontEnd->ChooseStartLanguage();
        g_game.frames.outer = g_game.listener;
        g_game.frames.script = &g_game.script;
        CurrentFrontEnd->Listener = &g_game.frames;
        CurrentFrontEnd->Race = {&g_game.raceEvents, &g_game.missionScript, &g_game.raceHud};
        // Every link is given just above; the check logs one that is not,
        // and race control skips a missing one.
        static_cast<void>(CheckRaceLinks(CurrentFrontEnd->Race));
        CurrentFrontEnd->RaceLaunch = g_game.args.Race;
        ScriptedRun& script = g_game.script;
        g_game.raceFrameHost.script = &script;
        PrepareScriptedRun(g_game.args, script);
        Clock* clock = nullptr;
        if (script.on) {
            // Loaded on this thread on the run's clock; both generators start
            // from the seed.
            clock = &script.clock;
            CurrentFrontEnd->LoadRacesNow = true;
            // The car previews' loads are waited for as well, so that a car
            // shows after the same frames on any machine.
            CurrentFrontEnd->PreviewQueue.WaitForLoads(true);
            // The menus step by the run's frames as well.
            if (script.menu) CurrentFrontEnd->StepClock = &script.clock;
            SimpleRandomState() = g_game.args.Seed;
            SetRandomState(MwcState{g_game.args.Seed, 362436});
        }
        TriggerSystem& triggers = g_game.triggers;
        triggers.SetDatabase(&CurrentFrontEnd->Database);
        triggers.SetTraffic(&RaceTrafficStopLines());
        triggers.SetHost(&g_game.scriptHost);
        triggers.SetHud(&g_game.raceHud);
        g_game.raceHud.SetTexts(&CurrentFrontEnd->Database);
        CurrentFrontEnd->Triggers = &triggers;
        if (CurrentFrontEnd->Options) g_game.statistics = StatisticsView(*CurrentFrontEnd->Options);
        RaceSession& session = g_game.session;
        session = RaceSession{};
        session.LoadClock = clock;
        session.FrameClock = clock;
        session.Events = &g_game.raceEvents;
        session.Database = &CurrentFrontEnd->Database;
        session.Host = &g_game.raceFrameHost;
        session.Setup = &CurrentFrontEnd->Setup;
        session.Statistics = &g_game.statistics;
        session.Locations = &CurrentFrontEnd->LocationZones;
        g_game.raceHud.SetLocations(session.Locations);
        session.Script = &g_game.missionScript;
        session.StuntCamera = &triggers.stuntCamera();
        session.Triggers = &g_game.carTriggers;
        session.Obstacles = &g_game.triggerObstacles;
        session.Hud = &g_game.raceHud;
        session.ReplayOverlay = &g_game.replayCanvas;
        CurrentFrontEnd->Session = &session;
    }
    return true;
}

bool LoadMapButtons() {
    if (CurrentFrontEnd != nullptr) LoadMapButtonsTexture(CurrentFrontEnd->Language);
    return true;
}

// The object values are read once per run: at start-up, unless a model
// load has read them already.
void LoadObjValuesOnce() {
    if (!ObjValues.loaded) LoadObjValues();
}

bool RunFrontEnd() {
    if (CurrentFrontEnd != nullptr) CurrentFrontEnd->Run();
    return true;
}

// A race still loaded when the main loop ends is unloaded.
bool UnloadLoadedRace() {
    if (RaceUnloaded.load() == 0) {
        LogLine("Race frames: %u\n", CurrentRaceFrame().FramesRun);
        UnloadRace(g_game.session, false);
    }
    return true;
}

bool DestroyFrontEnd() {
    g_game.triggers.SetHost(nullptr);
    g_game.triggers.SetHud(nullptr);
    g_game.raceHud.SetTexts(nullptr);
    g_game.raceHud.SetLocations(nullptr);
    g_game.session = RaceSession{};
    delete CurrentFrontEnd;
    CurrentFrontEnd = nullptr;
    return true;
}

// The start-up chain, in its order.
constexpr NamedStep kStartup[] = {
    {"StirSimpleRandomFromClock", &CannotFail<&StirSimpleRandomFromClock>},  // 1. seed the everyday generator
    {"SetPlayerNames", &NamePlayer},                           // 2-4. player and plate names, logged
    {"LogMemoryTotals", &CannotFail<&LogMemoryTotals>},        // 5.
    {"HidePointerInFullScreen", &HidePointerInFullScreen},     // 6.
    {"LogMemoryUsage", &CannotFail<&LogMemoryUsage>},          // 7.
    {"LoadStdTextures", &StartGraphics},                       // 8. render device and shared graphics
    {"LogMemoryUsage", &CannotFail<&LogMemoryUsage>},          // 9.
    {"SoundSystem::Init", &StartSound},                        //    sound
    {"LogMemoryUsage", &CannotFail<&LogMemoryUsage>},          // 10.
    {"InitInput", &StartInput},                                //    input
    {"LogMemoryUsage", &CannotFail<&LogMemoryUsage>},          // 11.
    {"LoadHudFonts", &LoadFonts},                              //    HUD
    {"CreateTimerSound", &MakeHudTimerSound},                  //
    {"CreateEventSounds", &MakeHudEventSounds},                //
    {"Hud::CreateResources", &CreateHudResources},             //
    {"ApplyViewDistances", &CannotFail<&ApplyViewDistances>},  // 12. reads the view distances
    {"LoadObjValues", &CannotFail<&LoadObjValuesOnce>},        // 13. once per process
    {"LogMemoryUsage", &CannotFail<&LogMemoryUsage>},          // 14.
    {"LogEmptyLine", &LogEmptyLine},                           //
    {"LogEmptyLine", &LogEmptyLine},                           //
    {"FrontEnd::FrontEnd", &BuildFrontEnd},                    // 15.
    {"LoadMapButtonsTexture", &LoadMapButtons},                // 16. in the front end's language
    {"FrontEnd::Run", &RunFrontEnd},                           // 17. the main loop
};

// The shutdown chain, in its order.
constexpr NamedStep kShutdown[] = {
    {"LogEmptyLine", &LogEmptyLine},                             // 1.
    {"UnloadRace", &UnloadLoadedRace},                           //    when the race is not marked unloaded
    {"LogMemoryUsage", &CannotFail<&LogMemoryUsage>},            // 2.
    {"Hud::ReleaseResources", &ReleaseHudResources},             // 3. HUD
    {"FreeHudFonts", &FreeFonts},                                //
    {"DestroyTimerSound", &FreeHudTimerSound},                   //
    {"DestroyEventSounds", &FreeHudEventSounds},                 //
    {"ShutdownInput", &StopInput},                               // 4.
    {"MusicStream::ClearListener", &ClearMusicListener},         // 5. music: no next track on stop
    {"MusicStream::Stop", &StopMusicStream},                     //
    {"LogEmptyLine", &LogEmptyLine},                             // 6.
    {"FrontEnd::~FrontEnd", &DestroyFrontEnd},                   //
    {"FreeObjValues", &CannotFail<&FreeObjValues>},              // 7.
    {"FreeViewDistances", &CannotFail<&FreeViewDistances>},      //
    {"ClearTexLimits", &CannotFail<&ClearTexLimits>},            //
    {"SoundSystem::Shutdown", &StopSound},                       // 8.
    {"LogEmptyLine", &LogEmptyLine},                             //
    {"RestoreRotorTexture", &CannotFail<&RestoreRotorTexture>},  // 9. the models' "rotor.tga" back
    {"ShutdownGraphics", &CannotFail<&ShutdownGraphics>},        //
    {"LogEmptyLine", &LogEmptyLine},                             // 10.
    {"LogMemoryUsage", &CannotFail<&LogMemoryUsage>},            //
    {"ShowPointerInFullScreen", &ShowPointerInFullScreen},       // 11.
};

}  // namespace

std::span<const NamedStep> StartupSteps() {
    return kStartup;
}

std::span<const NamedStep> ShutdownSteps() {
    return kShutdown;
}

bool GameMain(GamePlatform& platform, StepObserver* observer, FrameListener* listener, const GameArgs* args) {
    g_game.args = args != nullptr ? *args : GameArgs{};
    g_game.platform = &platform;
    g_game.listener = listener;
    // Only the graphics start can stop the start-up chain. Every shutdown
    // step goes on (none can fail), so the chain always ends.
    const bool started = RunSteps(kStartup, observer);
    if (started) static_cast<void>(RunSteps(kShutdown, observer));
    g_game.platform = nullptr;
    g_game.listener = nullptr;
    g_game.inputHost.reset();
    return started;
}

}  // namespace bm
