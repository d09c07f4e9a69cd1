// The video player, headless on OpenGL: the letter-box rule, the refusals,
// a generated clip played at its speed with its picture on the screen, and
// skipping by a new key press or controller button. The videos are paced by
// a test clock on which time passes only while the player sleeps, so every
// picture is on time however busy the machine is.

#include "audio/video_player.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio/sound_settings.h"
#include "audio/sound_system.h"
#include "gfx/gl/gl_backend.h"
#include "gfx/gl/gl_window.h"
#include "platform/clock.h"
#include "platform/config.h"
#include "platform/input/input.h"
#include "platform/window/window_state.h"
#include "render/render_frame.h"
#include "tests/support/fake_audio_output.h"
#include "tests/support/fake_input_backend.h"
#include "tests/support/fake_window_system.h"
#include "tests/support/manual_clock.h"
#include "tests/support/media_writers.h"
#include "tests/support/shared_data_pack.h"
#include "tests/support/temp_dir.h"

namespace bm::test {
namespace {

constexpr uint32_t kRed = 0xFFD02020u;
constexpr uint32_t kBlue = 0xFF2040D0u;

// Channel distance of two ARGB colours.
int ColourDistance(uint32_t a, uint32_t b) {
    int most = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const int d = static_cast<int>((a >> shift) & 0xFFu) - static_cast<int>((b >> shift) & 0xFFu);
        most = std::max(most, d < 0 ? -d : d);
    }
    return most;
}

TEST(VideoPlacementTest, AspectTable) {
    struct Case {
        int32_t width, height;
        bool wide;
    };
    for (const Case c :
         {Case{640, 360, true}, Case{640, 480, false}, Case{720, 400, true}, Case{720, 480, false},
          Case{1280, 720, true}, Case{320, 240, false}, Case{0, 0, false}})
        EXPECT_EQ(IsWideVideo(c.width, c.height), c.wide) << c.width << "x" << c.height;

    // 640 x 360 on 4:3: bars above and below.
    VideoPlacement p = PlaceVideo(4.0f / 3.0f, 640, 360);
    EXPECT_FLOAT_EQ(p.left, 0.0f);
    EXPECT_FLOAT_EQ(p.right, 1.0f);
    EXPECT_FLOAT_EQ(p.top, 0.125f);
    EXPECT_FLOAT_EQ(p.bottom, 0.875f);
    // 640 x 480 on 16:9: bars at the sides.
    p = PlaceVideo(16.0f / 9.0f, 640, 480);
    EXPECT_FLOAT_EQ(p.left, 0.125f);
    EXPECT_FLOAT_EQ(p.right, 0.875f);
    EXPECT_FLOAT_EQ(p.top, 0.0f);
    EXPECT_FLOAT_EQ(p.bottom, 1.0f);
    // Equal aspects fill the screen.
    p = PlaceVideo(16.0f / 9.0f, 720, 400);
    EXPECT_FLOAT_EQ(p.left, 0.0f);
    EXPECT_FLOAT_EQ(p.top, 0.0f);
    EXPECT_FLOAT_EQ(p.right, 1.0f);
    EXPECT_FLOAT_EQ(p.bottom, 1.0f);
}

// A window system whose pumps can play the window procedure's key state.
class ScriptedWindows final : public WindowSystem {
public:
    bool PumpMessage() override {
        ++pumps;
        if (onPump) onPump(pumps);
        return false;
    }
    void PumpPendingMessages() override { PumpMessage(); }
    void ShowErrorMessage(const char*, const char*) override {}
    void ShowPointer(bool) override {}

    int pumps = 0;
    std::function<void(int)> onPump;
};

// The input system's host: it pumps the scripted windows.
class VideoInputHost final : public InputHost {
public:
    explicit VideoInputHost(WindowSystem& windows) : windows_(windows) {}
    float FrameTime() override { return 0.02f; }
    bool FreeCameraMode() override { return false; }
    bool MenuOverRace() override { return false; }
    void WriteFrontEndKeyWord(int, uint32_t) override {}
    void PumpMessages() override { windows_.PumpPendingMessages(); }
    void SleepMilliseconds(uint32_t ms) override { bm::SleepMilliseconds(ms); }

private:
    WindowSystem& windows_;
};

class VideoTest : public ::testing::Test {
protected:
    static constexpr int kScreenWidth = 320;
    static constexpr int kScreenHeight = 240;

    void SetUp() override {
        ResetConfigForTesting();
        Config.Xres = kScreenWidth;
        Config.Yres = kScreenHeight;
        Config.Windowed = true;
        QuitRequested = false;
        ClearKeyboardState();
        cwd_ = std::make_unique<ScopedCurrentDir>(dir.path());
        window_ = GlWindow::Create(kScreenWidth, kScreenHeight);
        if (!window_) GTEST_SKIP() << "no SDL video";
        std::unique_ptr<RenderBackend> backend = CreateGlBackend(window_->window());
        if (!backend) GTEST_SKIP() << "no OpenGL 3.3 context";
        ASSERT_TRUE(LoadStdTextures(std::move(backend), windows));
        // The game has shown frames before any video: the first presents
        // (which set up the driver's window copy) are not the video's.
        for (int i = 0; i < 2; ++i) {
            BeginFrame();
            PresentFrame();
        }
        windows.pumps = 0;
    }

    void TearDown() override {
        if (InputRunning()) ShutdownInput();
        if (CurrentRenderDevice != nullptr) ShutdownGraphics();
        window_.reset();
        SoundSystem::Shutdown();
        SetSoundEnableSetting(true);
        ResetConfigForTesting();
        QuitRequested = false;
        ClearKeyboardState();
    }

    // The last presented picture as ARGB words, rows from the top.
    std::vector<uint32_t> Screen() {
        RenderBackend* backend = CurrentRenderDevice->backend();
        SurfaceRef plain =
            backend->CreateOffscreenPlainSurface(kScreenWidth, kScreenHeight, D3DFormat::A8R8G8B8);
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(backend->GetFrontBufferData(plain.get()));
        EXPECT_TRUE(ReadSurfacePixels(backend, plain.get(), &bytes));
        std::vector<uint32_t> words(bytes.size() / 4);
        for (size_t i = 0; i < words.size(); ++i)
            words[i] = static_cast<uint32_t>(bytes[i * 4]) | (static_cast<uint32_t>(bytes[i * 4 + 1]) << 8) |
                       (static_cast<uint32_t>(bytes[i * 4 + 2]) << 16) |
                       (static_cast<uint32_t>(bytes[i * 4 + 3]) << 24);
        return words;
    }
    uint32_t Pixel(const std::vector<uint32_t>& screen, int x, int y) const {
        return screen[static_cast<size_t>(y) * kScreenWidth + static_cast<size_t>(x)];
    }

    // Writes a clip as "Videos/<name>.wmv".
    std::string WriteClip(const std::string& name, const VideoClip& clip) {
        const std::vector<uint8_t> bytes = WriteWmvFile(clip);
        EXPECT_FALSE(bytes.empty());
        dir.Write("Videos/" + name + ".wmv", bytes);
        return "Videos\\" + name + ".wmv";
    }

    // Times one PlayVideo on the test clock.
    bool Play(const std::string& path, double* seconds = nullptr) {
        const double start = clock.Seconds();
        const bool played = PlayVideo(path, clock);
        if (seconds != nullptr) *seconds = clock.Seconds() - start;
        return played;
    }

    TempDir dir;
    ManualClock clock;
    ScriptedWindows windows;
    std::unique_ptr<ScopedCurrentDir> cwd_;
    std::unique_ptr<GlWindow> window_;
};

TEST_F(VideoTest, VideosOffOrAMissingFileGiveFalse) {
    VideoClip clip;
    clip.seconds = 0.4;
    const std::string path = WriteClip("clip", clip);
    Config.PlayVideos = false;
    EXPECT_FALSE(Play(path));
    EXPECT_EQ(windows.pumps, 0);  // not even the black frame
    Config.PlayVideos = true;
    EXPECT_FALSE(Play("Videos\\Missing.wmv"));
    dir.Write("Videos/Noise.wmv", std::string(4096, 'n'));
    EXPECT_FALSE(Play("Videos\\Noise.wmv"));
    EXPECT_FALSE(Play("..\\outside.wmv"));
    // The extension is the player's: "clip.xyz" plays "clip.WMV" (any case).
    EXPECT_TRUE(Play("Videos\\clip.xyz"));
}

TEST_F(VideoTest, ATwoSecondClipPlaysAtItsSpeedAndShowsItsPicture) {
    VideoClip clip;
    clip.width = 320;
    clip.height = 240;
    clip.seconds = 2.0;
    clip.fill = SplitFrames(kRed, kBlue);
    const std::string path = WriteClip("split", clip);
    double seconds = 0.0;
    EXPECT_TRUE(Play(path, &seconds));
    // The last of 50 pictures at 25 per second has its 40 ms.
    EXPECT_NEAR(seconds, 2.0, 0.011);
    const VideoStatistics& stats = LastVideoStatistics();
    EXPECT_NEAR(stats.seconds, 2.0, 0.011);
    EXPECT_EQ(stats.width, 320);
    EXPECT_EQ(stats.height, 240);
    EXPECT_EQ(stats.picturesShown, 50);
    EXPECT_EQ(stats.picturesDropped, 0);
    EXPECT_FALSE(stats.withSound);
    EXPECT_FALSE(stats.skipped);
    // The last picture stays on the screen: red on the left, blue on the right.
    const std::vector<uint32_t> screen = Screen();
    EXPECT_LE(ColourDistance(Pixel(screen, 40, 120), kRed), 24) << std::hex << Pixel(screen, 40, 120);
    EXPECT_LE(ColourDistance(Pixel(screen, 280, 120), kBlue), 24) << std::hex << Pixel(screen, 280, 120);
    EXPECT_LE(ColourDistance(Pixel(screen, 2, 2), kRed), 24);
    EXPECT_LE(ColourDistance(Pixel(screen, 317, 237), kBlue), 24);
}

// The data pack's opening videos play to their end: the chain of the
// opening does not stop for a missing or unplayable one.
TEST_F(VideoTest, TheDataPacksOpeningVideosPlayToTheirEnd) {
    ASSERT_TRUE(CopyDataPack(dir.path()));
    for (const char* path : {"Videos\\NVX.wmv", "Videos\\Korvane.wmv"}) {
        SCOPED_TRACE(path);
        EXPECT_TRUE(Play(path));
        const VideoStatistics& stats = LastVideoStatistics();
        EXPECT_EQ(stats.width, 640);
        EXPECT_EQ(stats.height, 360);
        EXPECT_GE(stats.picturesShown, 50);
        EXPECT_FALSE(stats.skipped);
    }
}

TEST_F(VideoTest, AWideClipOnAFourByThreeScreenGetsBarsAboveAndBelow) {
    VideoClip clip;
    clip.width = 320;
    clip.height = 180;
    clip.seconds = 0.4;
    clip.fill = SolidFrames(kRed);
    EXPECT_TRUE(Play(WriteClip("wide", clip)));
    const std::vector<uint32_t> screen = Screen();
    // 240 rows: 30 black, 180 picture, 30 black.
    for (const int y : {0, 25, 214, 239})
        EXPECT_EQ(Pixel(screen, 160, y) & 0xFFFFFFu, 0u) << y;
    for (const int y : {34, 120, 205})
        EXPECT_LE(ColourDistance(Pixel(screen, 160, y), kRed), 24) << y;
    EXPECT_LE(ColourDistance(Pixel(screen, 1, 120), kRed), 24);
}

TEST_F(VideoTest, TheSoundtrackPlaysThroughTheOutputAndPacesThePictures) {
    auto device = std::make_shared<FakeAudioDevice>();
    device->musicRealTime = true;
    device->musicClock = &clock;
    SetSoundEnableSetting(true);
    SetSampleRateSetting(48000);
    ASSERT_TRUE(SoundSystem::Init(std::make_unique<FakeAudioOutput>(device)));
    VideoClip clip;
    clip.seconds = 2.0;
    clip.soundRate = 44100;
    clip.fill = SolidFrames(kBlue);
    double seconds = 0.0;
    EXPECT_TRUE(Play(WriteClip("sound", clip), &seconds));
    EXPECT_NEAR(seconds, 2.0, 0.011);
    EXPECT_TRUE(LastVideoStatistics().withSound);
    EXPECT_EQ(LastVideoStatistics().picturesShown, 50);
    EXPECT_EQ(LastVideoStatistics().picturesDropped, 0);
    auto ring = device->LastMusicRing();
    ASSERT_NE(ring, nullptr);
    std::lock_guard<std::mutex> lock(ring->mutex);
    EXPECT_TRUE(ring->released);
    EXPECT_EQ(ring->rate, 48000);
    // It played about the clip's length (at most one ring step more).
    EXPECT_NEAR(static_cast<double>(ring->framesPlayed) / 48000.0, 2.0, 0.12);
}

TEST_F(VideoTest, AnInjectedKeyDownSkipsAndAHeldKeyDoesNot) {
    VideoClip clip;
    clip.seconds = 2.0;
    const std::string path = WriteClip("keys", clip);
    // The window procedure sees a key go down (not an auto-repeat) at the
    // 10th pump.
    windows.onPump = [](int pump) {
        if (pump == 10) {
            KeyEvent = 1;
            KeyPressed = 1;
        }
    };
    double seconds = 0.0;
    EXPECT_FALSE(Play(path, &seconds));
    EXPECT_LT(seconds, 1.0);
    EXPECT_TRUE(LastVideoStatistics().skipped);
    EXPECT_GE(LastVideoStatistics().picturesShown, 1);

    // A key held from before only repeats: the video plays to its end.
    windows.pumps = 0;
    windows.onPump = [](int) {
        KeyEvent = 1;
        LastKeyCode = 0x20;
    };
    EXPECT_TRUE(Play(path));
    EXPECT_FALSE(LastVideoStatistics().skipped);
}

TEST_F(VideoTest, ANewControllerButtonSkipsAndAHeldOneDoesNot) {
    VideoClip clip;
    clip.seconds = 1.0;
    const std::string path = WriteClip("pad", clip);
    auto backend = std::make_unique<FakeInputBackend>();
    FakeInputBackend* fake = backend.get();
    const int pad = fake->AddJoystick(FakeInputBackend::JoystickModel{});
    VideoInputHost host(windows);
    InitInput(std::move(backend), host);
    // Held from the menu into the video.
    fake->SetButton(pad, 0, true);
    for (int i = 0; i < 6; ++i)
        PollInput(false);
    EXPECT_TRUE(Play(path));
    // Released, then pressed during the video.
    fake->SetButton(pad, 0, false);
    PollInput(false);
    const int pressAt = fake->UpdateCount() + 10;
    fake->onUpdate = [fake, pad, pressAt](int update) {
        if (update == pressAt) fake->SetButton(pad, 1, true);
    };
    double seconds = 0.0;
    EXPECT_FALSE(Play(path, &seconds));
    EXPECT_LT(seconds, 0.9);
}

TEST_F(VideoTest, TheQuitRequestEndsTheVideoAsPlayed) {
    VideoClip clip;
    clip.seconds = 2.0;
    const std::string path = WriteClip("quit", clip);
    windows.onPump = [](int pump) {
        if (pump == 8) QuitRequested = true;
    };
    double seconds = 0.0;
    EXPECT_TRUE(Play(path, &seconds));
    EXPECT_LT(seconds, 1.0);
}

TEST_F(VideoTest, ADamagedClipEndsWithoutSpinning) {
    VideoClip clip;
    clip.seconds = 2.0;
    clip.fill = [](int32_t frame, uint32_t* argb, int32_t w, int32_t h) {
        // Changing pictures, so every frame carries data.
        for (int32_t i = 0; i < w * h; ++i)
            argb[i] = 0xFF000000u | static_cast<uint32_t>((i * 31 + frame * 977) & 0xFFFFFF);
    };
    std::vector<uint8_t> bytes = WriteWmvFile(clip);
    ASSERT_FALSE(bytes.empty());
    for (size_t i = bytes.size() / 3; i < bytes.size(); i += 3)
        bytes[i] = static_cast<uint8_t>(bytes[i] ^ 0x5A);
    dir.Write("Videos/damaged.wmv", bytes);
    double seconds = 0.0;
    Play("Videos\\damaged.wmv", &seconds);  // either answer; it must end
    EXPECT_LT(seconds, 2.5);
    // Every pass over the loop either showed a picture or slept.
    const VideoStatistics& stats = LastVideoStatistics();
    EXPECT_LE(windows.pumps, clock.Sleeps() + stats.picturesShown + 8);
    // A picture stream that holds nothing: over at once, as played.
    VideoClip empty;
    empty.seconds = 0.0;
    const std::string nothing = WriteClip("nothing", empty);
    EXPECT_TRUE(Play(nothing, &seconds));
    EXPECT_LT(seconds, 0.5);
    EXPECT_EQ(LastVideoStatistics().picturesShown, 0);
    // Cut short: ends at the data's end.
    bytes.resize(bytes.size() / 2);
    dir.Write("Videos/short.wmv", bytes);
    EXPECT_TRUE(Play("Videos\\short.wmv", &seconds));
    EXPECT_LT(seconds, 2.5);
}

}  // namespace
}  // namespace bm::test
