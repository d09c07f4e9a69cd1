#include "app/game_main.h"

#include <new>

#include "app/player_name.h"
#include "audio/music_stream.h"
#include "audio/sound_system.h"
#include "frontend/apply_options.h"
#include "frontend/front_end.h"
#include "gfx/texture_limits.h"
#include "platform/clock.h"
#include "platform/config.h"
#include "platform/file_utils.h"
#include "platform/input/input.h"
#include "platform/log.h"
#include "platform/random.h"
#include "race/control/race_frame.h"
#include "race/control/step_inputs.h"
#include "race/frame_time.h"
#include "race/race_interfaces.h"
#include "race/race_menu_state.h"
#include "render/render_frame.h"
#include "render/std_textures.h"

namespace bm {
namespace {

// The input system's view of the rest of the game. The race's free camera
// and the front end's key words come with those parts.
class GameInputHost final : public InputHost {
public:
    explicit GameInputHost(WindowSystem& windows) : windows_(windows) {}
    float FrameTime() override { return CurrentFrameTime().FrameTime; }
    bool FreeCameraMode() override { return false; }
    bool MenuOverRace() override { return CurrentRaceMenuState().InRaceMenu != 0; }
    void WriteFrontEndKeyWord(int, uint32_t) override {}
    void PumpMessages() override { windows_.PumpPendingMessages(); }
    void SleepMilliseconds(uint32_t ms) override { bm::SleepMilliseconds(ms); }

private:
    WindowSystem& windows_;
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
        ReadPlayerInputs(records_);
        return &records_.Inputs;
    }
    void StepDone() override { WriteControllerFeedback(records_); }

private:
    StepInputRecords records_;
};

// What the chains work with while GameMain runs (main thread only).
struct GameMainState {
    GamePlatform* platform = nullptr;
    FrameListener* listener = nullptr;
    std::unique_ptr<GameInputHost> inputHost;
    // What race control reaches above itself: the front end's event queue,
    // and until the mission scripts and the HUD exist, their null stand-ins.
    FrontEndEventSink raceEvents;
    NullMissionScript missionScript;
    NullRaceHud raceHud;
    GameRaceFrameHost raceFrameHost;
};
GameMainState g_game;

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

bool StartGraphics() {
    return LoadStdTextures(g_game.platform->CreateRenderBackend(), g_game.platform->Windows());
}

// A failed sound start leaves the game silent.
bool StartSound() {
    if (!SoundSystem::Init(g_game.platform->CreateAudioOutput()))
        LogLine("SoundSystem: no sound output, the game runs silent\n");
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

bool StartInput() {
    g_game.inputHost = std::make_unique<GameInputHost>(g_game.platform->Windows());
    InitInput(g_game.platform->CreateInputBackend(), *g_game.inputHost);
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
        CurrentFrontEnd->Listener = g_game.listener;
        CurrentFrontEnd->Race = {&g_game.raceEvents, &g_game.missionScript, &g_game.raceHud};
        CheckRaceLinks(CurrentFrontEnd->Race);
        SetRaceFrameLinks({nullptr, &g_game.raceEvents, &CurrentFrontEnd->Database, &g_game.raceFrameHost});
        SetSimulationStepLinks({&g_game.raceEvents, &CurrentFrontEnd->Database, &g_game.missionScript,
                                &g_game.raceHud, nullptr});
    }
    return true;
}

bool LoadMapButtons() {
    if (CurrentFrontEnd != nullptr) LoadMapButtonsTexture(CurrentFrontEnd->Language);
    return true;
}

bool RunFrontEnd() {
    if (CurrentFrontEnd != nullptr) CurrentFrontEnd->Run();
    return true;
}

bool DestroyFrontEnd() {
    SetRaceFrameLinks({});
    SetSimulationStepLinks({});
    delete CurrentFrontEnd;
    CurrentFrontEnd = nullptr;
    return true;
}

// The start-up chain, in its order. Entries without a function belong to
// subsystems that are not built yet.
constexpr NamedStep kStartup[] = {
    {"StirSimpleRandomFromClock", &CannotFail<&StirSimpleRandomFromClock>},  // 1. seed the everyday generator
    {"SetPlayerNames", &NamePlayer},                        // 2-4. player and plate names, logged
    {"LogMemoryTotals", &CannotFail<&LogMemoryTotals>},     // 5.
    {"HidePointerInFullScreen", &HidePointerInFullScreen},  // 6.
    {"LogMemoryUsage", &CannotFail<&LogMemoryUsage>},       // 7.
    {"LoadStdTextures", &StartGraphics},                    // 8. render device and shared graphics
    {"LogMemoryUsage", &CannotFail<&LogMemoryUsage>},       // 9.
    {"SoundSystem::Init", &StartSound},                     //    sound
    {"LogMemoryUsage", &CannotFail<&LogMemoryUsage>},       // 10.
    {"InitInput", &StartInput},                             //    input
    {"LogMemoryUsage", &CannotFail<&LogMemoryUsage>},       // 11.
    {"LoadHudFonts", nullptr},                              //    HUD
    {"CreateTimerSound", nullptr},                          //
    {"CreateEventSounds", nullptr},                         //
    {"Hud::CreateResources", nullptr},                      //
    {"ApplyViewDistances", nullptr},                        // 12.
    {"LoadObjValues", nullptr},                             // 13. once per process
    {"LogMemoryUsage", &CannotFail<&LogMemoryUsage>},       // 14.
    {"LogEmptyLine", &LogEmptyLine},                        //
    {"LogEmptyLine", &LogEmptyLine},                        //
    {"FrontEnd::FrontEnd", &BuildFrontEnd},                 // 15.
    {"LoadMapButtonsTexture", &LoadMapButtons},             // 16. in the front end's language
    {"FrontEnd::Run", &RunFrontEnd},                        // 17. the main loop
};

// The shutdown chain, in its order.
constexpr NamedStep kShutdown[] = {
    {"LogEmptyLine", &LogEmptyLine},                        // 1.
    {"UnloadRace", nullptr},                                //    when the race is not marked unloaded
    {"LogMemoryUsage", &CannotFail<&LogMemoryUsage>},       // 2.
    {"Hud::ReleaseResources", nullptr},                     // 3. HUD
    {"FreeHudFonts", nullptr},                              //
    {"DestroyTimerSound", nullptr},                         //
    {"DestroyEventSounds", nullptr},                        //
    {"ShutdownInput", &StopInput},                          // 4.
    {"MusicStream::ClearListener", &ClearMusicListener},    // 5. music: no next track on stop
    {"MusicStream::Stop", &StopMusicStream},                //
    {"LogEmptyLine", &LogEmptyLine},                        // 6.
    {"FrontEnd::~FrontEnd", &DestroyFrontEnd},              //
    {"FreeObjValues", nullptr},                             // 7.
    {"FreeViewDistances", nullptr},                         //
    {"ClearTexLimits", &CannotFail<&ClearTexLimits>},       //
    {"SoundSystem::Shutdown", &StopSound},                  // 8.
    {"LogEmptyLine", &LogEmptyLine},                        //
    {"ShutdownGraphics", &CannotFail<&ShutdownGraphics>},   // 9.
    {"LogEmptyLine", &LogEmptyLine},                        // 10.
    {"LogMemoryUsage", &CannotFail<&LogMemoryUsage>},       //
    {"ShowPointerInFullScreen", &ShowPointerInFullScreen},  // 11.
};

}  // namespace

std::span<const NamedStep> StartupSteps() {
    return kStartup;
}

std::span<const NamedStep> ShutdownSteps() {
    return kShutdown;
}

bool GameMain(GamePlatform& platform, StepObserver* observer, FrameListener* listener) {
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
