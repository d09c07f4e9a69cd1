#pragma once
// The options page: the display settings of "Config.ini" (display mode,
// full-screen resolution, window size, anti-aliasing, texture resolution,
// view distance, environment mapping, grass, particles, shadow detail and
// motion blur), one row each with the row's values in a list beside it.
// The full-screen modes come from the display, the anti-aliasing levels
// from the device's multisample limits. Leaving the page after a change
// writes the rows' keys into "Config.ini" (every other line of the file
// stays as it was), reads the configuration again and changes the display
// at once. The row and value texts come from "SetUp_Loka.ini" in the
// working folder, one section per language.
//
// Thread rule: main thread only.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "frontend/ui/menu_page.h"
#include "platform/window/window_system.h"

namespace bm {

class BackgroundWidget;
class FrameBox;
class FrontEnd;
class IniFile;
class ImageWidget;
class RootPage;
class TextLabel;

inline constexpr int32_t kMultisampleTypes = 17;  // types 0 ... 16
inline constexpr size_t kMaxDisplayModes = 96;
inline constexpr int32_t kDisplayModeFormat = 22;  // 32-bit colour without alpha, as "ColorMode" stores it

// What the page asks of the display and the device.
struct AdapterModes {
    std::vector<ScreenMode> modes;  // as the display lists them
    ScreenMode desktop;
    // Entry n: the quality levels of multisample type n (0: not offered).
    int32_t multisampleSupport[kMultisampleTypes] = {};
};
// The front end's display (its window system) and render device.
AdapterModes QueryAdapterModes(FrontEnd& frontEnd);

struct DisplayModeEntry {
    std::string label;  // "%dx%d  (%s)" with the aspect's name
    int32_t width = 0;
    int32_t height = 0;
    int32_t format = kDisplayModeFormat;
};

// "16:9", "16:10", "4:3", "5:4" within 0.01 of the aspect, else "16:%.1f".
std::string AspectName(int32_t width, int32_t height);
// The modes at least 512 wide, once per size, ascending by width then
// height, at most 96; the desktop's entry (0 when it is not listed). False
// when no mode is left.
bool ListDisplayModes(const AdapterModes& adapter, std::vector<DisplayModeEntry>& entries,
                      int32_t& desktopIndex);
// The anti-aliasing row: the value index of a stored multisample type (an
// unsupported type counts as the next supported one below it), and the
// type of a value index.
int32_t AntiAliasIndex(const int32_t (&support)[kMultisampleTypes], int32_t stored);
int32_t AntiAliasType(const int32_t (&support)[kMultisampleTypes], int32_t index);

struct OptionRow {
    std::string label;
    std::vector<std::string> values;
    int32_t current = 0;
};

// The row keys (a row's label id is its key + 1; there is no row 10).
namespace option_row {
constexpr int32_t kDisplayMode = 0;
constexpr int32_t kResolution = 1;
constexpr int32_t kWindowSize = 2;
constexpr int32_t kAntiAlias = 3;
constexpr int32_t kTextures = 4;
constexpr int32_t kViewDistance = 5;
constexpr int32_t kEnvironment = 6;
constexpr int32_t kGrass = 7;
constexpr int32_t kParticles = 8;
constexpr int32_t kShadows = 9;
constexpr int32_t kMotionBlur = 11;
}  // namespace option_row

class OptionsPage final : public PlainPage {
public:
    OptionsPage(Widget* parent, FrontEnd& frontEnd, const AdapterModes& adapter);
    bool Update(float dt) override;
    void OnKey(int32_t key, int32_t slot) override;
    void OnFocusGained(Widget* old, Widget* now, int32_t slot) override;

    // Fills the rows from "Config.ini" and the adapter; false without modes.
    bool ReadSettings(const AdapterModes& adapter);
    // Writes every row's keys into "Config.ini" with one rewrite of the
    // file; false when it cannot be written.
    bool WriteSettings();
    void BuildWindowSizeRow();
    void ShowRowValues(int32_t key);
    std::string ReadLocalText(const char* key) const;
    void ResetRowColours();
    // Writes, re-reads and changes the display (leaving after a change).
    void ApplySettings();

    BackgroundWidget* background = nullptr;
    TextLabel* titleLabel = nullptr;
    ImageWidget* area = nullptr;
    FrameBox* valueList = nullptr;
    int32_t mode = 0;  // 0: the rows, 1: a row's values
    int32_t currentRowId = 1;
    std::string language;      // the section of "SetUp_Loka.ini"
    std::string languageFile;  // working folder + "/SetUp_Loka.ini"
    std::string configFile;    // data folder + "/Config.ini"
    std::map<int32_t, OptionRow> rows;
    std::set<int32_t> windowWidths;
    std::vector<DisplayModeEntry> displayModes;
    int32_t multisampleSupport[kMultisampleTypes] = {};
    bool failed = false;
    bool modified = false;

private:
    // What a row writes for a value index below 0 (a stored value below
    // the row's range): the value as it was read.
    std::map<int32_t, int32_t> storedBelowRange_;
    FrontEnd& frontEnd_;
};

// The design area centred in the virtual screen of the aspect.
void FitPageToAspect(RootPage& page, float aspect);

// Null without a parent.
OptionsPage* CreateOptionsPage(Widget* parent, FrontEnd& frontEnd);

}  // namespace bm
