#include "app/game_main.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "frontend/front_end.h"
#include "platform/window_state.h"

namespace bm {
namespace {

std::vector<std::string> g_steps;
void Record(const char* name, bool) {
    g_steps.push_back(name);
}

// The chains in the order the game has to keep; the empty log lines and
// memory lines are left out.
const std::vector<std::string> kStartupOrder = {"StirSimpleRandomFromClock",
                                                "SetPlayerNames",
                                                "LogMemoryTotals",
                                                "HidePointerInFullScreen",
                                                "LoadStdTextures",
                                                "SoundSystem::Init",
                                                "InitInput",
                                                "LoadHudFonts",
                                                "CreateTimerSound",
                                                "CreateEventSounds",
                                                "Hud::CreateResources",
                                                "ApplyViewDistances",
                                                "LoadObjValues",
                                                "FrontEnd::FrontEnd",
                                                "LoadMapButtonsTexture",
                                                "FrontEnd::Run"};
const std::vector<std::string> kShutdownOrder = {"UnloadRace",
                                                 "Hud::ReleaseResources",
                                                 "FreeHudFonts",
                                                 "DestroyTimerSound",
                                                 "DestroyEventSounds",
                                                 "ShutdownInput",
                                                 "MusicStream::ClearListener",
                                                 "MusicStream::Stop",
                                                 "FrontEnd::~FrontEnd",
                                                 "FreeObjValues",
                                                 "FreeViewDistances",
                                                 "ClearTexLimits",
                                                 "SoundSystem::Shutdown",
                                                 "ShutdownGraphics",
                                                 "ShowPointerInFullScreen"};

std::vector<std::string> WithoutLogSteps(const std::vector<std::string>& steps) {
    std::vector<std::string> out;
    for (const std::string& s : steps) {
        if (s != "LogEmptyLine" && s != "LogMemoryUsage") out.push_back(s);
    }
    return out;
}

TEST(GameMain, RunsTheStartUpTheMainLoopAndTheShutdownInTheirOrder) {
    g_steps.clear();
    SetLifeStepObserver(&Record);
    QuitRequested = true;  // the main loop ends after its first frame
    GameMain();
    QuitRequested = false;
    SetLifeStepObserver(nullptr);

    std::vector<std::string> expected = kStartupOrder;
    expected.insert(expected.end(), kShutdownOrder.begin(), kShutdownOrder.end());
    EXPECT_EQ(WithoutLogSteps(g_steps), expected);
    EXPECT_EQ(CurrentFrontEnd, nullptr);

    // The shutdown opens with the race unload: a race still loaded is gone
    // before the HUD, the input, the front end and the graphics go.
    const auto run = std::find(g_steps.begin(), g_steps.end(), "FrontEnd::Run");
    ASSERT_NE(run, g_steps.end());
    EXPECT_EQ(*(run + 1), "LogEmptyLine");
    EXPECT_EQ(*(run + 2), "UnloadRace");
}

TEST(GameMain, EveryStepOfTheTablesIsNamed) {
    for (const auto& steps : {StartupSteps(), ShutdownSteps()}) {
        for (const LifeStep& step : steps)
            EXPECT_NE(std::string(step.name), "");
    }
    EXPECT_EQ(std::string(StartupSteps().back().name), "FrontEnd::Run");
}

}  // namespace
}  // namespace bm
