#include "app/game_main.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "audio/sound_system.h"
#include "frontend/front_end.h"
#include "gfx/recording/recording_backend.h"
#include "platform/window/window_state.h"
#include "render/render_frame.h"
#include "tests/support/fake_audio_output.h"
#include "tests/support/fake_window_system.h"
#include "tests/support/temp_dir.h"
#include "world/obj_values.h"
#include "world/view_distances.h"

namespace bm {
namespace {

struct RecordSteps final : StepObserver {
    void OnStep(const char* name, bool) override { steps.push_back(name); }
    std::vector<std::string> steps;
};

struct CountFrames final : FrameListener {
    void OnFramePresented(uint64_t) override {
        ++frames;
        soundRan = SoundSystem::Device() != nullptr;
    }
    uint64_t frames = 0;
    bool soundRan = false;
};

// What the sound output's opening saw: its thread, and whether the
// graphics start had asked for its render backend by then (the opening
// waits for that, at most kPatience, so that a start that opens the sound
// before the graphics shows as not overlapping instead of hanging).
struct SoundOpening {
    static constexpr std::chrono::seconds kPatience{20};
    std::mutex mutex;
    std::condition_variable changed;
    bool backendAsked = false;
    bool overlapped = false;
    std::thread::id thread;
};

// The fake output, its opening recorded.
class RecordedOutput final : public AudioOutput {
public:
    explicit RecordedOutput(SoundOpening& opening)
        : opening_(opening), output_(std::make_shared<FakeAudioDevice>()) {}
    bool Open(int32_t rate, int32_t channels, OutputCaps* caps) override {
        {
            std::unique_lock lock(opening_.mutex);
            opening_.thread = std::this_thread::get_id();
            opening_.overlapped = opening_.changed.wait_for(lock, SoundOpening::kPatience,
                                                            [this] { return opening_.backendAsked; });
        }
        return output_.Open(rate, channels, caps);
    }
    std::unique_ptr<AudioStream> CreateStream(int32_t rate, int32_t channels, uint32_t frames) override {
        return output_.CreateStream(rate, channels, frames);
    }
    std::unique_ptr<SoundBuffer> CreateBuffer(const WaveFormat& format,
                                              std::span<const uint8_t> data) override {
        return output_.CreateBuffer(format, data);
    }
    std::unique_ptr<AudioStream> CreateMusicRing(int32_t rate, uint32_t frames) override {
        return output_.CreateMusicRing(rate, frames);
    }

private:
    SoundOpening& opening_;
    FakeAudioOutput output_;
};

// The game on the recording device and the fake sound output, without a
// window and without input devices.
class TestPlatform final : public GamePlatform {
public:
    WindowSystem& Windows() override { return windows; }
    std::unique_ptr<RenderBackend> CreateRenderBackend() override {
        {
            std::lock_guard lock(opening.mutex);
            opening.backendAsked = true;
        }
        opening.changed.notify_all();
        if (!withDevice) return nullptr;
        return std::make_unique<RecordingBackend>();
    }
    std::unique_ptr<InputBackend> CreateInputBackend() override { return nullptr; }
    std::unique_ptr<AudioOutput> CreateAudioOutput() override {
        return std::make_unique<RecordedOutput>(opening);
    }

    test::FakeWindowSystem windows;
    bool withDevice = true;
    SoundOpening opening;
};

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
                                                 "RestoreRotorTexture",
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
    TestPlatform platform;
    RecordSteps record;
    CountFrames frames;
    QuitRequested = true;  // the main loop ends after its first frame
    EXPECT_TRUE(GameMain(platform, &record, &frames));
    QuitRequested = false;
    const std::vector<std::string>& g_steps = record.steps;
    EXPECT_EQ(frames.frames, 1u);
    EXPECT_EQ(CurrentRenderDevice, nullptr);  // released by the shutdown
    EXPECT_TRUE(frames.soundRan);
    EXPECT_EQ(SoundSystem::Device(), nullptr);
    // The sound output opened on a thread of its own while the graphics
    // started.
    EXPECT_NE(platform.opening.thread, std::this_thread::get_id());
    EXPECT_TRUE(platform.opening.overlapped);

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
    TestPlatform platform;
    platform.withDevice = false;
    RecordSteps record;
    EXPECT_FALSE(GameMain(platform, &record));
    ASSERT_FALSE(record.steps.empty());
    EXPECT_EQ(record.steps.back(), "LoadStdTextures");
    EXPECT_EQ(CurrentFrontEnd, nullptr);
    EXPECT_EQ(CurrentRenderDevice, nullptr);
    // The sound output that opened meanwhile is closed again.
    EXPECT_TRUE(platform.opening.overlapped);
    EXPECT_EQ(SoundSystem::Device(), nullptr);
    EXPECT_FALSE(SoundSystem::State().enabled);
}

// What the data scripts of the start-up had given when the main loop ran.
struct SeeDataTables final : FrameListener {
    void OnFramePresented(uint64_t) override {
        const auto crate = ObjValues.entries.find("Crate");
        objValue = ObjValues.loaded && crate != ObjValues.entries.end() ? crate->second : -1;
        const ObjViewDist* lamp = FindObjViewDist("Lamp");
        lampFar = lamp != nullptr ? lamp->farDistance : -1.0f;
        viewDistancesLoaded = ObjViewDistMap.loaded;
    }
    int32_t objValue = -1;
    float lampFar = -1.0f;
    bool viewDistancesLoaded = false;
};

// The object values and the view distances are read once at start-up, before
// the front end runs, and emptied at shutdown (the next start reads them
// again).
TEST(GameMain, TheStartUpReadsTheObjectValuesAndViewDistancesAndTheShutdownFreesThem) {
    test::TempDir dir;
    dir.Write("stdstuff/ObjValues.lc", std::string("Crate = 40\n"));
    dir.Write("stdstuff/ObjViewDists.lc", std::string("Lamp = { 30, 10 }\n"));
    test::ScopedCurrentDir inDir(dir.path());
    FreeObjValues();
    FreeViewDistances();
    TestPlatform platform;
    SeeDataTables seen;
    QuitRequested = true;
    EXPECT_TRUE(GameMain(platform, nullptr, &seen));
    QuitRequested = false;
    EXPECT_EQ(seen.objValue, 40);
    EXPECT_TRUE(seen.viewDistancesLoaded);
    EXPECT_FLOAT_EQ(seen.lampFar, 300.0f);
    EXPECT_FALSE(ObjValues.loaded);
    EXPECT_TRUE(ObjValues.entries.empty());
    EXPECT_FALSE(ObjViewDistMap.loaded);
    EXPECT_TRUE(ObjViewDistMap.entries.empty());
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
