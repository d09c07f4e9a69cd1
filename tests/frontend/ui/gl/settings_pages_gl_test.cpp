// The settings pages on the data pack, drawn on OpenGL: the options page,
// the controls page of the keyboard and the savegame page in manage mode in
// each language, and in English the statistics, the input devices and the
// music manager; and the credits roll on the device: a frame of the pack's
// text, and the roll's own loop, which a key skips.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "audio/playlist.h"
#include "camera/render_view.h"
#include "control/race_load.h"
#include "frontend/front_end.h"
#include "frontend/game_options.h"
#include "frontend/pages/controls_page.h"
#include "frontend/pages/credits_roll.h"
#include "frontend/pages/input_device_page.h"
#include "frontend/pages/music_manager_page.h"
#include "frontend/pages/options_page.h"
#include "frontend/pages/savegame_page.h"
#include "frontend/pages/statistics_page.h"
#include "frontend/savegame.h"
#include "frontend/ui/ui_root.h"
#include "gfx/gl/gl_backend.h"
#include "gfx/gl/gl_window.h"
#include "hud/core/hud_batch.h"
#include "hud/core/vec_text.h"
#include "platform/config.h"
#include "platform/data_folder.h"
#include "platform/input/input.h"
#include "race/race_loader.h"
#include "render/lost_device.h"
#include "render/render_frame.h"
#include "tests/frontend/ui/gl/page_picture.h"
#include "tests/frontend/ui/gl/ui_picture.h"
#include "tests/passes/gl/picture_files.h"
#include "tests/support/fake_input_backend.h"
#include "tests/support/fake_window_system.h"
#include "tests/support/shared_data_pack.h"
#include "tests/support/temp_dir.h"

namespace bm {
namespace {

// Used for the window, the configuration and the pictures alike, so a change here makes the stored
// references unusable.
constexpr int kSettingsWidth = 480;
constexpr int kSettingsHeight = 270;

// An input host that never waits.
class QuietHost final : public InputHost {
public:
    // A constant step instead of a clock keeps input timing the same on every run.
    float FrameTime() override { return 1.0f / 30.0f; }
    bool FreeCameraMode() override { return false; }
    bool MenuOverRace() override { return false; }
    void WriteFrontEndKeyWord(int, uint32_t) override {}
    void PumpMessages() override {}
    void SleepMilliseconds(uint32_t) override {}
};

// One window, device and input setup serves the whole series of pages, while CheckPagePicture
// builds a new FrontEnd for each. The savegames must be written before the first page is drawn,
// and the global state is put back at the end.
TEST(SettingsPagesGl, TheOptionsControlsAndSavegamePagesMatchTheirReferences) {
    const test::TempDir game;
    ASSERT_TRUE(test::CopyDataPack(game.path()));
    // Declared after game, so it is destroyed first, ahead of the folder it points into.
    test::ScopedCurrentDir cwd(game.path());
    // The options page reads "Config.ini" of a data folder of its own.
    const char* oldHome = std::getenv("XDG_DATA_HOME");
    // The value is copied because setenv may invalidate the pointer from getenv. Afterwards
    // oldHome is just tested for null.
    const std::string keptHome = oldHome != nullptr ? oldHome : "";
    game.MakeDir("data");
    ::setenv("XDG_DATA_HOME", (game.path() + "/data").c_str(), 1);
    // Comes after the variable is changed, as a folder worked out earlier could otherwise stay in
    // use.
    ResetDataFolderForTesting();
    ResetConfigForTesting();
    Config.Xres = kSettingsWidth;
    Config.Yres = kSettingsHeight;
    Config.Windowed = true;
    RaceReady.store(0);
    std::unique_ptr<GlWindow> window = GlWindow::Create(kSettingsWidth, kSettingsHeight);
    if (!window) GTEST_SKIP() << "no SDL video";
    std::unique_ptr<RenderBackend> backend = CreateGlBackend(window->window());
    if (!backend) GTEST_SKIP() << "no OpenGL 3.3 context";
    test::FakeWindowSystem windows;
    // A fixed list of display modes, so the options page does not vary with the machine's screen.
    windows.modes = {{1024, 768, 60}, {1280, 720, 60}, {1280, 800, 60}, {1920, 1080, 60}};
    windows.desktop = {1920, 1080, 60};
    ASSERT_TRUE(LoadStdTextures(std::move(backend), windows));
    // The keyboard in slot 0 and a pad in slot 1.
    QuietHost host;
    auto input = std::make_unique<FakeInputBackend>();
    input->AddKeyboard();
    FakeInputBackend::JoystickModel pad;
    pad.name = "Pad";
    input->AddJoystick(pad);
    // Takes over the backend, while host stays a local of this test and has to live until
    // ShutdownInput.
    InitInput(std::move(input), host);
    PollInput(false);
    PollInput(false);
    // The playlist is global, so it is emptied to give the music page a known start.
    MusicPlaylist() = Playlist{};

    auto draw = [&](const char* name, int32_t language, const std::function<Widget*(FrontEnd&)>& open) {
        test::CheckPagePicture(windows, game.path(), name, language, kSettingsWidth, kSettingsHeight, open);
    };
    // Two savegames besides the current career's.
    {
        // Writes into the folder that CheckPagePicture later gives its own front ends. "Racer" is
        // the career name used there too, so the savegame page meets three saves, one of them its
        // own. The block ends this FrontEnd before the first page builds another.
        FrontEnd frontEnd(windows);
        frontEnd.Saves = SaveFolder{game.path()};
        for (const char* name : {"Mira", "Jonas", "Racer"}) {
            ResetGameState(frontEnd, name);
            ASSERT_TRUE(SaveSavegame(frontEnd.Saves, frontEnd.SaveGame, frontEnd));
        }
    }
    const struct {
        int32_t language;
        const char* suffix;
    } languages[] = {{2, "de"}, {3, "en"}, {4, "fr"}};
    for (const auto& l : languages) {
        // The temporary string lives until the end of the full expression, so its c_str stays
        // valid throughout the draw call.
        draw((std::string("options_page_") + l.suffix).c_str(), l.language,
             [](FrontEnd& f) { return CreateOptionsPage(f.Root, f); });
        draw((std::string("controls_page_") + l.suffix).c_str(), l.language,
             [](FrontEnd& f) { return CreateControlsPage(1, f.Root, f); });
        draw((std::string("savegame_page_") + l.suffix).c_str(), l.language,
             [](FrontEnd& f) { return CreateSavegamePage(f.Root, f, true, true); });
    }
    draw("statistics_page_en", 3, [](FrontEnd& f) -> Widget* {
        // The figures are set inside the callback because CheckPagePicture creates the FrontEnd
        // and resets its game state before calling it. A float has steps of 8 at this size, so the
        // stored value is 123456792.
        f.Options->PlayerStatsFloat[0] = 123456789.0f;
        f.Options->PlayerStats64[0] = 250000;
        f.Options->PlayerStats64[1] = 180000;
        f.Options->PlayerStats[11] = 3;
        f.Options->PlayerStats[12] = 1;
        return CreateStatisticsPage(f.Root, f);
    });
    draw("input_devices_en", 3, [](FrontEnd& f) { return CreateInputDevicePage(f.Root, f); });
    draw("music_manager_en", 3, [](FrontEnd& f) { return CreateMusicManagerPage(f.Root, f); });
    // Music and playlist are global and would otherwise carry over into later tests.
    StopMusic();
    MusicPlaylist() = Playlist{};
    // Input goes while its host still exists, and the graphics go before the window that carries
    // their context.
    ShutdownInput();
    ShutdownGraphics();
    window.reset();
    // Unset and empty are different states that keptHome alone cannot tell apart, so the old
    // pointer decides whether the variable is restored or removed.
    if (oldHome != nullptr) {
        ::setenv("XDG_DATA_HOME", keptHome.c_str(), 1);
    } else {
        ::unsetenv("XDG_DATA_HOME");
    }
    // Has to follow the restored variable, so that later tests find the usual data folder again.
    ResetDataFolderForTesting();
    ResetConfigForTesting();
}

// A host that presses a key on the keyboard at a given pump.
class KeyAtPump final : public InputHost {
public:
    // Keeps a reference to a backend that InitInput owns, so PumpMessages must not run after that
    // backend is gone.
    explicit KeyAtPump(FakeInputBackend& input) : input_(input) {}
    float FrameTime() override { return 1.0f / 30.0f; }
    bool FreeCameraMode() override { return false; }
    bool MenuOverRace() override { return false; }
    void WriteFrontEndKeyWord(int, uint32_t) override {}
    void PumpMessages() override {
        // The count rises before the comparison, so from zero a pressAt of 4 presses the key
        // during the fourth pump. Equality holds once, and the key then stays down because nothing
        // here lets it go.
        if (++pumps == pressAt) input_.SetKey(57, true);
    }
    void SleepMilliseconds(uint32_t) override {}
    int pumps = 0;
    // The count starts at 0 and rises, so -1 means no key press until a test sets a target.
    int pressAt = -1;

private:
    FakeInputBackend& input_;
};

// Checks the roll in two parts: a single frame at a chosen scroll position, compared as a picture,
// and then the real loop, ended by a simulated key. The first part calls the layout and drawing
// functions directly, so it needs no FrontEnd and no input.
TEST(SettingsPagesGl, TheCreditsRollDrawsThePacksTextAndAKeySkipsIt) {
    const test::TempDir game;
    ASSERT_TRUE(test::CopyDataPack(game.path()));
    test::ScopedCurrentDir cwd(game.path());
    ResetConfigForTesting();
    Config.Xres = kSettingsWidth;
    Config.Yres = kSettingsHeight;
    Config.Windowed = true;
    std::unique_ptr<GlWindow> window = GlWindow::Create(kSettingsWidth, kSettingsHeight);
    if (!window) GTEST_SKIP() << "no SDL video";
    std::unique_ptr<RenderBackend> backend = CreateGlBackend(window->window());
    if (!backend) GTEST_SKIP() << "no OpenGL 3.3 context";
    test::FakeWindowSystem windows;
    ASSERT_TRUE(LoadStdTextures(std::move(backend), windows));
    // The HUD's buffers and fonts come first, since the credits are drawn with the HUD's fonts
    // through HudCreditsFonts.
    CreateHudBuffers();
    LoadHudFonts();
    const HudScreen& screen = RaceViews[0].hud;
    // The scroll offset and the visible height below are taken from this value, so zero would
    // leave nothing to draw.
    ASSERT_GT(screen.layoutHeight, 0.0f);

    // A frame with the text's head a third of the way up the screen.
    std::string text;
    ASSERT_TRUE(ReadCreditsText(text));
    const CreditsFonts fonts = HudCreditsFonts();
    // Lines are laid out for the HUD's layout width, in the units that DrawCreditsFrame gets with
    // the same screen.
    const CreditsLayout layout = LayoutCredits(text, fonts, screen.layoutWidth);
    ASSERT_FALSE(layout.runs.empty());
    RenderDevice* device = CurrentRenderDevice;
    // No painter or DrawUiPicture is involved here, so the test sets target and viewport and
    // clears the buffer itself.
    device->SetRenderTarget(0, device->back_buffer());
    device->SetViewport(Viewport{0, 0, kSettingsWidth, kSettingsHeight, 0.0f, 1.0f});
    device->ClearViewport(3, 0xFF000000u, 1.0f);
    // Offset and height are in layout units and not in pixels. A layout height of 500, for
    // example, would give an offset of -300.
    DrawCreditsFrame(layout, fonts, screen, 0, -screen.layoutHeight * 0.6f, screen.layoutHeight);
    device->CommitState();
    test::Picture p;
    p.width = kSettingsWidth;
    p.height = kSettingsHeight;
    ASSERT_TRUE(
        ReadSurfacePixels(device->backend(), device->back_buffer()->backend_surface().get(), &p.bgra));
    (void)test::CompareWithReferenceIn(p, "tests/frontend/ui/gl/reference", "credits_roll_en");

    // The roll's own loop on the device: a key skips it after a few frames,
    // and the text's code page is given back.
    auto input = std::make_unique<FakeInputBackend>();
    // Taken before the move below empties the unique_ptr; the object itself stays at the same
    // address.
    FakeInputBackend& keys = *input;
    input->AddKeyboard();
    KeyAtPump host(keys);
    InitInput(std::move(input), host);
    // The pointer is kept to compare the table's identity after the roll, not its contents.
    const uint32_t* keptTable = CurrentVecTextCodePage().table;
    {
        FrontEnd frontEnd(windows);
        // Counted from the present value, because pumps may have run already: with 2 so far the
        // key goes down at the sixth.
        host.pressAt = host.pumps + 4;
        // False is the result expected for a skipped roll. The equal counts that follow show that
        // the loop ended without pumping again after the key.
        EXPECT_FALSE(RunCreditsRoll(frontEnd));
        EXPECT_EQ(host.pumps, host.pressAt);
    }
    EXPECT_EQ(CurrentVecTextCodePage().table, keptTable);
    // Buffers and fonts of the HUD are released while the device still exists, and the window goes
    // after the graphics.
    ShutdownInput();
    ReleaseHudBuffers();
    FreeHudFonts();
    ShutdownGraphics();
    window.reset();
    ResetConfigForTesting();
}

}  // namespace
}  // namespace bm
