// The options page: the display modes as listed, the value mapping of the
// rows ("Config.ini" to the shown value and back), the window sizes, the
// keys, and the apply step that writes only after a change and keeps every
// other line of "Config.ini".

#include "frontend/pages/options_page.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "frontend/front_end.h"
#include "frontend/pages/main_menu_page.h"
#include "frontend/ui/frame_box.h"
#include "frontend/ui/image_widgets.h"
#include "frontend/ui/ui_input.h"
#include "platform/config.h"
#include "platform/data_folder.h"
#include "platform/ini_file.h"
#include "platform/window/window_state.h"
#include "render/lost_device.h"
#include "tests/frontend/ui/widget_kit.h"
#include "tests/support/career_tables.h"
#include "tests/support/fake_window_system.h"
#include "tests/support/setup_texts.h"
#include "tests/support/temp_dir.h"

namespace bm {
namespace {

// Describes a graphics adapter by hand, so the tests need no real one. The numbers in samples are
// used directly as indices into the support table: {2, 4} marks slots 2 and 4 beside slot 0, which
// is set in any case. A number must therefore lie within that table.
AdapterModes Adapter(std::vector<ScreenMode> modes, ScreenMode desktop, std::vector<int32_t> samples = {}) {
    AdapterModes a;
    a.modes = std::move(modes);
    a.desktop = desktop;
    a.multisampleSupport[0] = 1;
    for (const int32_t n : samples)
        a.multisampleSupport[n] = 1;
    return a;
}

// The modes come unsorted. 1024x768 at 75 and at 60 gives one entry, and 1280x800 sorts before
// 1280x1024 because height decides between equal widths. The minimum of 512 is for the width:
// 640x480 stays, 480x360 goes. 1366x768 is not exactly 16:9 but gets that name; 2560x1080 fits no
// name, and 1080 x 16 / 2560 = 6.75 is expected as 6.7, not 6.8.
TEST(OptionsModes, OneEntryPerSizeAscendingWithTheAspectNames) {
    const AdapterModes adapter = Adapter({{1280, 1024, 60},
                                          {1024, 768, 75},
                                          {1366, 768, 60},
                                          {1024, 768, 60},
                                          {1280, 800, 60},
                                          {640, 480, 60},
                                          {480, 360, 60},
                                          {2560, 1080, 60}},
                                         {1366, 768, 60});
    std::vector<DisplayModeEntry> entries;
    int32_t desktop = -1;
    ASSERT_TRUE(ListDisplayModes(adapter, entries, desktop));
    std::vector<std::string> labels;
    for (const DisplayModeEntry& e : entries)
        labels.push_back(e.label);
    EXPECT_EQ(labels,
              (std::vector<std::string>{"640x480  (4:3)", "1024x768  (4:3)", "1280x800  (16:10)",
                                        "1280x1024  (5:4)", "1366x768  (16:9)", "2560x1080  (16:6.7)"}));
    // An index into the sorted list, not into the adapter's modes: 1366x768 is third as given but
    // fifth after sorting.
    EXPECT_EQ(desktop, 4);
    // None of 512 pixels or more: nothing to list.
    EXPECT_FALSE(ListDisplayModes(Adapter({{480, 360, 60}}, {480, 360, 60}), entries, desktop));
}

// The 200 widths run from 600 to 799, all different and above the minimum, so neither merging nor
// the size limit can shorten the list; the cap alone does.
TEST(OptionsModes, AtMostNinetySixEntries) {
    std::vector<ScreenMode> modes;
    for (int32_t i = 0; i < 200; ++i)
        modes.push_back({600 + i, 400, 60});
    std::vector<DisplayModeEntry> entries;
    int32_t desktop = -1;
    ASSERT_TRUE(ListDisplayModes(Adapter(modes, {1, 1, 0}), entries, desktop));
    EXPECT_EQ(entries.size(), kMaxDisplayModes);
    EXPECT_EQ(desktop, 0) << "a desktop that is not listed: the first entry";
}

// One stored setting and its way through both functions: index is the position in the row's list
// of values, with 0 for off, and written is the type that this position maps back to.
struct AntiAliasCase {
    std::vector<int32_t> supported;
    int32_t stored;
    int32_t index;
    int32_t written;
};

TEST(OptionsAntiAlias, StoredTypeToValueAndBack) {
    // The largest supported type not above the stored one wins. With {2, 4} the positions 0, 1, 2
    // stand for 0, 2, 4, so a stored 3 gives position 1 and is written back as 2, while 16 and 99
    // end at position 2. Negative numbers, 1, and an adapter without samples give 0.
    const AntiAliasCase cases[] = {
        {{2, 4}, 3, 1, 2},  {{2, 4}, 4, 2, 4},  {{2, 4}, 0, 0, 0}, {{2, 4}, 1, 0, 0},    {{2, 4}, 16, 2, 4},
        {{2, 4}, 99, 2, 4}, {{2, 4}, -5, 0, 0}, {{}, 8, 0, 0},     {{2, 4, 8}, 6, 2, 4}, {{2, 4, 8}, 8, 3, 8},
    };
    for (const AntiAliasCase& c : cases) {
        const AdapterModes a = Adapter({}, {}, c.supported);
        EXPECT_EQ(AntiAliasIndex(a.multisampleSupport, c.stored), c.index) << c.stored;
        // Takes the expected index, not the result of the call above, so a failure in one
        // direction does not cause one in the other.
        EXPECT_EQ(AntiAliasType(a.multisampleSupport, c.index), c.written) << c.stored;
    }
}

// Runs the page against a real "Config.ini" in a temporary data folder. The environment variable,
// the working directory and the global flags belong to the whole process, so SetUp and TearDown
// have to stay in step.
class OptionsPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("XDG_DATA_HOME");
        hadDataHome_ = old != nullptr;
        // Copied, because the pointer from getenv may not survive the setenv below. The separate
        // flag tells an unset variable from an empty one, which TearDown restores differently.
        oldDataHome_ = old != nullptr ? old : "";
        dir_.MakeDir("data");
        ::setenv("XDG_DATA_HOME", (dir_.path() + "/data").c_str(), 1);
        // The resets follow the change of the variable, here and in TearDown, so that no folder or
        // setting from before the change is carried over.
        ResetDataFolderForTesting();
        ResetConfigForTesting();
        dir_.Write("FrontEnd2/FrontEnd.ds", test::CareerTables().Build());
        dir_.Write("FrontEnd2/Fonts/VecFontNu.vtf", test::HalfEmFont());
        dir_.Write("FrontEnd2/Fonts/VecFontNu_B.vtf", test::HalfEmFont());
        dir_.Write("SetUp_Loka.ini", test::SetupLanguageIni());
        cwd_ = std::make_unique<test::ScopedCurrentDir>(dir_.path());
        windows_.modes = {{1024, 768, 60}, {1280, 720, 60}, {1920, 1080, 60}};
        windows_.desktop = {1920, 1080, 60};
        frontEnd_ = std::make_unique<FrontEnd>(windows_);
        frontEnd_->Language = 3;
        QuitRequested = false;
        DeviceResetFailed = false;
    }
    // The front end goes first, while its working directory is still the current one.
    void TearDown() override {
        frontEnd_.reset();
        cwd_.reset();
        QuitRequested = false;
        DeviceResetFailed = false;
        if (hadDataHome_) {
            ::setenv("XDG_DATA_HOME", oldDataHome_.c_str(), 1);
        } else {
            ::unsetenv("XDG_DATA_HOME");
        }
        ResetDataFolderForTesting();
        ResetConfigForTesting();
    }
    // The path must agree with ConfigIniPath() under the data folder chosen in SetUp. Call it
    // before Open(), as the rows already hold their values when the page has been constructed.
    void WriteConfig(const std::string& text) { dir_.Write("data/Korvane/BrindleMarch/Config.ini", text); }
    std::string ReadConfigText() const { return test::ReadFileText(ConfigIniPath()); }
    // Hands the page a made-up adapter with the fake window system's modes, which allows samples
    // to be chosen per test. The page is attached to the front end's root, and the tests do not
    // delete it themselves.
    OptionsPage* Open(std::vector<int32_t> samples = {2, 4}) {
        return new OptionsPage(frontEnd_->Root, *frontEnd_,
                               Adapter(windows_.modes, windows_.desktop, std::move(samples)));
    }
    // Gives an empty string for a row with no current value. A key without a row makes at() throw,
    // which fails the test.
    static std::string Shown(OptionsPage* page, int32_t key) {
        const OptionRow& row = page->rows.at(key);
        return row.current >= 0 ? row.values[static_cast<size_t>(row.current)] : "";
    }
    // Confirms a row, then its value n.
    void Choose(OptionsPage* page, int32_t key, int32_t value) {
        // Label ids are the row's key plus one, value ids start at 100: value 1 is widget 101. The
        // value is looked up after the first confirm, once mode 1 shows the list.
        Widget* label = page->FindById(static_cast<uint32_t>(key + 1), page->firstChild);
        // A failed ASSERT leaves this helper but not the test that called it, which runs on.
        ASSERT_NE(label, nullptr);
        frontEnd_->Input->SetFocus(0, label);
        page->OnKey(ui_key::kConfirm, 0);
        ASSERT_EQ(page->mode, 1);
        Widget* item = page->FindById(100u + static_cast<uint32_t>(value), page->firstChild);
        ASSERT_NE(item, nullptr);
        frontEnd_->Input->SetFocus(0, item);
        page->OnKey(ui_key::kConfirm, 0);
        EXPECT_EQ(page->mode, 0);
    }

    test::TempDir dir_;
    std::unique_ptr<test::ScopedCurrentDir> cwd_;
    test::FakeWindowSystem windows_;
    std::unique_ptr<FrontEnd> frontEnd_;
    bool hadDataHome_ = false;
    std::string oldDataHome_;
};

TEST_F(OptionsPageTest, AFileWithoutTheKeysShowsTheDefaults) {
    OptionsPage* page = Open();
    ASSERT_FALSE(page->failed);
    EXPECT_EQ(Shown(page, option_row::kDisplayMode), "Full screen");
    EXPECT_EQ(Shown(page, option_row::kResolution), "1920x1080  (16:9)") << "the desktop's mode";
    // A width of 800 in 16:9: 800 x 9 / 16 = 450. The size is shown although the display mode is
    // full screen.
    EXPECT_EQ(Shown(page, option_row::kWindowSize), "800x450");
    EXPECT_EQ(Shown(page, option_row::kAntiAlias), "Off");
    EXPECT_EQ(Shown(page, option_row::kTextures), "High");
    EXPECT_EQ(Shown(page, option_row::kViewDistance), "Medium");
    EXPECT_EQ(Shown(page, option_row::kEnvironment), "Simple");
    EXPECT_EQ(Shown(page, option_row::kGrass), "Medium");
    EXPECT_EQ(Shown(page, option_row::kParticles), "Medium");
    EXPECT_EQ(Shown(page, option_row::kShadows), "Medium");
    EXPECT_EQ(Shown(page, option_row::kMotionBlur), "Off");
    // No row has the key 10. With label ids one above the key, this is why id 11 is missing below
    // while id 12, for key 11, exists.
    EXPECT_EQ(page->rows.count(10), 0u);
    EXPECT_EQ(page->rows.at(option_row::kAntiAlias).values, (std::vector<std::string>{"Off", "2x", "4x"}));
    EXPECT_EQ(page->rows.at(option_row::kTextures).label, "Textures");
    // Row labels with ids 1 to 10 and 12, from y 182 on.
    Widget* first = page->FindById(1, page->firstChild);
    ASSERT_NE(first, nullptr);
    EXPECT_FLOAT_EQ(first->layout.y, 182.0f);
    EXPECT_NE(page->FindById(12, page->firstChild), nullptr);
    EXPECT_EQ(page->FindById(11, page->firstChild), nullptr);
}

TEST_F(OptionsPageTest, TheValueMappingTableAndTheUntouchedLines) {
    // Several values lie between or beyond the row's choices, to show how they are rounded. The
    // comment, ForceSafeArea and the [Sound] section belong to no row and must survive the
    // writing.
    WriteConfig(
        "; the player's own "
        "notes\r\n[Resolution]\r\nFullScreen=0\r\nWideWindow=0\r\nXres=1280\r\nYres=720\r\n"
        "ColorMode=22\r\nWinXres=1000\r\nShadowMapSize=2500\r\nAntiAlias=3\r\nGrassDetail=9\r\nForceSafeArea="
        "90\r\n"
        "[Sound]\r\nSampleRate=48000\r\n");
    OptionsPage* page = Open();
    EXPECT_EQ(Shown(page, option_row::kDisplayMode), "Window 4:3");
    EXPECT_EQ(Shown(page, option_row::kResolution), "1280x720  (16:9)");
    EXPECT_EQ(Shown(page, option_row::kWindowSize), "1000x750") << "4:3 for the normal window";
    EXPECT_EQ(Shown(page, option_row::kShadows), "High");
    EXPECT_EQ(Shown(page, option_row::kAntiAlias), "2x");
    EXPECT_EQ(Shown(page, option_row::kGrass), "Very high") << "past the range: the last value";

    // Back without a change writes nothing.
    const std::string before = ReadConfigText();
    page->OnKey(ui_key::kCancel, 0);
    EXPECT_EQ(ReadConfigText(), before);
    EXPECT_TRUE(windows_.placements.empty());
    ASSERT_NE(dynamic_cast<MainMenuPage*>(frontEnd_->Root->lastChild), nullptr);
    Widget::Destroy(frontEnd_->Root->lastChild);

    // Choosing the value that is current is no change either.
    page = Open();
    Choose(page, option_row::kTextures, 1);
    EXPECT_FALSE(page->modified);
    // Motion blur on: leaving writes every row's keys and nothing else.
    Choose(page, option_row::kMotionBlur, 1);
    EXPECT_TRUE(page->modified);
    page->OnKey(ui_key::kCancel, 0);
    // Reads the file itself, not the loaded configuration. The default of -1 equals none of the
    // expected values, so a missing key fails.
    const IniFile config = IniFile::Read(ConfigIniPath());
    EXPECT_EQ(config.GetInt("Resolution", "MotionBlur", -1), 1);
    // Rows that were not touched are written too, with the value of the shown choice: 2500 was
    // shown as "High" and becomes 3072, just as AntiAlias goes from 3 to 2 and GrassDetail from 9
    // to 4.
    EXPECT_EQ(config.GetInt("Resolution", "ShadowMapSize", -1), 3072);
    EXPECT_EQ(config.GetInt("Resolution", "AntiAlias", -1), 2);
    EXPECT_EQ(config.GetInt("Resolution", "GrassDetail", -1), 4);
    EXPECT_EQ(config.GetInt("Resolution", "WinXres", -1), 1000);
    EXPECT_EQ(config.GetInt("Resolution", "FullScreen", -1), 0);
    EXPECT_EQ(config.GetInt("Resolution", "WideWindow", -1), 0);
    const std::string after = ReadConfigText();
    // rfind with position 0 can match at the very start alone, so this checks a prefix.
    EXPECT_EQ(after.rfind("; the player's own notes\r\n[Resolution]\r\n", 0), 0u) << after;
    EXPECT_NE(after.find("ForceSafeArea=90\r\n"), std::string::npos);
    EXPECT_NE(after.find("[Sound]\r\nSampleRate=48000\r\n"), std::string::npos);
    // The configuration was read again and the window placed for it.
    EXPECT_TRUE(Config.MotionBlur);
    ASSERT_EQ(windows_.placements.size(), 1u);
    EXPECT_EQ(windows_.placements[0].width, 1000);
    EXPECT_FALSE(windows_.placements[0].fullScreen);
}

TEST_F(OptionsPageTest, TheDisplayModeRowRebuildsTheWindowSizesAtTheSamePosition) {
    WriteConfig("[Resolution]\r\nFullScreen=0\r\nWideWindow=1\r\nWinXres=1000\r\n");
    OptionsPage* page = Open();
    // 1000 x 9 / 16 = 562.5, cut to 562. In 4:3 the same width gives 750, so the position stays
    // and the height changes.
    EXPECT_EQ(Shown(page, option_row::kWindowSize), "1000x562");
    const int32_t position = page->rows.at(option_row::kWindowSize).current;
    Choose(page, option_row::kDisplayMode, 2);
    EXPECT_EQ(page->rows.at(option_row::kWindowSize).current, position);
    EXPECT_EQ(Shown(page, option_row::kWindowSize), "1000x750");
    // The window sizes: 512 to 1664 by 96, the modes' widths and the stored one.
    const std::vector<int32_t> widths(page->windowWidths.begin(), page->windowWidths.end());
    // The steps end at 512 + 12 x 96 = 1664, so 1920 can come from the modes alone. 1000 lies
    // between the steps 992 and 1088 and is there because it was stored.
    EXPECT_EQ(widths.front(), 512);
    EXPECT_EQ(widths.back(), 1920);
    EXPECT_NE(page->windowWidths.count(1000), 0u);
    EXPECT_NE(page->windowWidths.count(1664), 0u);
}

TEST_F(OptionsPageTest, BackFromTheValuesKeepsTheValue) {
    OptionsPage* page = Open();
    Widget* label = page->FindById(option_row::kGrass + 1, page->firstChild);
    frontEnd_->Input->SetFocus(0, label);
    page->OnKey(ui_key::kConfirm, 0);
    ASSERT_EQ(page->mode, 1);
    // Value 4, "Very high", differs from the current "Medium", so a cancel that took over the
    // focused value would show up below.
    Widget* item = page->FindById(104, page->firstChild);
    ASSERT_NE(item, nullptr);
    frontEnd_->Input->SetFocus(0, item);
    page->OnKey(ui_key::kCancel, 0);
    EXPECT_EQ(page->mode, 0);
    EXPECT_EQ(Shown(page, option_row::kGrass), "Medium");
    EXPECT_FALSE(page->modified);
    EXPECT_EQ(frontEnd_->Root->lastChild, page);
}

TEST_F(OptionsPageTest, WithoutADisplayModeThePageLeavesAtItsFirstUpdate) {
    // CreateOptionsPage asks the window system for the modes, unlike Open(), so emptying the
    // fake's list is enough. The page is still returned, marked as failed, and is replaced in the
    // step that follows.
    windows_.modes.clear();
    OptionsPage* page = CreateOptionsPage(frontEnd_->Root, *frontEnd_);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->failed);
    EXPECT_TRUE(page->rows.empty());
    frontEnd_->StepWidgets(0.016f);
    EXPECT_NE(dynamic_cast<MainMenuPage*>(frontEnd_->Root->lastChild), nullptr);
    EXPECT_NE(access(ConfigIniPath().c_str(), F_OK), 0) << "nothing written";
}

TEST_F(OptionsPageTest, AMissingTextShowsQuestionMarks) {
    // Replaces the full text file from SetUp before a page reads it, leaving one key in one
    // section.
    dir_.Write("SetUp_Loka.ini", "[English]\r\nIDC_STATIC3=Textures\r\n");
    OptionsPage* page = Open();
    EXPECT_EQ(page->rows.at(option_row::kTextures).label, "Textures");
    EXPECT_EQ(page->rows.at(option_row::kGrass).label, "???");
    // Language 3 found its texts under [English]; 2 looks for a section the file does not have,
    // and the English text does not stand in for it.
    frontEnd_->Language = 2;
    page = Open();
    EXPECT_EQ(page->rows.at(option_row::kTextures).label, "???") << "no section Deutsch";
}

}  // namespace
}  // namespace bm
