#pragma once
// The settings lists: pages of adjustable values, one row a setting with
// its name on the left and its value on the right, an explanation at the
// bottom while the row has the focus, and a scroll window with pulsing
// arrows when there are more rows than fit. Left and right change the
// focused row's value at once (into the game options record); confirm or
// cancel closes the page. Four lists: the hub settings, the game options,
// the in-race settings and the race options.

#include <cstdint>
#include <memory>
#include <vector>

#include "frontend/ui/frame_box.h"
#include "frontend/ui/widget.h"

namespace bm {

class BackgroundWidget;
class BoxWidget;
class ImageWidget;
class PulseAnimator;
class MissionsCasesData;
class TextLabel;
struct GameOptions;

struct SettingRow {
    int32_t option;            // index of the value in its table of the options record
    int32_t label;             // UI text number of the row's name
    const char* const* names;  // the value names from 0 to the maximum, or null: the number
    int32_t minimum;
    int32_t maximum;
    bool endStop;             // stepping stops at the ends (else wraps)
    const char* description;  // explanation text, or null
};

struct SettingsListDesc {
    int32_t rowCount;
    int32_t visibleRows;
    const SettingRow* rows;
    const char* title;
};

// What closing a list does: the page it came from (or the next one) is
// opened under the top widget. Confirmed is false for Cancel.
class PageReturn {
public:
    virtual ~PageReturn() = default;
    virtual void Run(Widget* list, bool confirmed) = 0;
};

class SettingsList : public Widget {
public:
    static constexpr float kRowStep = 36.0f;

    SettingsList(Widget* parent, const SettingsListDesc& desc, GameOptions& options);
    ~SettingsList() override;

    void OnClose() override { closing = true; }
    void OnChildRemoved(Widget* child) override;
    void OnPointer(int32_t, float, float, int32_t, int32_t) override {}
    void OnMessage(int32_t, int32_t) override {}
    void OnKey(int32_t key, int32_t slot) override;
    void OnFocusLost(Widget*, Widget*, int32_t) override {}
    void OnFocusGained(Widget* old, Widget* now, int32_t slot) override;

    virtual int32_t GetValue(int32_t row) = 0;
    virtual void SetValue(int32_t row, int32_t value) = 0;
    // Keys other than left and right (confirm and cancel close the list).
    virtual void OnOtherKey(int32_t key, int32_t slot);
    virtual void OnValueChanged(int32_t /*row*/, int32_t /*value*/) {}

    // Builds the rows with the first name label at (x, y).
    void Build(float x, float y, int32_t selected);
    // The value's text: its name (the nearest end's for a value outside the
    // range) or the number.
    std::string GetValueText(int32_t row);
    void SetRowEnabled(int32_t row, bool enabled);

    TextLabel* NameLabel(int32_t row) const { return Row(row, 0); }
    TextLabel* ValueLabel(int32_t row) const { return Row(row, 1); }
    TextLabel* DescriptionLabel(int32_t row) const { return Row(row, 2); }

    Widget* rememberedFocus = nullptr;
    const SettingRow* rows;
    const char* title;
    Widget* owner;
    GameOptions& options;
    BackgroundWidget* background = nullptr;
    std::vector<TextLabel*> rowWidgets;  // name, value and description label of each row
    ScrollBar scrollBar;                 // none when every row fits
    bool closing = false;
    int32_t rowCount;
    int32_t firstVisible = 0;
    int32_t visibleRows;
    std::unique_ptr<PageReturn> pageReturn;  // what closing opens; none: nothing

protected:
    // Closes the list: the sound, the page return, then the list goes.
    void Close(int32_t sound, bool confirmed);

private:
    TextLabel* Row(int32_t row, int32_t part) const;
    int32_t RowOf(const Widget* w) const;
    void ShowWindow();
    void LayoutScrollBar();
};

// The lists (null without a parent). Each takes what closing it opens. The
// hub's list moves the career's clock (when given) to the chosen start hour.
SettingsList* CreateHubSettingsList(Widget* parent, GameOptions& options, MissionsCasesData* career,
                                    std::unique_ptr<PageReturn> back);
SettingsList* CreateGameOptionsList(Widget* parent, GameOptions& options, std::unique_ptr<PageReturn> back);
SettingsList* CreateInRaceSettingsList(Widget* parent, GameOptions& options,
                                       std::unique_ptr<PageReturn> back);
SettingsList* CreateRaceOptionsList(Widget* parent, GameOptions& options, std::unique_ptr<PageReturn> back);
// The seven race options of a race for several players on one screen.
SettingsList* CreateClassCarOptionsList(Widget* parent, GameOptions& options,
                                        std::unique_ptr<PageReturn> back);

}  // namespace bm
