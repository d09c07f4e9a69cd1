/*
 * Runs the car choice for a split-screen race, with one panel per player that moves between no
 * controller, present, choosing and ready. OnKey advances a panel on its own player's keys, Update
 * reacts to controllers coming and going, and both change the state through SetPlayerState, which
 * sets visibility and focus to match. The chosen class and car live in cars and the paint in the
 * front end's PlayerPaints; UpdatePlayerCar carries them to the title, arrows, options and
 * preview. Once at least two players have joined and all who joined are ready, StartWhenAllReady
 * sets up the race and opens the loading page.
 */
#include "frontend/pages/class_car_page.h"

#include <cstdio>
#include <string>
#include <vector>

#include "frontend/front_end.h"
#include "frontend/game_options.h"
#include "frontend/pages/car_class_page.h"
#include "frontend/pages/loading_page.h"
#include "frontend/pages/selection_rows.h"
#include "frontend/pages/track_selection_page.h"
#include "frontend/preview/car_preview_widget.h"
#include "frontend/race_start.h"
#include "frontend/ui/animators.h"
#include "frontend/ui/car_list_widget.h"
#include "frontend/ui/decorations.h"
#include "frontend/ui/image_widgets.h"
#include "frontend/ui/resources.h"
#include "frontend/ui/settings_list.h"
#include "frontend/ui/ui_input.h"
#include "frontend/ui/ui_root.h"
#include "platform/input/input.h"
#include "platform/log.h"
#include "platform/text/text_database.h"

namespace bm {

namespace {

// The first three are rows of the car table. The paintable row belongs to the car model table,
// which Paintable reaches through the model number stored with the car.
constexpr int32_t kSplitCarNameRow = 3;
constexpr int32_t kSplitCarMakeRow = 52;
constexpr int32_t kSplitCarModelRow = 2;
constexpr int32_t kSplitPaintableRow = 82;
constexpr uint32_t kPanelColour = 0xFFC7A76Cu;
constexpr uint32_t kPanelTextColour = 0xFFC8C8C8u;
constexpr const char* kPanelFont = "Fonts\\VecFontNu.vtf";
constexpr const char* kPanelBoldFont = "Fonts\\VecFontNu_B.vtf";
constexpr float kTitleRoom = 1.3833f;  // the title's box holds a text this much larger

// A 24 x 24 pulsing quarter of "Icons\Arrows.tga" with its four texture
// corners (bottom-left, top-left, top-right, bottom-right).
ImageWidget* PanelArrow(Widget* panel, float x, float y, const float corners[4][2]) {
    ImageWidget* arrow = CreateImageWidget(panel, x, y, 24.0f, 24.0f, "Icons\\Arrows.tga");
    if (arrow == nullptr) return nullptr;
    for (int c = 0; c < 4; ++c) {
        arrow->corners[c][0] = corners[c][0];
        arrow->corners[c][1] = corners[c][1];
    }
    auto* pulse = new PulseAnimator;
    pulse->on = true;
    arrow->AddAnimator(pulse);
    return arrow;
}

// The margins are 10 on each side of a 400 wide panel: 10 + 380 + 10. A null label is passed on
// for the caller to test.
TextLabel* PanelText(Widget* panel, float y, float height, const char* text, uint32_t flags) {
    TextLabel* label = CreateTextLabel(panel, 10.0f, y, 380.0f, height, kPanelFont, text, kPanelTextColour);
    if (label != nullptr) label->textFlags = flags;
    return label;
}

}  // namespace

// The range is tested before the array is read, so a slot outside it simply counts as having no
// controller.
bool InputControllerSlots::Present(int32_t slot) const {
    return slot >= 0 && slot < kControllerSlots && PlayerControlSlots[slot].device != nullptr;
}

// ---- The page -------------------------------------------------------------------------

ClassCarPage::ClassCarPage(Widget* parentIn, FrontEnd& frontEndIn, const IdFilter* filter,
                           const ControllerSlots* slots)
    : PlainPage(parentIn), frontEnd(frontEndIn), slots_(slots != nullptr ? slots : &inputSlots_) {
    // 1.
    BackgroundDesc desc;
    desc.keepBackdrop = true;
    background = CreateBackground(this, desc, false);
    // Without a background the panels hang on the page itself, so the choice still works.
    Widget* holder = background != nullptr ? static_cast<Widget*>(background) : this;
    for (int32_t i = 0; i < kPlayers; ++i) {
        PlayerPanel& p = panels[static_cast<size_t>(i)];
        p.player = i;
        // 2. The player's cars, at the player slot's last car.
        const int32_t lastCar = frontEnd.Options != nullptr ? frontEnd.Options->SplitSels[i] : 0;
        // Built before the panel is created: if that fails, the loop moves on, but the player's
        // car list exists and SelectedCarOf has something to read. Without options the search
        // starts from car 0.
        cars[static_cast<size_t>(i)].Build(frontEnd.Database, filter, lastCar, true);
        // 3.
        const bool left = i % 2 == 0;
        // Even indices go left and odd ones right, with the first two on top: index 2 gets x 190
        // and y 360. A panel is 288 high, so the upper row ends at 72 + 288 = 360, exactly where
        // the lower one begins.
        const float x0 = left ? 190.0f : 690.0f;
        const float y0 = i < 2 ? 72.0f : 360.0f;
        p.panel = CreateTextLabel(holder, x0, y0, 400.0f, 288.0f, kPanelBoldFont, "", kPanelColour);
        if (p.panel == nullptr) continue;
        // Focus slots of the panels start at 1. OnKey subtracts 1 again to find the player and
        // ignores slot 0.
        p.panel->focusSlot = i + 1;
        Widget* panel = p.panel;
        p.preview =
            new CarPreviewWidget(panel, frontEnd.PreviewQueue, frontEnd.PreviewCars, &frontEnd.Database);
        // The preview is 11.2 wider than the panel and overhangs on the outer side: from -11.2 to
        // 400 on the left, from 0 to 411.2 on the right.
        PlaceWidget(p.preview, left ? -11.2f : 0.0f, 44.0f, 411.2f, 200.0f);
        // Identifiers run in thousands per player, 1001 and 1002 for the first, 2001 and 2002 for
        // the second. The join text has the 1; the preview, title and ready text share the 2.
        p.preview->id = static_cast<uint32_t>((i + 1) * 1000 + 2);
        p.preview->controllerSlot = i;
        // Without its target (no device) the preview still loads and turns
        // the player's car but draws nothing; the panel works the same.
        static_cast<void>(p.preview->InitRendering());
        p.paint = CreatePanelPaintColumn(panel, left);
        if (p.paint != nullptr) {
            // The index is read back after it is set, so PlayerPaints holds what the column really
            // uses even if SetIndex adjusts the stored value.
            p.paint->SetIndex(frontEnd.PlayerPaints[static_cast<size_t>(i)]);
            frontEnd.PlayerPaints[static_cast<size_t>(i)] = p.paint->index;
        }
        char icon[32];
        std::snprintf(icon, sizeof icon, "Icons\\Player%d.tga", i + 1);
        CreateImageWidget(panel, left ? 336.0f : 32.0f, 256.0f, 32.0f, 32.0f, icon);
        char name[160];
        std::snprintf(name, sizeof name, "%s %i", frontEnd.Database.GetUiText(kPlayerNameText), i + 1);
        p.name = CreateTextLabel(panel, left ? 298.0f : 70.0f, 256.0f, 32.0f, 32.0f, kPanelFont, name,
                                 kPanelTextColour);
        if (p.name != nullptr) p.name->textFlags = left ? 0x12 : 0x10;
        p.joinText = PanelText(panel, 144.0f, 24.06015f, "[957]", 0x21);
        if (p.joinText != nullptr) {
            p.joinText->AddAnimator(new FocusHighlightAnimator);
            p.joinText->id = static_cast<uint32_t>((i + 1) * 1000 + 1);
        }
        p.noControllerText = PanelText(panel, 144.0f, 32.0f, "[956]", 0x321);
        p.title = CreateTextLabel(panel, 10.0f, 10.0f, 380.0f, 24.06015f, kPanelBoldFont, "Class / Car",
                                  kPanelColour);
        if (p.title != nullptr) {
            p.title->textFlags = 0x21;
            FitTitle(p.title);
            p.title->AddAnimator(new FocusHighlightAnimator);
            p.title->id = static_cast<uint32_t>((i + 1) * 1000 + 2);
        }
        // With a single class there is nothing to page through, so the left and right arrows are
        // never made and their pointers stay null.
        if (cars[static_cast<size_t>(i)].ClassCount > 1 && p.title != nullptr) {
            const WidgetRect& t = p.title->layout;
            // Centres the 24 high arrow on the title and lowers it by 3. The gap to the title is
            // 16 on both sides: the left arrow's offset of 40 is its width of 24 plus that gap.
            const float y = t.y + (t.height - 24.0f) / 2.0f + 3.0f;
            const float leftCorners[4][2] = {{0.0f, 0.5f}, {0.0f, 0.0f}, {0.5f, 0.0f}, {0.5f, 0.5f}};
            const float rightCorners[4][2] = {{0.5f, 0.5f}, {0.5f, 0.0f}, {1.0f, 0.0f}, {1.0f, 0.5f}};
            p.leftArrow = PanelArrow(panel, t.x - 40.0f, y, leftCorners);
            p.rightArrow = PanelArrow(panel, t.x + t.width + 16.0f, y, rightCorners);
        }
        const WidgetRect& v = p.preview->layout;
        // Both arrows sit on the outer edge of the preview, one at its top and one starting at
        // half its height. For a preview at y 44 that is 200 high this gives 44 and 144.
        const float ax = v.x + (left ? 0.0f : v.width - 24.0f);
        const float upCorners[4][2] = {{0.0f, 1.0f}, {0.0f, 0.5f}, {0.5f, 0.5f}, {0.5f, 1.0f}};
        const float downCorners[4][2] = {{0.5f, 1.0f}, {0.5f, 0.5f}, {1.0f, 0.5f}, {1.0f, 1.0f}};
        p.upArrow = PanelArrow(panel, ax, v.y, upCorners);
        p.downArrow = PanelArrow(panel, ax, v.y + v.height / 2.0f, downCorners);
        p.readyText = PanelText(panel, 144.0f, 32.0f, "[385]", 0x21);
        if (p.readyText != nullptr) {
            p.readyText->AddAnimator(new FocusHighlightAnimator);
            p.readyText->id = static_cast<uint32_t>((i + 1) * 1000 + 2);
        }
    }
    // 4., 5.
    for (int32_t i = 0; i < kPlayers; ++i)
        SetPlayerState(i, player_state::kFromController);
    // Follows the state loop, in which each panel has already asked for focus on its own widget.
    if (background != nullptr && root != nullptr && root->input != nullptr)
        root->input->SetFocus(-1, background);
}

// Sizes the title's box for text larger than the text drawn, by fitting at an enlarged size and
// then putting the real size back. A height of 24 with a nominal font size of 16 gives 1.5: the
// box is fitted at about 2.07 and the text stays at 1.5. Without putting it back, each change of
// car would enlarge the text again.
void ClassCarPage::FitTitle(TextLabel* title) {
    if (title == nullptr) return;
    const float kept = title->textSize;
    const float nominal = title->font != nullptr ? title->font->NominalSize() : 0.0f;
    // Used only while the label has no size of its own. The first call stores the result, so later
    // calls start from that value; without a usable font it is 10.
    const float automatic = nominal > 0.0f ? title->layout.height / nominal : 10.0f;
    title->textSize = kTitleRoom * (kept > 0.0f ? kept : automatic);
    FitLabelToText(title);
    title->textSize = kept > 0.0f ? kept : automatic;
}

bool ClassCarPage::ControllerPresent(int32_t player) const {
    return slots_->Present(player);
}

int32_t ClassCarPage::SelectedCarOf(int32_t player) const {
    return SelectedCar(cars[static_cast<size_t>(player)]);
}

// Takes two lookups: the car gives its model, and the model's paintable cell must be above 0.
bool ClassCarPage::Paintable(int32_t car) const {
    const int32_t model =
        CellToInt(frontEnd.Database.GetTable(db_table::kCars).GetRow(kSplitCarModelRow), car);
    return CellToInt(frontEnd.Database.GetTable(db_table::kCarModels).GetRow(kSplitPaintableRow), model) > 0;
}

// Starts from a cleared description and fills in only car and paint. Both are read from the shared
// state, so that state must be updated before this is called.
void ClassCarPage::ShowPreviewCar(int32_t player) {
    PlayerPanel& p = panels[static_cast<size_t>(player)];
    if (p.preview == nullptr) return;
    CarDescription description = ClearedCarDescription();
    description.CarId = SelectedCarOf(player);
    description.PaintIndex = frontEnd.PlayerPaints[static_cast<size_t>(player)];
    p.preview->SetCar(description);
}

// Hides and shows by state first, then does the work particular to the new state. The up and down
// arrows and the paint column start hidden, because whether they are wanted depends on the car,
// which UpdatePlayerCar decides.
void ClassCarPage::SetPlayerState(int32_t player, int32_t state) {
    if (player < 0 || player >= kPlayers) return;
    PlayerPanel& p = panels[static_cast<size_t>(player)];
    // Turns the request to look at the controller into a real state, so the stored state is never
    // kFromController.
    if (state == player_state::kFromController)
        state = ControllerPresent(player) ? player_state::kPresent : player_state::kNoController;
    // Stored before the switch, since UpdatePlayerCar reads p.state to decide what may be visible.
    p.state = state;
    UiInput* input = root != nullptr ? root->input : nullptr;
    const auto focus = [&](Widget* w) {
        if (input != nullptr && w != nullptr) input->SetFocus(-1, w);
    };
    const bool choosing = state == player_state::kChoosing;
    SetWidgetVisible(p.noControllerText, state == player_state::kNoController);
    SetWidgetVisible(p.joinText, state == player_state::kPresent);
    SetWidgetVisible(p.title, choosing);
    SetWidgetVisible(p.leftArrow, choosing);
    SetWidgetVisible(p.rightArrow, choosing);
    SetWidgetVisible(p.upArrow, false);
    SetWidgetVisible(p.downArrow, false);
    SetWidgetVisible(p.readyText, state == player_state::kReady);
    if (p.paint != nullptr) p.paint->SetVisible(false);
    switch (state) {
        case player_state::kNoController:
            focus(p.panel);
            break;
        case player_state::kPresent:
            focus(p.joinText);
            SetWidgetVisible(p.preview, false);
            break;
        case player_state::kChoosing:
            focus(p.title);
            // Called before the preview is shown, so the preview has been given the current car by
            // the time it appears.
            UpdatePlayerCar(player);
            SetWidgetVisible(p.preview, true);
            if (p.paint != nullptr) p.paint->SetVisible(true);
            // The second call corrects the paint column, which has just been shown
            // unconditionally: for a car that cannot be painted it is hidden again.
            UpdatePlayerCar(player);
            break;
        // The preview is left alone here, so the chosen car stays on view while the player waits
        // for the others.
        case player_state::kReady:
            focus(p.readyText);
            break;
        default:
            break;
    }
}

// Brings everything that depends on the player's car up to date and can be repeated without harm.
// Callers change the list or the state first and then call this.
void ClassCarPage::UpdatePlayerCar(int32_t player) {
    if (player < 0 || player >= kPlayers) return;
    PlayerPanel& p = panels[static_cast<size_t>(player)];
    const CarClassList& list = cars[static_cast<size_t>(player)];
    const int32_t car = SelectedCarOf(player);
    // 1. The name, or "make - name" when the make differs.
    const std::string name = frontEnd.Database.ResolveText(db_table::kCars, kSplitCarNameRow, car);
    const std::string make = frontEnd.Database.ExpandText(
        CellTextOrEmpty(frontEnd.Database.GetCell(db_table::kCars, kSplitCarMakeRow, car)));
    // The make is left out when it is empty or exactly equal to the name, which avoids a title
    // that says the same thing twice.
    const std::string title = make.empty() || make == name ? name : make + " - " + name;
    if (p.title != nullptr) {
        SetLabelText(p.title, title.c_str());
        FitTitle(p.title);
        // 2.
        if (p.leftArrow != nullptr && p.rightArrow != nullptr) {
            // The title's width has just changed with its text, so the arrows are placed again
            // with the same offsets the constructor used.
            MoveWidgetX(p.leftArrow, p.title->layout.x - 40.0f);
            MoveWidgetX(p.rightArrow, p.title->layout.x + p.title->layout.width + 16.0f);
        }
    }
    // 3.
    bool severalCars = false;
    // An empty list or an invalid class leaves severalCars false, and the up and down arrows stay
    // hidden.
    if (list.CurrentClass >= 0 && list.CurrentClass < static_cast<int32_t>(list.Classes.size()))
        severalCars = list.Classes[static_cast<size_t>(list.CurrentClass)].CarCount > 1;
    const bool choosing = p.state == player_state::kChoosing;
    SetWidgetVisible(p.upArrow, choosing && severalCars);
    SetWidgetVisible(p.downArrow, choosing && severalCars);
    // 4.
    if (frontEnd.Options != nullptr) frontEnd.Options->SplitSels[player & 3] = car;
    // 5., 6.
    if (p.paint != nullptr) {
        p.paint->SetVisible(choosing && Paintable(car));
        p.paint->SetIndex(frontEnd.PlayerPaints[static_cast<size_t>(player)]);
    }
    ShowPreviewCar(player);
}

// Routes a key by the state of the player's panel alone, so players act independently. A panel
// without a controller falls to the default and ignores keys.
void ClassCarPage::OnKey(int32_t key, int32_t slot) {
    if (slot <= 0 || slot > kPlayers) return;
    const int32_t player = slot - 1;
    PlayerPanel& p = panels[static_cast<size_t>(player)];
    CarClassList& list = cars[static_cast<size_t>(player)];
    switch (p.state) {
        case player_state::kPresent:
            if (key == ui_key::kConfirm) {
                PlaySound(0);
                SetPlayerState(player, player_state::kChoosing);
            } else if (key == ui_key::kCancel) {
                // Cancel from a player who has not joined closes the page for everybody, even if
                // others are still choosing. The loader thread is waited for before the page and
                // its previews are destroyed.
                WaitForLoaderThread();
                PlaySound(2);
                FrontEnd& owner = frontEnd;
                CreateTrackSelectionPage(owner.Root, owner);
                Widget::Destroy(this);
            }
            return;
        case player_state::kChoosing:
            switch (key) {
                case ui_key::kConfirm:
                    PlaySound(0);
                    SetPlayerState(player, player_state::kReady);
                    return;
                case ui_key::kCancel:
                    PlaySound(2);
                    SetPlayerState(player, player_state::kPresent);
                    return;
                case ui_key::kLeft:
                case ui_key::kRight: {
                    if (list.ClassCount < 1) return;
                    PlaySound(3);
                    // Only the class changes. Each class record keeps its own Selected, so coming
                    // back to a class shows the car last picked there.
                    list.CurrentClass = WrapStep(list.CurrentClass, list.ClassCount, key == ui_key::kLeft);
                    UpdatePlayerCar(player);
                    return;
                }
                case ui_key::kUp:
                case ui_key::kDown: {
                    if (list.CurrentClass < 0 ||
                        list.CurrentClass >= static_cast<int32_t>(list.Classes.size()))
                        return;
                    CarClassRecord& record = list.Classes[static_cast<size_t>(list.CurrentClass)];
                    if (record.CarCount <= 1) return;
                    PlaySound(1);
                    if (key == ui_key::kUp) {
                        // Wraps at both ends: with 4 cars, up from 0 goes to 3 and down from 3
                        // goes to 0. Classes with one car have already returned above, without a
                        // sound.
                        record.Selected = record.Selected == 0 ? record.CarCount - 1 : record.Selected - 1;
                    } else {
                        record.Selected = record.Selected == record.CarCount - 1 ? 0 : record.Selected + 1;
                    }
                    UpdatePlayerCar(player);
                    return;
                }
                case ui_key::kPageUp:
                case ui_key::kPageDown:
                    // The column is visible only while choosing a paintable car, so its visibility
                    // doubles as the permission to change the paint.
                    if (p.paint == nullptr || !p.paint->IsVisible()) return;
                    p.paint->OnKey(key, slot);
                    // Copied back before the preview is refreshed, because ShowPreviewCar takes
                    // the paint from PlayerPaints and not from the column.
                    frontEnd.PlayerPaints[static_cast<size_t>(player)] = p.paint->index;
                    ShowPreviewCar(player);
                    return;
                default:
                    return;
            }
        case player_state::kReady:
            // Steps back one stage to the car choice, with car and paint kept. Until then the
            // player's other keys do nothing.
            if (key == ui_key::kCancel) {
                PlaySound(2);
                SetPlayerState(player, player_state::kChoosing);
            }
            return;
        default:
            return;
    }
}

bool ClassCarPage::Update(float /*dt*/) {
    // 1. A controller plugged in or pulled out.
    for (int32_t i = 0; i < kPlayers; ++i) {
        const bool none = panels[static_cast<size_t>(i)].state == player_state::kNoController;
        // The two values are equal exactly when the panel is out of date: no controller recorded
        // but one present, or one recorded but none present. In the other cases the state is left
        // alone, otherwise a player who is choosing would be thrown back on each update.
        if (none == ControllerPresent(i)) SetPlayerState(i, player_state::kFromController);
    }
    return StartWhenAllReady();
}

// Returns true while the page should carry on and false once the loading page has been created;
// Update passes the result on.
bool ClassCarPage::StartWhenAllReady() {
    // 2.
    int32_t joined = 0;
    int32_t ready = 0;
    for (const PlayerPanel& p : panels) {
        if (p.state == player_state::kChoosing || p.state == player_state::kReady) ++joined;
        if (p.state == player_state::kReady) ++ready;
    }
    // Panels that are merely present do not count as joined and hold nobody up. Two ready players
    // start even with a third at the join text, but wait if that third one is choosing.
    if (joined < 2 || ready != joined) return true;
    // 3. The ready players' cars in player order.
    std::vector<SplitRaceEntry> entries;
    for (const PlayerPanel& p : panels) {
        if (p.state == player_state::kReady)
            entries.push_back(
                {p.player, SelectedCarOf(p.player), frontEnd.PlayerPaints[static_cast<size_t>(p.player)]});
    }
    WaitForLoaderThread();
    if (frontEnd.Options == nullptr || frontEnd.Race.Script == nullptr) {
        LogLine("Split-screen race: no game options or no script system; no race starts\n");
        return true;
    }
    RaceSetup& setup = frontEnd.Setup;
    setup.SetupRaceFromCarList(entries.data(), static_cast<int32_t>(entries.size()),
                               FreeRaceOptionsOf(*frontEnd.Options), *frontEnd.Race.Script);
    // Every racer carries the name of the player driving it.
    for (size_t k = 0; k < entries.size(); ++k) {
        // An entry's position is the race slot, while Controller leads back to the panel. If the
        // first and third players race, entry 1 has Controller 2, so slot 1 gets the third
        // player's name. This follows the setup call, so a name set there is replaced.
        const PlayerPanel& p = panels[static_cast<size_t>(entries[k].Controller)];
        if (p.name != nullptr) setup.Slots[k].Name = p.name->text;
    }
    LogLine("Split-screen race: %d players, track %d\n", static_cast<int32_t>(entries.size()), setup.Track);
    CreateLoadingPage(frontEnd.Root, frontEnd);
    return false;
}

// Null slots make the page use its own inputSlots_; a caller that passes slots must keep them
// alive as long as the page, which stores only the pointer.
ClassCarPage* CreateClassCarPage(Widget* parent, FrontEnd& frontEnd, const IdFilter* filter,
                                 const ControllerSlots* slots) {
    if (parent == nullptr) return nullptr;
    return new ClassCarPage(parent, frontEnd, filter, slots);
}

}  // namespace bm
