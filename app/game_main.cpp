#include "app/game_main.h"

#include <new>

#include "app/player_name.h"
#include "frontend/front_end.h"
#include "gfx/texture_limits.h"
#include "platform/config.h"
#include "platform/file_utils.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/random.h"
#include "platform/sdl/sdl_input_backend.h"
#include "platform/sdl/sdl_window.h"
#include "render/render_frame.h"

namespace bm {
namespace {

StepObserver g_observer = nullptr;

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
    if (!Windowed) ShowPointer(false);
    return true;
}

bool ShowPointerInFullScreen() {
    if (!Windowed) ShowPointer(true);
    return true;
}

bool BuildFrontEnd() {
    CurrentFrontEnd = new (std::nothrow) FrontEnd;
    return true;
}

bool RunFrontEnd() {
    if (CurrentFrontEnd != nullptr) CurrentFrontEnd->Run();
    return true;
}

bool DestroyFrontEnd() {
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
    {"LoadStdTextures", &LoadStdTextures},                  // 8. render device and shared graphics
    {"LogMemoryUsage", &CannotFail<&LogMemoryUsage>},       // 9.
    {"SoundSystem::Init", nullptr},                         //    sound
    {"LogMemoryUsage", &CannotFail<&LogMemoryUsage>},       // 10.
    {"InitInput", &CannotFail<&StartSdlInput>},             //    input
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
    {"LoadMapButtonsTexture", nullptr},                     // 16.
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
    {"ShutdownInput", &CannotFail<&ShutdownInput>},         // 4.
    {"MusicStream::ClearListener", nullptr},                // 5. music: no next track on stop
    {"MusicStream::Stop", nullptr},                         //
    {"LogEmptyLine", &LogEmptyLine},                        // 6.
    {"FrontEnd::~FrontEnd", &DestroyFrontEnd},              //
    {"FreeObjValues", nullptr},                             // 7.
    {"FreeViewDistances", nullptr},                         //
    {"ClearTexLimits", &CannotFail<&ClearTexLimits>},       //
    {"SoundSystem::Shutdown", nullptr},                     // 8.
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

void GameMain() {
    if (RunSteps(kStartup, g_observer)) RunSteps(kShutdown, g_observer);
}

void SetLifeStepObserver(StepObserver observer) {
    g_observer = observer;
}

}  // namespace bm
