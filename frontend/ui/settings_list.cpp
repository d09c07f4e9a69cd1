/*
 * Builds and drives menu pages of option rows: the name label of a row takes the focus, a value
 * label beside it shows the setting, and the left and right keys step it. A concrete list supplies
 * a constant row table and the storage behind GetValue and SetValue, then calls Build from its own
 * constructor. Focus changes arrive in OnFocusGained, which moves the highlight, the description
 * and, in a list longer than its window, the scroll position. Confirm and cancel lead to Close,
 * which runs the page return and then destroys the list.
 */
#include "frontend/ui/settings_list.h"

#include <algorithm>
#include <cstdio>

#include "frontend/apply_options.h"
#include "frontend/game_options.h"
#include "frontend/missions_cases_data.h"
#include "frontend/ui/animators.h"
#include "frontend/ui/decorations.h"
#include "frontend/ui/frame_box.h"
#include "frontend/ui/image_widgets.h"
#include "frontend/ui/ui_input.h"
#include "frontend/ui/ui_root.h"
#include "platform/text/text_database.h"

namespace bm {

namespace {

// Shifts both positions by the same amount, so an offset between layout and drawn survives the
// move.
void MoveRowY(Widget* w, float dy) {
    if (w == nullptr) return;
    w->layout.y += dy;
    w->drawn.y += dy;
}

}  // namespace

// Creates no rows yet: Build calls the virtual GetValue, which would not reach the derived class
// from here. Until Build has run, Row finds an empty table and returns null.
SettingsList::SettingsList(Widget* parentIn, const SettingsListDesc& desc, GameOptions& optionsIn)
    : Widget(parentIn != nullptr ? parentIn->root : nullptr, parentIn),
      rows(desc.rows),
      title(desc.title),
      owner(parentIn),
      options(optionsIn),
      rowCount(desc.rowCount),
      visibleRows(desc.visibleRows) {
    PlaceWidget(this, 0.0f, 0.0f, 1280.0f, 720.0f);
}

SettingsList::~SettingsList() {
    // Also covers a list that is destroyed without Close: OnFocusGained and SetRowEnabled do
    // nothing from here on.
    closing = true;
}

// The labels lie in one flat array, three to a row: part 0 is the name, 1 the value, 2 the
// description. The value of row 4 is entry 4 * 3 + 1 = 13. The row is checked but the part is not,
// and a row without a description gives null for part 2.
TextLabel* SettingsList::Row(int32_t row, int32_t part) const {
    if (row < 0 || row >= rowCount || rowWidgets.empty()) return nullptr;
    return rowWidgets[static_cast<size_t>(row) * 3 + static_cast<size_t>(part)];
}

// Build numbers the name labels from 1, so id 3 means row 2 and id 0 means no row. Comparing the
// pointer as well rejects a foreign widget that happens to carry the same id. Value labels and
// descriptions are not recognised as rows.
int32_t SettingsList::RowOf(const Widget* w) const {
    if (w == nullptr) return -1;
    const auto row = static_cast<int32_t>(w->id) - 1;
    return row >= 0 && row < rowCount && NameLabel(row) == w ? row : -1;
}

void SettingsList::OnChildRemoved(Widget* child) {
    // The remembered widget may go before the list does; forgetting it keeps OnFocusGained from
    // giving the focus to a removed widget.
    if (child == rememberedFocus) rememberedFocus = nullptr;
}

// The text comes from the stored value, so a change has to go through SetValue before this is
// called. A row without names shows the plain number; a named one is cut at 79 bytes.
std::string SettingsList::GetValueText(int32_t row) {
    if (row < 0 || row >= rowCount) return {};
    const SettingRow& r = rows[row];
    const int32_t value = GetValue(row);
    if (r.names == nullptr) {
        char number[16];
        std::snprintf(number, sizeof number, "%i", value);
        return number;
    }
    // The value itself is the index into the names, so a names table needs maximum + 1 entries and
    // a minimum of at least 0. Clamping affects only what is shown: a stored 5 in a row of 0 to 1
    // displays entry 1 and stays 5.
    const int32_t index = std::clamp(value, r.minimum, r.maximum);
    const FrontEndTextDatabase* texts = root != nullptr ? root->textDb : nullptr;
    std::string text = texts != nullptr ? texts->ExpandText(r.names[index]) : std::string(r.names[index]);
    if (text.size() > 79) text.resize(79);
    return text;
}

// Must run in the constructor of the class that supplies GetValue, because the value texts are
// read here.
void SettingsList::Build(float x, float y, int32_t selected) {
    rowWidgets.assign(static_cast<size_t>(rowCount) * 3, nullptr);
    if (background == nullptr) background = CreateBackground(this, {title, false}, true);
    const FrontEndTextDatabase* texts = root != nullptr ? root->textDb : nullptr;
    for (int32_t i = 0; i < rowCount; ++i) {
        const SettingRow& r = rows[i];
        const float rowY = y + static_cast<float>(i) * kRowStep;
        TextLabel* name = CreateTextLabel(background, x, rowY, 320.0f, 42.0f, kMenuBoldFont,
                                          texts != nullptr ? texts->GetUiText(r.label) : "", kMenuItemColour);
        name->textFlags = 0x22;
        // Only the name can be selected. The value label beside it gets its focused flag by hand
        // in OnFocusGained, so that both light up together.
        name->flags |= widget_flag::kSelectable | widget_flag::kNavigable;
        name->id = static_cast<uint32_t>(i + 1);
        name->AddAnimator(new FocusHighlightAnimator);
        const std::string valueText = GetValueText(i);
        TextLabel* value =
            CreateTextLabel(background, x + 336.0f, rowY, 320.0f, 42.0f, kMenuBoldFont, "", kMenuItemColour);
        SetLabelText(value, valueText.c_str());
        value->textFlags = 0x20;
        value->AddAnimator(new FocusHighlightAnimator);
        // All descriptions share one place on the screen and start hidden; OnFocusGained shows the
        // one of the focused row.
        TextLabel* description = nullptr;
        if (r.description != nullptr) {
            description = CreateTextLabel(background, 400.0f, 610.0f, 500.0f, 30.0f, "Fonts\\VecFontNu.vtf",
                                          r.description, 0xFFFFFFFFu);
            description->textFlags = 0x331;
            SetWidgetVisible(description, false);
        }
        rowWidgets[static_cast<size_t>(i) * 3] = name;
        rowWidgets[static_cast<size_t>(i) * 3 + 1] = value;
        rowWidgets[static_cast<size_t>(i) * 3 + 2] = description;
    }
    if (rowCount > visibleRows) {
        // Scrolls just far enough to put the selected row last in the window: with 10 visible
        // rows, row 12 gives 12 - 10 + 1 = 3, so rows 3 to 12 show.
        firstVisible = selected >= visibleRows ? selected - visibleRows + 1 : 0;
        // Hidden rows move too, which keeps the spacing between all rows intact for later
        // scrolling.
        for (int32_t i = 0; i < rowCount; ++i) {
            MoveRowY(NameLabel(i), -static_cast<float>(firstVisible) * kRowStep);
            MoveRowY(ValueLabel(i), -static_cast<float>(firstVisible) * kRowStep);
        }
        ShowWindow();
        scrollBar.Create(background, firstVisible > 0, firstVisible + visibleRows < rowCount);
        LayoutScrollBar();
    }
    // The focus is set last, when the labels and the scroll bar that OnFocusGained works on exist.
    if (TextLabel* name = NameLabel(selected); name != nullptr && root != nullptr && root->input != nullptr)
        root->input->SetFocus(-1, name);
}

// Descriptions are left out because their visibility follows the focus, not the window.
void SettingsList::ShowWindow() {
    for (int32_t i = 0; i < rowCount; ++i) {
        const bool inside = i >= firstVisible && i < firstVisible + visibleRows;
        SetWidgetVisible(NameLabel(i), inside);
        SetWidgetVisible(ValueLabel(i), inside);
    }
}

// Reads the label positions, so it must run after the rows have been moved. With the first visible
// value at y 160 and the last at 520, y0 is 172 and y1 is 556; the inner span then starts at 208
// and is 384 - 72 = 312 long, leaving 36 free at either end.
void SettingsList::LayoutScrollBar() {
    const TextLabel* first = ValueLabel(firstVisible);
    const TextLabel* last = ValueLabel(std::min(firstVisible + visibleRows, rowCount) - 1);
    if (first == nullptr || last == nullptr) return;
    const float x0 = first->layout.x + 337.0f;
    const float y0 = first->layout.y + 12.0f;
    const float y1 = last->layout.y + 36.0f;
    scrollBar.Layout(x0, y0, y1 - 32.0f, x0 + 7.0f, y0 + 36.0f, (y1 - y0) - 72.0f, visibleRows, rowCount,
                     firstVisible);
}

// Works in a fixed order: the old row loses its highlight and description, the window scrolls if
// it must, then the new row gains both.
void SettingsList::OnFocusGained(Widget* old, Widget* now, int32_t slot) {
    if (closing) return;
    if (const int32_t oldRow = RowOf(old); oldRow >= 0) {
        if (TextLabel* value = ValueLabel(oldRow)) value->flags &= ~widget_flag::kFocused;
        SetWidgetVisible(DescriptionLabel(oldRow), false);
    }
    const int32_t row = RowOf(now);
    if (row >= 0 && scrollBar.Exists()) {
        const int32_t oldFirst = firstVisible;
        // Scrolls by the least amount that brings the row into view. With 10 visible rows from 0,
        // row 10 makes the first row 1, while a jump to row 16 makes it 7.
        if (row < firstVisible) firstVisible = row;
        if (row >= firstVisible + visibleRows) firstVisible = row - visibleRows + 1;
        if (firstVisible != oldFirst) {
            ShowWindow();
            // Scrolling down moves the labels up: going from first row 0 to 7 shifts each by -7
            // row steps.
            const float dy = static_cast<float>(firstVisible - oldFirst) * -kRowStep;
            for (int32_t i = 0; i < rowCount; ++i) {
                MoveRowY(NameLabel(i), dy);
                MoveRowY(ValueLabel(i), dy);
            }
            LayoutScrollBar();
        }
    }
    if (row >= 0) {
        if (TextLabel* value = ValueLabel(row)) value->flags |= widget_flag::kFocused;
        SetWidgetVisible(DescriptionLabel(row), true);
    }
    // When the list itself receives the focus, it hands it on to the widget that held it last.
    // Whatever else gets the focus is remembered, even if it is no row.
    if (now == this) {
        if (rememberedFocus != nullptr && root != nullptr && root->input != nullptr)
            root->input->SetFocus(slot >= 0 ? slot : -1, rememberedFocus);
    } else {
        rememberedFocus = now;
    }
}

void SettingsList::OnKey(int32_t key, int32_t slot) {
    if (key != ui_key::kLeft && key != ui_key::kRight) {
        OnOtherKey(key, slot);
        return;
    }
    // The slot is checked before it indexes the focus array. An unknown slot yields no holder,
    // hence row -1, and the key is ignored.
    const Widget* holder = root != nullptr && root->input != nullptr && slot >= 0 && slot < UiInput::kSources
                               ? root->input->focus[slot]
                               : nullptr;
    const int32_t row = RowOf(holder);
    if (row < 0) return;
    const SettingRow& r = rows[row];
    const int32_t old = GetValue(row);
    // At either end a row with an end stop stays put and the others wrap round. In a range of 0 to
    // 2 without a stop, right at 2 gives 0 and left at 0 gives 2; in the hour row of 0 to 10 with
    // a stop, right at 10 stays 10.
    int32_t value = old;
    if (key == ui_key::kLeft) {
        value = old - 1;
        if (value < r.minimum) value = r.endStop ? r.minimum : r.maximum;
    } else {
        value = old + 1;
        if (value > r.maximum) value = r.endStop ? r.maximum : r.minimum;
    }
    if (value != old) PlaySound(3);
    // The order matters: the label text is read back from the stored value, and OnValueChanged
    // overrides expect the options to hold the new value already. These steps run even when an end
    // stop left the value as it was; only the sound is skipped.
    SetValue(row, value);
    SetLabelText(ValueLabel(row), GetValueText(row).c_str());
    OnValueChanged(row, value);
}

void SettingsList::OnOtherKey(int32_t key, int32_t /*slot*/) {
    if (key == ui_key::kConfirm || key == ui_key::kCancel) Close(0, key == ui_key::kConfirm);
}

void SettingsList::Close(int32_t sound, bool confirmed) {
    PlaySound(sound);
    // Set before the page return runs, so that focus changes it causes no longer touch the rows.
    // The page return receives the list while it still exists; after Destroy the caller must not
    // use any member.
    closing = true;
    if (pageReturn != nullptr) pageReturn->Run(this, confirmed);
    Widget::Destroy(this);
}

// Takes the position in the list, not the option number. A disabled row is dimmed and cannot be
// selected, but its stored value is untouched.
void SettingsList::SetRowEnabled(int32_t row, bool enabled) {
    if (closing || row < 0 || row >= rowCount) return;
    TextLabel* name = NameLabel(row);
    TextLabel* value = ValueLabel(row);
    if (name == nullptr || value == nullptr) return;
    const uint32_t selectable = widget_flag::kSelectable | widget_flag::kNavigable;
    if (enabled) {
        name->flags |= selectable;
    } else {
        name->flags &= ~selectable;
    }
    name->SetColour(enabled ? kMenuItemColour : kDimmedItemColour);
    value->SetColour(enabled ? kMenuItemColour : kDimmedItemColour);
}

// ---- The four lists -------------------------------------------------------------

namespace {

const char* const kOnOff[] = {"[134]", "[135]"};
const char* const kStrength[] = {"[606]", "[607]", "[608]"};
// The index counts from nine o'clock: a stored 0 shows 9:00 and a stored 3 shows 12:00.
const char* const kHours[] = {"9:00 [428]",  "10:00 [428]", "11:00 [428]", "12:00 [428]",
                              "13:00 [428]", "14:00 [428]", "15:00 [428]", "16:00 [428]",
                              "17:00 [428]", "18:00 [428]", "19:00 [428]"};
const char* const kGearbox[] = {"[360]", "[361]"};
const char* const kViews[] = {"[230]", "[228]", "[461]", "[229]", "[963]"};
const char* const kUnits[] = {"[203]", "[204]"};
const char* const kTraffic[] = {"[134]", "[1058]", "[362]", "[1059]"};
const char* const kVariant[] = {"[395]", "[394]"};
const char* const kOpponentCars[] = {"[471]", "[472]"};
const char* const kDayNight[] = {"[503]", "[504]"};
const char* const kEffectLevel[] = {"[376]", "[377]"};

// A row gives the option number, label text number, value names, minimum, maximum, end stop and
// description. The row count is repeated by hand in the constructor of the list that uses the
// table, so both must change together.
constexpr SettingRow kHubRows[] = {
    {kRaceOptOppStrength, 408, kStrength, 0, 2, false, "[2667]"},
    {kRaceOptStartHour, 426, kHours, 0, 10, true, "[2668]"},
};

// The order here is the order on the screen; the first number says where the value is stored. The
// row at index 3, for example, holds option 15.
constexpr SettingRow kGameRows[] = {
    {0, 359, kGearbox, 0, 1, false, nullptr},   {2, 224, kOnOff, 0, 1, false, "[2641]"},
    {3, 227, kViews, 0, 4, false, "[2642]"},    {15, 397, kOnOff, 0, 1, false, "[2643]"},
    {16, 398, kOnOff, 0, 1, false, "[2644]"},   {4, 746, kOnOff, 0, 1, false, "[2645]"},
    {5, 768, kOnOff, 0, 1, false, "[2647]"},    {6, 379, kOnOff, 0, 1, false, "[2648]"},
    {18, 469, kOnOff, 0, 1, false, "[2665]"},   {7, 171, kUnits, 0, 1, false, "[2649]"},
    {8, 220, kOnOff, 0, 1, false, "[2650]"},    {9, 765, kOnOff, 0, 1, false, "[2651]"},
    {14, 1050, kOnOff, 0, 1, false, "[2652]"},  {10, 372, nullptr, 0, 100, true, "[2653]"},
    {11, 373, nullptr, 0, 100, true, "[2654]"}, {12, 374, nullptr, 0, 100, true, "[2655]"},
    {13, 720, nullptr, 0, 100, true, "[2656]"},
};

// These ranges go below zero, so the rows must stay without names: a value of -10 could not serve
// as an index.
constexpr SettingRow kInRaceRows[] = {
    {20, 1037, nullptr, -10, 10, true, nullptr},
    {21, 1038, nullptr, -10, 10, true, nullptr},
    {18, 1035, nullptr, -10, 10, true, nullptr},
    {19, 1036, nullptr, -10, 10, true, nullptr},
};

// The row at index 4 is enabled and disabled by its position in RaceOptionsList, so a row inserted
// before it changes which one that affects.
constexpr SettingRow kRaceRows[] = {
    {0, 1060, kOnOff, 0, 1, false, "[2657]"},       {1, 784, kOnOff, 0, 1, false, "[2658]"},
    {2, 1057, kTraffic, 0, 3, false, "[2659]"},     {3, 393, kVariant, 0, 1, false, "[2660]"},
    {4, 392, nullptr, 1, 30, false, "[2661]"},      {5, 26, nullptr, 1, 5, false, "[2662]"},
    {6, 470, kOpponentCars, 0, 1, false, "[2663]"}, {7, 214, kStrength, 0, 2, false, "[2664]"},
    {16, 502, kDayNight, 0, 1, false, "[2666]"},
};

// Race options as the values of the hub, in-race and race options lists.
class RaceValueList : public SettingsList {
public:
    using SettingsList::SettingsList;
    // The row indexes the table unchecked; GetValueText and OnKey test it before they call this.
    int32_t GetValue(int32_t row) override { return options.RaceOptions[rows[row].option]; }
    void SetValue(int32_t row, int32_t value) override { options.RaceOptions[rows[row].option] = value; }
};

class HubSettingsList final : public RaceValueList {
public:
    HubSettingsList(Widget* parentIn, GameOptions& o)
        : RaceValueList(parentIn, {2, 2, kHubRows, "[122]"}, o) {
        Build(460.0f, 190.0f, 0);
    }
    // OnKey stores each change at once and cancel does not take it back, so the clock is shifted
    // for both keys. This has to come before Close, which destroys the list.
    void OnOtherKey(int32_t key, int32_t) override {
        if (key != ui_key::kConfirm && key != ui_key::kCancel) return;
        // The career's clock runs from the chosen start hour.
        if (career != nullptr) career->ShiftDayTime(CareerDayTimeBase(options));
        Close(0, key == ui_key::kConfirm);
    }
    // Filled in by CreateHubSettingsList after construction; while it is null the clock is left
    // alone.
    MissionsCasesData* career = nullptr;
};

// The one list here with more rows than its window, 17 against 10, and so the one that gets a
// scroll bar.
class GameOptionsList final : public SettingsList {
public:
    GameOptionsList(Widget* parentIn, GameOptions& o)
        : SettingsList(parentIn, {17, 10, kGameRows, "[5]"}, o) {
        Build(460.0f, 160.0f, 0);
    }
    // Being in the destructor, this runs however the list ends, not only through Close.
    ~GameOptionsList() override { MuteAllSound(true); }
    int32_t GetValue(int32_t row) override { return options.GameValues[rows[row].option]; }
    void SetValue(int32_t row, int32_t value) override { options.GameValues[rows[row].option] = value; }
    void OnOtherKey(int32_t key, int32_t) override {
        if (key == ui_key::kConfirm || key == ui_key::kCancel) Close(2, key == ui_key::kConfirm);
    }
    // Applies a volume on each key press, while the list is still open. The range test relies on
    // the volume options having consecutive numbers.
    void OnValueChanged(int32_t row, int32_t) override {
        const int32_t option = rows[row].option;
        if (option >= kGameOptEffectsVolume && option <= kGameOptMusicVolume)
            ApplyVolumeOptions(options, -1.0f);
    }
};

class InRaceSettingsList final : public RaceValueList {
public:
    InRaceSettingsList(Widget* parentIn, GameOptions& o)
        : RaceValueList(parentIn, {4, 4, kInRaceRows, "[413]"}, o) {
        Build(460.0f, 190.0f, 0);
        // The standing race shows behind the list.
        if (background != nullptr) {
            // Has to follow Build, which creates the background that is searched here.
            SetWidgetVisible(background->FindById(kBackgroundOverlayId, background->firstChild), false);
            SetWidgetVisible(background->FindById(kBackgroundTeamIconId, background->firstChild), false);
        }
    }
};

class RaceOptionsList final : public RaceValueList {
public:
    RaceOptionsList(Widget* parentIn, GameOptions& o)
        : RaceValueList(parentIn, {9, 9, kRaceRows, "[57]"}, o) {
        Build(460.0f, 160.0f, 0);
        // OnValueChanged reports only key presses, so the state that matches the stored variant
        // has to be set once here.
        SetRowEnabled(4, options.RaceOptions[kRaceOptTrackVariant] == 0);
    }
    // After the first Close the list must not be used; the second test reads only the key
    // parameter.
    void OnOtherKey(int32_t key, int32_t) override {
        if (key == ui_key::kConfirm) Close(0, true);
        if (key == ui_key::kCancel) Close(2, false);
    }
    // Variant 0 makes row 4 selectable and any other value dims it, at the moment the variant row
    // is stepped.
    void OnValueChanged(int32_t row, int32_t value) override {
        if (rows[row].option == kRaceOptTrackVariant) SetRowEnabled(4, value == 0);
    }
};

// The laps stand at index 4 here as well, which the SetRowEnabled calls of ClassCarOptionsList
// depend on.
constexpr SettingRow kClassCarRows[] = {
    {kRaceOptNitro, 1060, kOnOff, 0, 1, false, "[2657]"},
    {kRaceOptDamage, 784, kOnOff, 0, 1, false, "[2658]"},
    {kRaceOptTraffic, 1057, kTraffic, 0, 3, false, "[2659]"},
    {kRaceOptTrackVariant, 393, kVariant, 0, 1, false, "[2660]"},
    {kRaceOptLaps, 392, nullptr, 1, 30, false, "[2661]"},
    {kRaceOptEffectLevel, 458, kEffectLevel, 0, 1, false, "[2669]"},
    {kRaceOptNight, 502, kDayNight, 0, 1, false, "[2666]"},
};

// The race options of a race for several players: the laps only without
// the track variant, as on the free race's list.
class ClassCarOptionsList final : public RaceValueList {
public:
    ClassCarOptionsList(Widget* parentIn, GameOptions& o)
        : RaceValueList(parentIn, {7, 7, kClassCarRows, "[457]"}, o) {
        Build(460.0f, 160.0f, 0);
        SetRowEnabled(4, options.RaceOptions[kRaceOptTrackVariant] == 0);
    }
    void OnOtherKey(int32_t key, int32_t) override {
        if (key == ui_key::kConfirm) Close(0, true);
        if (key == ui_key::kCancel) Close(2, false);
    }
    void OnValueChanged(int32_t row, int32_t value) override {
        if (rows[row].option == kRaceOptTrackVariant) SetRowEnabled(4, value == 0);
    }
};

// Without a parent nothing is made, and the page return is destroyed without having run. Otherwise
// it is attached only after construction, so a list cannot rely on it in its constructor. The list
// ends itself through Close, so the returned pointer is valid only until then.
template <typename List>
SettingsList* Make(Widget* parent, GameOptions& options, std::unique_ptr<PageReturn> back) {
    if (parent == nullptr) return nullptr;
    auto* list = new List(parent, options);
    list->pageReturn = std::move(back);
    return list;
}

}  // namespace

SettingsList* CreateHubSettingsList(Widget* parent, GameOptions& options, MissionsCasesData* career,
                                    std::unique_ptr<PageReturn> back) {
    SettingsList* list = Make<HubSettingsList>(parent, options, std::move(back));
    // The cast holds because Make has just created exactly this type. The list keeps the bare
    // pointer, so the career data must outlive it.
    if (list != nullptr) static_cast<HubSettingsList*>(list)->career = career;
    return list;
}

SettingsList* CreateGameOptionsList(Widget* parent, GameOptions& options, std::unique_ptr<PageReturn> back) {
    return Make<GameOptionsList>(parent, options, std::move(back));
}

SettingsList* CreateInRaceSettingsList(Widget* parent, GameOptions& options,
                                       std::unique_ptr<PageReturn> back) {
    return Make<InRaceSettingsList>(parent, options, std::move(back));
}

SettingsList* CreateRaceOptionsList(Widget* parent, GameOptions& options, std::unique_ptr<PageReturn> back) {
    return Make<RaceOptionsList>(parent, options, std::move(back));
}

SettingsList* CreateClassCarOptionsList(Widget* parent, GameOptions& options,
                                        std::unique_ptr<PageReturn> back) {
    return Make<ClassCarOptionsList>(parent, options, std::move(back));
}

}  // namespace bm
