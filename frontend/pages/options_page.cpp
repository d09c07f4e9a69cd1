/*
 * Shows the display and graphics settings as a column of row buttons with a value list, and stores
 * the choices in the configuration file. ReadSettings turns the adapter's modes and the stored
 * numbers into rows, each with its texts and the index of the current one. In mode 0 focusing a
 * button previews its values; confirming enters the list (mode 1), and confirming or cancelling
 * there returns to the buttons. Choices stay in the rows until the page is left; if one was
 * modified, the display change writes the file, reads it back and refits window and page.
 */
#include "frontend/pages/options_page.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "camera/view_math.h"
#include "frontend/front_end.h"
#include "frontend/page_operations.h"
#include "frontend/pages/main_menu_page.h"
#include "frontend/root_page.h"
#include "frontend/ui/animators.h"
#include "frontend/ui/decorations.h"
#include "frontend/ui/frame_box.h"
#include "frontend/ui/image_widgets.h"
#include "frontend/ui/resources.h"
#include "frontend/ui/ui_input.h"
#include "frontend/ui/ui_root.h"
#include "gfx/backend.h"
#include "gfx/formats.h"
#include "gfx/render_device.h"
#include "platform/config.h"
#include "platform/ini_file.h"
#include "platform/log.h"
#include "render/render_targets.h"

namespace bm {

namespace {

constexpr const char* kConfigSection = "Resolution";
constexpr uint32_t kOptionsActiveColour = 0xFFC7A76Cu;
constexpr uint32_t kOptionsPassiveColour = 0xFF726856u;
constexpr uint32_t kOptionsTitleColour = 0xFFF2DAA8u;
// Value items take ids from 100 upwards and row buttons the row key plus one (1 to 12). OnKey and
// OnFocusGained tell the two apart by these ranges, so they must not meet.
constexpr uint32_t kFirstValueId = 100;

// A row of plain choices: its "Config.ini" key, default, label key and the
// keys of its value texts.
struct PlainRow {
    // Index into the page's rows; the button of the row has this number plus one as its id.
    int32_t key;
    const char* configKey;
    int32_t defaultValue;
    const char* labelKey;
    // The position of a text is the number stored in the file, so the order must not change:
    // GrassDetail 2 shows "GrassMed", the third entry.
    std::vector<const char*> valueKeys;
};

// ReadSettings and WriteSettings both loop over this table, so a row added here is loaded and
// saved without further code. Rows whose stored number is not simply the index (display mode,
// resolution, window size, multisampling, shadows) are handled by hand instead.
const PlainRow kPlainRows[] = {
    {option_row::kTextures, "TexRes", 1, "IDC_STATIC3", {"TexResLow", "TexResHigh"}},
    {option_row::kViewDistance,
     "ViewDist",
     2,
     "IDC_STATIC6",
     {"ViewDistVLow", "ViewDistLow", "ViewDistMed", "ViewDistHigh"}},
    {option_row::kEnvironment, "EnvMode", 1, "IDC_STATIC5", {"EnvMap0", "EnvMap1", "EnvMap2"}},
    {option_row::kGrass,
     "GrassDetail",
     2,
     "IDC_STATIC7",
     {"GrassOff", "GrassLow", "GrassMed", "GrassHigh", "GrassVeryHigh"}},
    {option_row::kParticles,
     "ParticleDetail",
     1,
     "IDC_STATIC11",
     {"ParticleLow", "ParticleMed", "ParticleHigh", "ParticleVeryHigh"}},
    {option_row::kMotionBlur, "MotionBlur", 0, "IDC_MOTIONBLUR1", {"Off", "On"}},
};

// Indexed by the shadow row's current value when saving; ReadSettings holds the matching
// thresholds, and both must change together.
constexpr int32_t kShadowSizes[3] = {2048, 3072, 4096};

// The value list's items.
class OptionValueItemSource final : public FrameBoxItemSource {
public:
    // An active list is the one the player is choosing from; a passive one is the dimmer preview
    // shown while a row button has the focus.
    OptionValueItemSource(const OptionRow& row, bool active) : row_(row), active_(active) {
        itemCount = static_cast<int32_t>(row.values.size());
        visibleRows = 15;
        firstId = kFirstValueId;
        initialSelection = row.current;
        itemWidth = 430.0f;
        rowHeight = 33.0f;
        intro = false;
        corners = false;
    }
    Widget* CreateItem(FrameBox* box, float x, float y, float width, float height, int32_t index) override {
        const bool current = index == row_.current;
        uint32_t colour = kOptionsActiveColour;
        if (!active_) colour = current ? 0xFF907050u : kOptionsPassiveColour;
        TextLabel* item = CreateTextLabel(box, x, y, width, height, kMenuBoldFont, "", colour);
        if (item == nullptr) return nullptr;
        item->text = row_.values[static_cast<size_t>(index)];
        // In an active list all items share one colour, so this suffix is what sets the current
        // value apart there.
        if (current) item->text += " ${FChen}";
        item->highlightColour = active_ ? 0xFFFFFFFFu : 0xFFA69575u;
        item->textFlags = 0x20;
        // Scales the font to the row height of 33 units: a nominal size of 22 gives 1.5. Without a
        // font or a usable size, 10 is assumed, which also avoids a division by zero.
        item->textSize =
            33.0f /
            (item->font != nullptr && item->font->NominalSize() > 0.0f ? item->font->NominalSize() : 10.0f);
        item->flags |= widget_flag::kSelectable | widget_flag::kNavigable | widget_flag::kHighlightOnFocus;
        return item;
    }

private:
    // Refers to the page's own row, so the row must outlive this source. ShowRowValues keeps the
    // source only for the length of one call.
    const OptionRow& row_;
    bool active_;
};

// The display change of the page, in the steps the renderer takes.
class OptionsDisplayChange final : public DisplayChangeSteps {
public:
    OptionsDisplayChange(OptionsPage& page, FrontEnd& frontEnd) : page_(page), frontEnd_(frontEnd) {}
    // Writes the rows to the file and then reads it again, so that the global Config holds the new
    // choices. PlaceWindow takes its sizes from Config and so depends on this having run. A failed
    // write is logged and does not stop the change.
    void WriteAndReadConfig() override {
        if (!page_.WriteSettings()) LogLine("Options: \"%s\" was not written\n", page_.configFile.c_str());
        static_cast<void>(ReadConfig());
    }
    void PlaceWindow() override {
        // Full screen and windowed mode have separate sizes in Config; the flag picks the pair.
        const bool fullScreen = !Config.Windowed;
        frontEnd_.Windows().PlaceMainWindow(fullScreen ? Config.Xres : Config.WinXres,
                                            fullScreen ? Config.Yres : Config.WinYres, fullScreen,
                                            Config.DoCenterWindow);
    }
    void ApplyAspect() override {
        if (frontEnd_.Root != nullptr) FitPageToAspect(*frontEnd_.Root, GetScreenAspect());
    }
    void RestoreWindow() override { frontEnd_.Windows().PumpPendingMessages(); }

private:
    OptionsPage& page_;
    FrontEnd& frontEnd_;
};

}  // namespace

// ---- The adapter --------------------------------------------------------------------

AdapterModes QueryAdapterModes(FrontEnd& frontEnd) {
    AdapterModes adapter;
    // A failed query may leave a partial list. Emptying it makes ListDisplayModes return false,
    // which closes the page.
    if (!frontEnd.Windows().ListScreenModes(adapter.modes, adapter.desktop)) adapter.modes.clear();
    // Type 0 always; type 1 never; the others as the device takes them for
    // the scene's float targets.
    adapter.multisampleSupport[0] = 1;
    RenderBackend* device = GetD3DDevice();
    // Without a device the loop does not run, and no type from 2 upwards is marked as supported
    // here.
    for (int32_t n = 2; n < kMultisampleTypes && device != nullptr; ++n) {
        if (device->CheckDeviceMultiSampleType(D3DFormat::A16B16G16R16F, false, static_cast<uint32_t>(n)))
            adapter.multisampleSupport[n] = 1;
    }
    return adapter;
}

std::string AspectName(int32_t width, int32_t height) {
    // The tolerance of 0.01 lets near matches pass: 1366x768 is 1.7786 against 1.7778 and is named
    // "16:9". Other shapes are written relative to 16, so 3440x1440 (2.389) becomes "16:6.7". A
    // height of 0 gives "16:0.0".
    const float a = height > 0 ? static_cast<float>(width) / static_cast<float>(height) : 0.0f;
    if (std::fabs(16.0f / 9.0f - a) <= 0.01f) return "16:9";
    if (std::fabs(1.6f - a) <= 0.01f) return "16:10";
    if (std::fabs(4.0f / 3.0f - a) <= 0.01f) return "4:3";
    if (std::fabs(1.25f - a) <= 0.01f) return "5:4";
    char text[32];
    std::snprintf(text, sizeof text, "16:%.1f", a > 0.0f ? 16.0 / static_cast<double>(a) : 0.0);
    return text;
}

// Fills the list sorted by width and then height, with each size once, and returns false when
// nothing usable remains. The desktop index stays 0 if the desktop's size is not among the
// entries.
bool ListDisplayModes(const AdapterModes& adapter, std::vector<DisplayModeEntry>& entries,
                      int32_t& desktopIndex) {
    entries.clear();
    desktopIndex = 0;
    for (const ScreenMode& mode : adapter.modes) {
        if (entries.size() >= kMaxDisplayModes) break;
        if (mode.width < 512 || mode.height <= 0) continue;
        // The adapter can list one size several times; only the first is kept, because the label
        // shows nothing but size and shape.
        const bool listed = std::any_of(entries.begin(), entries.end(), [&](const DisplayModeEntry& e) {
            return e.width == mode.width && e.height == mode.height;
        });
        if (listed) continue;
        DisplayModeEntry entry;
        char label[64];
        std::snprintf(label, sizeof label, "%dx%d  (%s)", mode.width, mode.height,
                      AspectName(mode.width, mode.height).c_str());
        entry.label = label;
        entry.width = mode.width;
        entry.height = mode.height;
        // Joins width and height into one sort key: 1280x720 gives 12800720 and comes before
        // 1280x1024 with 12801024. This orders correctly while heights stay below 10000; 64 bits
        // keep the product from overflowing.
        const int64_t order = static_cast<int64_t>(mode.width) * 10000 + mode.height;
        // Finds the first larger entry and inserts before it, or at the end if there is none, so
        // the list is sorted after every step.
        auto at = std::find_if(entries.begin(), entries.end(), [&](const DisplayModeEntry& e) {
            return static_cast<int64_t>(e.width) * 10000 + e.height > order;
        });
        entries.insert(at, std::move(entry));
    }
    // The index can only be looked up once the list is complete, since each insertion may shift
    // earlier entries.
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].width == adapter.desktop.width && entries[i].height == adapter.desktop.height) {
            desktopIndex = static_cast<int32_t>(i);
            break;
        }
    }
    return !entries.empty();
}

// Turns a stored multisample type into a position in the value list, where 0 is "Off" and the
// supported types follow in rising order. With types 2 and 4 supported, a stored 4 gives 2, and a
// stored 3 falls back to type 2 and gives 1.
int32_t AntiAliasIndex(const int32_t (&support)[kMultisampleTypes], int32_t stored) {
    // A type past the table counts as the largest; a negative one as off.
    int32_t type = std::clamp(stored, 0, kMultisampleTypes - 1);
    // Steps down to the next smaller supported type. Type 0 ends the loop without a look at its
    // entry, so the search cannot leave the table.
    while (type > 0 && support[type] <= 0)
        --type;
    int32_t index = 0;
    for (int32_t n = 1; n < type; ++n)
        index += support[n] > 0 ? 1 : 0;
    return type == 0 ? 0 : index + 1;
}

// The reverse of AntiAliasIndex: with types 2 and 4 supported, index 2 gives type 4. Index 0 never
// matches, because the count is already 1 at the first supported type, and so gives 0 (off), as
// does an index past the last type.
int32_t AntiAliasType(const int32_t (&support)[kMultisampleTypes], int32_t index) {
    int32_t seen = 0;
    for (int32_t n = 1; n < kMultisampleTypes; ++n) {
        if (support[n] <= 0) continue;
        if (++seen == index) return n;
    }
    return 0;
}

void FitPageToAspect(RootPage& page, float aspect) {
    const VirtualScreen screen = ComputeVirtualScreen(aspect);
    page.VirtualWidth = screen.width;
    page.VirtualHeight = screen.height;
    // The page itself stays 1280x720 at every aspect; only its offset and the virtual size around
    // it change. Both rectangles are set, so the drawn one matches the layout at once.
    page.layout = page.drawn = {screen.x, screen.y, 1280.0f, 720.0f};
}

// ---- The page -----------------------------------------------------------------------

OptionsPage::OptionsPage(Widget* parentIn, FrontEnd& frontEnd, const AdapterModes& adapter)
    : PlainPage(parentIn), frontEnd_(frontEnd) {
    layout = drawn = {0.0f, 0.0f, 1280.0f, 720.0f};
    // The name is the section ReadLocalText looks in; language numbers other than 2 and 4 use the
    // English texts.
    language = frontEnd_.Language == 2 ? "Deutsch" : frontEnd_.Language == 4 ? "French" : "English";
    languageFile = "SetUp_Loka.ini";
    configFile = ConfigIniPath();
    // Must come before the widgets, which are built from the rows. A failure only sets the flag
    // here; Update acts on it later.
    failed = !ReadSettings(adapter);
    BackgroundDesc desc;
    desc.title = "[390]";
    background = CreateBackground(this, desc, true);
    Widget* under = background != nullptr ? static_cast<Widget*>(background) : this;
    area = CreateImageWidget(under, 100.0f, 110.0f, 640.0f, 512.0f, "BGrounds\\MusicManagerArea.tga");
    // The text is a placeholder until ShowRowValues puts in the row's label.
    titleLabel = CreateTextLabel(area != nullptr ? static_cast<Widget*>(area) : under, 21.0f, 12.0f, 0.0f,
                                 50.0f, kMenuBoldFont, "xxxxx", kOptionsTitleColour);
    if (titleLabel != nullptr) {
        titleLabel->textFlags = 0;
        // A heading of 30 units in the pack's fonts.
        const float nominal = titleLabel->font != nullptr ? titleLabel->font->NominalSize() : 0.0f;
        titleLabel->textSize = 30.0f / (nominal > 0.0f ? nominal : 10.0f);
        FitLabelToText(titleLabel);
    }
    // The rows are empty only when ReadSettings failed; the page then has neither list nor buttons
    // until Update replaces it.
    if (rows.empty()) return;
    ShowRowValues(option_row::kDisplayMode);
    std::vector<ButtonEntry> entries;
    // The id is the key plus one, so key 0 gets id 1. The entries point into the labels of the
    // rows, which therefore must not change before the column is built.
    for (const auto& [key, row] : rows)
        entries.push_back({row.label.c_str(), static_cast<uint32_t>(key + 1), 32.0f});
    CreateButtonColumn(this, entries.data(), static_cast<int32_t>(entries.size()), 2.0f);
}

std::string OptionsPage::ReadLocalText(const char* key) const {
    char buffer[256];
    ReadIniString(language, key, "???", buffer, sizeof buffer, languageFile);
    return buffer;
}

// Builds all rows from the adapter and the file. It returns false, with no rows, only when no
// display mode can be offered.
bool OptionsPage::ReadSettings(const AdapterModes& adapter) {
    rows.clear();
    int32_t desktopIndex = 0;
    if (!ListDisplayModes(adapter, displayModes, desktopIndex)) {
        LogLine("Options: the display lists no mode of at least 512 pixels; the page closes\n");
        return false;
    }
    std::copy(std::begin(adapter.multisampleSupport), std::end(adapter.multisampleSupport),
              std::begin(multisampleSupport));
    // "Off" must be available and type 1 must not, whatever the adapter data says: the value
    // texts, AntiAliasIndex and AntiAliasType all count positions from this same table.
    multisampleSupport[0] = std::max(multisampleSupport[0], 1);
    multisampleSupport[1] = 0;
    const IniFile config = IniFile::Read(configFile);

    OptionRow& display = rows[option_row::kDisplayMode];
    display.label = ReadLocalText("IDC_DISPLAYMODE1");
    for (const char* key : {"DisplayModeFullscreen", "DisplayModeWinWide", "DisplayModeWinNormal"})
        display.values.push_back(ReadLocalText(key));
    // Two stored switches make one row of three values: FullScreen other than 0 gives 0; otherwise
    // WideWindow gives 1 when set and 2 when it is 0.
    if (config.GetInt(kConfigSection, "FullScreen", 1) != 0) {
        display.current = 0;
    } else {
        display.current = config.GetInt(kConfigSection, "WideWindow", 1) != 0 ? 1 : 2;
    }

    OptionRow& resolution = rows[option_row::kResolution];
    resolution.label = ReadLocalText("IDC_STATIC1");
    const int32_t xres = config.GetInt(kConfigSection, "Xres", 0);
    const int32_t yres = config.GetInt(kConfigSection, "Yres", 0);
    const int32_t colourMode = config.GetInt(kConfigSection, "ColorMode", 0);
    // The desktop's mode stands in when the stored size and colour mode match no entry, as on a
    // first start or with another monitor.
    resolution.current = desktopIndex;
    for (const DisplayModeEntry& e : displayModes)
        resolution.values.push_back(e.label);
    for (size_t i = 0; i < displayModes.size(); ++i) {
        const DisplayModeEntry& e = displayModes[i];
        if (e.width == xres && e.height == yres && e.format == colourMode) {
            resolution.current = static_cast<int32_t>(i);
            break;
        }
    }
    // Needs the display row and displayModes filled in before: the first decides the shape of the
    // windows, the second adds widths.
    BuildWindowSizeRow();

    OptionRow& antiAlias = rows[option_row::kAntiAlias];
    antiAlias.label = ReadLocalText("IDC_ANTIALIAS1");
    antiAlias.values.push_back(ReadLocalText("Off"));
    // The texts must follow the rising order of the supported types, since the row's index is
    // turned back into a type by counting them.
    for (int32_t n = 1; n < kMultisampleTypes; ++n) {
        if (multisampleSupport[n] <= 0) continue;
        antiAlias.values.push_back(std::to_string(n) + "x");
    }
    antiAlias.current = AntiAliasIndex(multisampleSupport, config.GetInt(kConfigSection, "AntiAlias", 0));

    for (const PlainRow& plain : kPlainRows) {
        OptionRow& row = rows[plain.key];
        row.label = ReadLocalText(plain.labelKey);
        for (const char* key : plain.valueKeys)
            row.values.push_back(ReadLocalText(key));
        row.current = config.GetInt(kConfigSection, plain.configKey, plain.defaultValue);
        // A negative number matches no value text, so no item is marked as current. It is
        // remembered so that WriteSettings can put it back unless the player picks a value.
        if (row.current < 0) storedBelowRange_[plain.key] = row.current;
    }

    OptionRow& shadows = rows[option_row::kShadows];
    shadows.label = ReadLocalText("IDC_STATIC10");
    for (const char* key : {"ShadowDetailMed", "ShadowDetailHigh", "ShadowDetailVeryHigh"})
        shadows.values.push_back(ReadLocalText(key));
    const int32_t shadowSize = config.GetInt(kConfigSection, "ShadowMapSize", 2048);
    // Sizes between the steps count as the next larger one: 2500 gives index 1 and would be saved
    // as 3072. Anything above 3072 gives index 2.
    shadows.current = shadowSize <= 2048 ? 0 : shadowSize <= 3072 ? 1 : 2;

    // A stored value past a row's range shows (and keeps) the last value.
    for (auto& [key, row] : rows) {
        const auto count = static_cast<int32_t>(row.values.size());
        if (row.current >= count) row.current = count - 1;
    }
    return true;
}

// Fills the window size row, first from ReadSettings and again whenever a display mode is
// confirmed, because the heights follow from the shape of the window.
void OptionsPage::BuildWindowSizeRow() {
    const IniFile config = IniFile::Read(configFile);
    const int32_t stored = config.GetInt(kConfigSection, "WinXres", 800);
    const auto old = rows.find(option_row::kWindowSize);
    // On the first build the row does not exist yet, and the stored width decides the current
    // value.
    const bool rebuilding = old != rows.end() && !old->second.values.empty();
    const int32_t previous = rebuilding ? old->second.current : 0;
    int32_t chosenWidth = stored;
    if (rebuilding && previous >= 0 && static_cast<size_t>(previous) < windowWidths.size())
        chosenWidth = *std::next(windowWidths.begin(), previous);
    windowWidths.clear();
    // The stored width is always offered, even if it is neither a display mode's width nor one of
    // the fixed steps.
    windowWidths.insert(stored);
    for (const DisplayModeEntry& e : displayModes)
        windowWidths.insert(e.width);
    // Adds thirteen widths from 512 to 1664 in steps of 96, so there is a choice even when the
    // adapter lists few modes.
    for (int32_t w = 512; w <= 1664; w += 96)
        windowWidths.insert(w);
    const auto display = rows.find(option_row::kDisplayMode);
    const bool normal = display != rows.end() && display->second.current == 2;
    // Only the normal window (value 2) is 4:3; the wide window and full screen show 16:9 heights.
    // A width of 1024 is listed as 1024x768 or 1024x576.
    const float aspect = normal ? 1.3333334f : 1.7777778f;
    OptionRow row;
    row.label = ReadLocalText("IDC_STATIC2");
    int32_t index = 0;
    // The texts are added in the order of windowWidths, so a row index is also a position in it;
    // WriteSettings uses that to get the width back.
    for (const int32_t w : windowWidths) {
        char text[32];
        std::snprintf(text, sizeof text, "%dx%d", w, static_cast<int32_t>(static_cast<float>(w) / aspect));
        row.values.push_back(text);
        if (w == chosenWidth) row.current = index;
        ++index;
    }
    // A rebuild keeps the position that was chosen.
    if (rebuilding) row.current = previous;
    rows[option_row::kWindowSize] = std::move(row);
}

bool OptionsPage::WriteSettings() {
    std::vector<std::pair<std::string, std::string>> values;
    auto put = [&](const char* key, int32_t value) { values.emplace_back(key, std::to_string(value)); };
    const int32_t display = rows[option_row::kDisplayMode].current;
    put("FullScreen", display == 0 ? 1 : 0);
    // In full screen the key is left out, as the row then says nothing about the shape of the
    // window.
    if (display != 0) put("WideWindow", display == 1 ? 1 : 0);
    const int32_t resolution = rows[option_row::kResolution].current;
    // An index outside the list writes none of the three keys, so a size is never stored without
    // its matching partner.
    if (resolution >= 0 && static_cast<size_t>(resolution) < displayModes.size()) {
        const DisplayModeEntry& e = displayModes[static_cast<size_t>(resolution)];
        put("Xres", e.width);
        put("Yres", e.height);
        put("ColorMode", e.format);
    }
    const int32_t window = rows[option_row::kWindowSize].current;
    if (window >= 0 && static_cast<size_t>(window) < windowWidths.size())
        put("WinXres", *std::next(windowWidths.begin(), window));
    put("AntiAlias", AntiAliasType(multisampleSupport, rows[option_row::kAntiAlias].current));
    for (const PlainRow& plain : kPlainRows) {
        const int32_t current = rows[plain.key].current;
        const auto below = storedBelowRange_.find(plain.key);
        // A row still below zero was not touched by the player and gets its original number back;
        // a confirmed value is 0 or more and is written as it is.
        put(plain.configKey, current < 0 && below != storedBelowRange_.end() ? below->second : current);
    }
    put("ShadowMapSize", kShadowSizes[std::clamp(rows[option_row::kShadows].current, 0, 2)]);
    return WriteIniStrings(kConfigSection, values, configFile);
}

// Replaces the value list and the title with those of the given row. The caller sets mode first,
// since it decides between the active and the passive look. An unknown key leaves the page without
// a list.
void OptionsPage::ShowRowValues(int32_t key) {
    FrameBox* old = valueList;
    valueList = nullptr;
    const auto found = rows.find(key);
    if (found != rows.end()) {
        OptionValueItemSource source(found->second, mode == 1);
        valueList = CreateFrameBox(area != nullptr ? static_cast<Widget*>(area) : this, source);
        if (valueList != nullptr) {
            PlaceWidget(valueList, 38.0f, 32.0f, valueList->layout.width, valueList->layout.height);
        }
        if (titleLabel != nullptr) {
            SetLabelText(titleLabel, found->second.label.c_str());
            titleLabel->colour = mode == 1 ? kOptionsTitleColour : kOptionsPassiveColour;
            FitLabelToText(titleLabel);
        }
    }
    // The old list uses the same item ids as the new one. It has to be gone before OnKey searches
    // for an item by id, or the search could find the old one.
    Widget::Destroy(old);
}

void OptionsPage::ResetRowColours() {
    // Covers the button ids 1 to 12, the same range as OnFocusGained; ids without a widget are
    // skipped.
    for (uint32_t row = 1; row <= 12; ++row) {
        Widget* label = FindById(row, firstChild);
        if (label != nullptr) label->SetColour(kOptionsActiveColour);
    }
}

// Leaves a page that could not read its settings. It makes the main menu and returns false,
// without destroying itself as the cancel path in OnKey does.
bool OptionsPage::Update(float) {
    if (!failed) return true;
    CreateMainMenuPage(frontEnd_.Root, frontEnd_);
    return false;
}

void OptionsPage::OnFocusGained(Widget*, Widget* now, int32_t) {
    // Previews the focused row, id 3 showing key 2. In mode 1 the list must stay as it is, because
    // the player is choosing from it.
    if (now != nullptr && now->id >= 1 && now->id <= 12 && mode == 0)
        ShowRowValues(static_cast<int32_t>(now->id) - 1);
}

void OptionsPage::OnKey(int32_t key, int32_t slot) {
    Widget* focused = nullptr;
    // A slot out of range or a missing input leaves the focus null; confirming then does nothing,
    // while cancelling still works.
    if (root != nullptr && root->input != nullptr && slot >= 0 && slot < UiInput::kSources)
        focused = root->input->focus[slot];
    UiInput* input = root != nullptr ? root->input : nullptr;
    if (key == ui_key::kConfirm && focused != nullptr) {
        if (mode == 0) {
            const int32_t rowKey = static_cast<int32_t>(focused->id) - 1;
            const auto row = rows.find(rowKey);
            // Items of the passive list are no rows: id 100 would be key 99, which is not found,
            // and the key press is ignored.
            if (row == rows.end()) return;
            PlaySound(0);
            currentRowId = static_cast<int32_t>(focused->id);
            // Set before ShowRowValues so that the list is rebuilt as active.
            mode = 1;
            ShowRowValues(rowKey);
            // Puts the focus on the current value, or on the first one when the stored number was
            // negative.
            Widget* item =
                FindById(kFirstValueId + static_cast<uint32_t>(std::max(row->second.current, 0)), firstChild);
            if (item != nullptr && input != nullptr) input->SetFocus(item->focusSlot, item);
            return;
        }
        // In mode 1 only value items can be confirmed; a row button has an id below 100.
        if (focused->id < kFirstValueId) return;
        PlaySound(0);
        OptionRow& row = rows[currentRowId - 1];
        // The item's id gives the index: id 102 is the third value, index 2.
        const int32_t chosen = static_cast<int32_t>(focused->id - kFirstValueId);
        // Confirming the value that was already current does not count as a change, so leaving the
        // page does not trigger a display change for it.
        if (chosen != row.current) modified = true;
        row.current = chosen;
        mode = 0;
        // Runs after the new display mode is stored in its row, which BuildWindowSizeRow reads for
        // the window shape.
        if (currentRowId - 1 == option_row::kDisplayMode) BuildWindowSizeRow();
        ShowRowValues(currentRowId - 1);
        Widget* label = FindById(static_cast<uint32_t>(currentRowId), firstChild);
        if (label != nullptr && input != nullptr) input->SetFocus(label->focusSlot, label);
        ResetRowColours();
        return;
    }
    if (key != ui_key::kCancel) return;
    PlaySound(2);
    // Cancelling inside the list returns to the row's button and leaves its value as it was.
    if (mode == 1) {
        mode = 0;
        ShowRowValues(currentRowId - 1);
        Widget* label = FindById(static_cast<uint32_t>(currentRowId), firstChild);
        if (label != nullptr && input != nullptr) input->SetFocus(label->focusSlot, label);
        ResetRowColours();
        return;
    }
    // All changes are applied together, here on leaving, and before the main menu is made, so the
    // menu is created under the new display settings.
    if (modified) ApplySettings();
    CreateMainMenuPage(frontEnd_.Root, frontEnd_);
    // Must stay the last step, as no member may be used after the page is destroyed.
    Widget::Destroy(this);
}

void OptionsPage::ApplySettings() {
    OptionsDisplayChange steps(*this, frontEnd_);
    // The renderer calls the steps, which live only for this call. A failed change is logged, and
    // the player still gets back to the main menu.
    if (!ChangeDisplayMode(steps)) LogLine("Options: the display could not be changed\n");
}

OptionsPage* CreateOptionsPage(Widget* parent, FrontEnd& frontEnd) {
    if (parent == nullptr) return nullptr;
    // The adapter is asked again each time the page opens, so a changed monitor or desktop size is
    // taken into account.
    return new OptionsPage(parent, frontEnd, QueryAdapterModes(frontEnd));
}

}  // namespace bm
