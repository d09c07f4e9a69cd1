#include "app/game_main.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "frontend/front_end.h"
#include "gfx/recording/recording_backend.h"
#include "platform/window_state.h"
#include "render/render_frame.h"

namespace bm {
namespace {

std::vector<std::string> g_steps;
void Record(const char* name, bool) {
    g_steps.push_back(name);
}

uint64_t g_frames = 0;
void CountFrame(uint64_t) {
    ++g_frames;
}

// The game's graphics on the recording backend (there is no window here).
std::unique_ptr<RenderBackend> RecordingDevice() {
    return std::make_unique<RecordingBackend>();
}
std::unique_ptr<RenderBackend> NoDevice() {
    return nullptr;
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
    g_frames = 0;
    SetRenderBackendFactory(&RecordingDevice);
    SetLifeStepObserver(&Record);
    SetFramePresentedObserver(&CountFrame);
    QuitRequested = true;  // the main loop ends after its first frame
    GameMain();
    QuitRequested = false;
    SetFramePresentedObserver(nullptr);
    SetLifeStepObserver(nullptr);
    SetRenderBackendFactory(nullptr);
    EXPECT_EQ(g_frames, 1u);
    EXPECT_EQ(CurrentRenderDevice, nullptr);  // released by the shutdown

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

TEST(GameMain, WithoutARenderDeviceTheGameEndsRightAfterTheGraphicsStart) {
    g_steps.clear();
    SetRenderBackendFactory(&NoDevice);
    SetLifeStepObserver(&Record);
    GameMain();
    SetLifeStepObserver(nullptr);
    SetRenderBackendFactory(nullptr);
    ASSERT_FALSE(g_steps.empty());
    EXPECT_EQ(g_steps.back(), "LoadStdTextures");
    EXPECT_EQ(CurrentFrontEnd, nullptr);
    EXPECT_EQ(CurrentRenderDevice, nullptr);
}

TEST(GameMain, EveryStepOfTheTablesIsNamed) {
    for (const auto& steps : {StartupSteps(), ShutdownSteps()}) {
        for (const NamedStep& step : steps)
            EXPECT_NE(std::string(step.name), "");
    }
    EXPECT_EQ(std::string(StartupSteps().back().name), "FrontEnd::Run");
}

}  // namespace
}  // namespace bm
