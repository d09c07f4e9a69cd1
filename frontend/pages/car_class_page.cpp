/*
 * Lets the player browse cars grouped in classes, optionally choose a paint, and start a race or
 * mission with the result. The constructor builds the class list and the first box of rows; from
 * then on a row gaining focus drives the title, the bars, the swatches and the preview. The
 * current class, the selected row in each class and selectedCar are the state that the key
 * handling, the row source and the focus handling share. Confirming copies the choice into the
 * race setup, prepares a free race or loads a mission, and replaces this page with the loading
 * page.
 */
#include "frontend/pages/car_class_page.h"

#include <algorithm>
#include <string>

#include "frontend/front_end.h"
#include "frontend/mission_loader.h"
#include "frontend/missions_cases_data.h"
#include "frontend/pages/career_hub_page.h"
#include "frontend/pages/career_menu_page.h"
#include "frontend/pages/loading_page.h"
#include "frontend/pages/scenery_selection_page.h"
#include "frontend/pages/selection_rows.h"
#include "frontend/pages/track_selection_page.h"
#include "frontend/preview/car_preview_widget.h"
#include "frontend/race_launch.h"
#include "frontend/race_start.h"
#include "frontend/ui/animators.h"
#include "frontend/ui/car_list_widget.h"
#include "frontend/ui/decorations.h"
#include "frontend/ui/image_widgets.h"
#include "frontend/ui/resources.h"
#include "frontend/ui/ui_input.h"
#include "frontend/ui/ui_root.h"
#include "platform/log.h"
#include "platform/text/text_database.h"

namespace bm {

namespace {

constexpr int32_t kCarNameRow = 3;
constexpr int32_t kCarMakeRow = 52;
constexpr int32_t kCarModelRow = 2;     // the car's column of the model data
constexpr int32_t kModelPaintRow = 25;  // the paint the model was last shown in
constexpr int32_t kPaintableRow = 82;   // above 0 the model can be painted
constexpr int32_t kCareerMode = 0;
constexpr int32_t kFreeRideMode = 1;
constexpr int32_t kFreeRaceMode = 2;

// A number of a cell: float cells as they are, integer cells converted, text
// cells read as decimal numbers, anything else 0.
float CellNumber(const TextDatabase& database, int32_t table, int32_t row, int32_t column) {
    const DbCell& cell = database.GetCell(table, row, column);
    return cell.IsEmptyCell() ? 0.0f : cell.GetFloat();
}

}  // namespace

// Selected counts within the class, so FirstEntry 6 and Selected 2 name Entries[8]. Every index
// out of range gives 0, which callers cannot tell apart from a car with the id 0.
int32_t SelectedCar(const CarClassList& list) {
    if (list.CurrentClass < 0 || list.CurrentClass >= static_cast<int32_t>(list.Classes.size())) return 0;
    const CarClassRecord& record = list.Classes[static_cast<size_t>(list.CurrentClass)];
    const int32_t entry = record.FirstEntry + record.Selected;
    if (entry < 0 || entry >= static_cast<int32_t>(list.Entries.size())) return 0;
    return list.Entries[static_cast<size_t>(entry)].CarId;
}

// Row 56 enters as its reciprocal, so a cell of 4 gives 0.25, and a zero cell gives 0 instead of a
// division by zero. The third value takes a tenth of rows 28 and 43 off row 20: 1.5 with 2 and 3
// gives 1.5 - 0.2 - 0.3 = 1.0, kept within 0 to 2.2.
std::array<float, 4> CarStatValues(const TextDatabase& database, int32_t car) {
    const auto value = [&](int32_t row) { return CellNumber(database, db_table::kCars, row, car); };
    const float row56 = value(56);
    return {value(10), row56 != 0.0f ? 1.0f / row56 : 0.0f,
            std::clamp(value(20) - 0.1f * value(28) - 0.1f * value(43), 0.0f, 2.2f), value(4)};
}

// All conditions are tested before SetupFreeRace runs, so a false result leaves the setup as the
// caller filled it. The pointer test also guards the two dereferences in that call.
bool PrepareMenuFreeRace(FrontEnd& frontEnd) {
    if (!GameFolderHoldsDataPack()) {
        LogLine("Free race: the game folder holds no data pack; no race starts\n");
        return false;
    }
    if (frontEnd.Options == nullptr || frontEnd.Race.Script == nullptr) {
        LogLine("Free race: no game options or no script system; no race starts\n");
        return false;
    }
    frontEnd.Setup.SetupFreeRace(FreeRaceOptionsOf(*frontEnd.Options), *frontEnd.Race.Script);
    LogLine("Free race: \"%s\" track %d, car %d, colour %d, %d cars\n", frontEnd.Setup.Scenario.c_str(),
            frontEnd.Setup.Track, frontEnd.Setup.ChosenCar, frontEnd.Setup.ChosenColour,
            frontEnd.Setup.CarCount);
    return true;
}

// ---- The car rows ---------------------------------------------------------------------

Widget* CarItemSource::CreateItem(FrameBox* box, float x, float y, float width, float height, int32_t index) {
    if (page == nullptr) return nullptr;
    const CarClassList& list = page->cars;
    // CurrentClass is used unchecked: RebuildCarBox, which creates the list, returns early when
    // there are no classes.
    const CarClassRecord& record = list.Classes[static_cast<size_t>(list.CurrentClass)];
    // The index is the row within the current class; with FirstEntry 10, row 3 shows Entries[13].
    const size_t entryIndex = static_cast<size_t>(record.FirstEntry + index);
    if (entryIndex >= list.Entries.size()) return nullptr;
    const CarListEntry& entry = list.Entries[entryIndex];
    return CreateSelectionRow(box, x, y, width, height,
                              page->frontEnd.Database.ResolveText(db_table::kCars, kCarNameRow, entry.CarId),
                              page->CarReleased(entry));
}

// ---- The page -------------------------------------------------------------------------

CarClassPage::CarClassPage(Widget* parentIn, FrontEnd& frontEndIn, const IdFilter* filter, bool withPaint)
    : PlainPage(parentIn), frontEnd(frontEndIn) {
    // Has to be set before RebuildCarBox below, because CreateItem returns no row without a page.
    source_.page = this;
    // 2. Background.
    BackgroundDesc desc;
    desc.title = "[13]";
    desc.keepBackdrop = true;
    background = CreateBackground(this, desc, false);
    Widget* holder = background != nullptr ? static_cast<Widget*>(background) : this;
    // 3. Preview.
    preview = new CarPreviewWidget(holder, frontEnd.PreviewQueue, frontEnd.PreviewCars, &frontEnd.Database);
    PlaceWidget(preview, 267.0f, 265.0f, 800.0f, 384.0f);
    // A preview that cannot render is dropped and the page works on without it, which is why later
    // uses test the pointer for null.
    if (!preview->InitRendering()) {
        Widget::Destroy(preview);
        preview = nullptr;
    }
    // 4. Title.
    title = CreateTextLabel(holder, 1110.0f, 110.0f, 0.0f, 50.0f, kMenuBoldFont, "Car class",
                            kSelectionRowColour);
    if (title != nullptr) {
        title->textFlags = 0x12;
        FitLabelToText(title);
    }
    // 5. The cars in their classes.
    selectedCar = frontEnd.Setup.ChosenCar;
    cars.Build(frontEnd.Database, filter, selectedCar, false);
    // 6. Class arrows.
    if (cars.ClassCount > 1) CreateHeadingArrows(holder, title, leftArrow, rightArrow);
    // 7. Paint swatches and their two button icons.
    if (withPaint) {
        paintSelector = CreateCarListWidget(this);
        if (paintSelector != nullptr) paintIndex = paintSelector->index;
        const char* hint = frontEnd.Language == 2   ? "..\\stdstuff\\mapbuttons_de.tga"
                           : frontEnd.Language == 4 ? "..\\stdstuff\\mapbuttons_fr.tga"
                                                    : "..\\stdstuff\\mapbuttons_en.tga";
        buttonHint = new ImageGroupWidget(this, hint);
        const float up[4] = {0.5f, 0.0f, 0.75f, 0.5f};
        const float down[4] = {0.25f, 0.0f, 0.5f, 0.5f};
        buttonHint->AddPart(up, 150.0f, 148.0f, 32.0f, 32.0f);
        buttonHint->AddPart(down, 150.0f, 410.0f, 32.0f, 32.0f);
    }
    // 8.
    RebuildCarBox();
}

// Closing the page makes the career collect the cars of its open cases again. When Start loaded a
// mission, that has already happened by the time the page is destroyed.
CarClassPage::~CarClassPage() {
    if (frontEnd.Career != nullptr) frontEnd.Career->CollectCaseCars(false);
    cars.Clear();
}

// With a career its release state decides alone; the flag stored in the list entry counts only
// without one.
bool CarClassPage::CarReleased(const CarListEntry& entry) const {
    if (frontEnd.Career != nullptr) return frontEnd.Career->IsCarReleased(entry.CarId);
    return entry.Released != 0;
}

// Maps a car to its column of the model table. Paint is kept per model, so two cars with the same
// model number share one remembered paint.
int32_t CarClassPage::ModelColumn(int32_t car) const {
    return CellToInt(frontEnd.Database.GetTable(db_table::kCars).GetRow(kCarModelRow), car);
}

// The new box is created before the old one is destroyed, and carBox is null in between, so code
// reached during creation cannot find the outgoing box through it. The list opens at
// record.Selected, so each class returns to the row it was left on.
void CarClassPage::RebuildCarBox() {
    FrameBox* old = carBox;
    carBox = nullptr;
    if (cars.Classes.empty()) {
        if (old != nullptr) Widget::Destroy(old);
        return;
    }
    const CarClassRecord& record = cars.Classes[static_cast<size_t>(cars.CurrentClass)];
    carBox = CreateSelectionList(background != nullptr ? static_cast<Widget*>(background) : this, source_,
                                 record.CarCount, record.Selected, firstBox_);
    firstBox_ = false;
    if (old != nullptr) Widget::Destroy(old);
}

void CarClassPage::OnFocusGained(Widget* old, Widget* now, int32_t slot) {
    // Row ids start at 1: id 3 is k = 2, and with FirstEntry 12 that is Entries[14]. Widgets with
    // id 0 skip the car handling but still reach the base class at the end.
    if (now != nullptr && now->id >= 1 && !cars.Classes.empty()) {
        CarClassRecord& record = cars.Classes[static_cast<size_t>(cars.CurrentClass)];
        const int32_t k = static_cast<int32_t>(now->id) - 1;
        const size_t entryIndex = static_cast<size_t>(record.FirstEntry + k);
        if (k < record.CarCount && entryIndex < cars.Entries.size()) {
            const CarListEntry& entry = cars.Entries[entryIndex];
            const int32_t car = entry.CarId;
            // 1. The make as the title; the arrows beside it.
            if (title != nullptr) {
                // A car without a make shows an empty title, not the database's
                // mark of an empty cell.
                const std::string make = frontEnd.Database.ExpandText(
                    CellTextOrEmpty(frontEnd.Database.GetCell(db_table::kCars, kCarMakeRow, car)));
                SetLabelText(title, make.c_str());
                FitLabelToText(title);
                MoveHeadingArrows(title, leftArrow, rightArrow);
            }
            // 2. The swatches for a paintable model.
            const int32_t model = ModelColumn(car);
            // This must come before the description is filled: the visibility set here is what the
            // paint step below tests to tell whether the model can be painted.
            if (paintSelector != nullptr) {
                const bool paintable =
                    CellToInt(frontEnd.Database.GetTable(db_table::kCarModels).GetRow(kPaintableRow), model) >
                    0;
                paintSelector->SetVisible(paintable);
                SetWidgetVisible(buttonHint, paintable);
            }
            // 3., 4.
            bars.Show(this, CarStatValues(frontEnd.Database, car));
            // A locked car becomes the selected one too, so browsing works normally; Start tests
            // the release again before it accepts the car.
            selectedCar = car;
            record.Selected = k;
            // 5. The paint the model was last shown in (the swatches follow it
            // with or without a preview); the preview shows the car, or the
            // stand-in car of every locked one.
            const bool released = CarReleased(entry);
            CarDescription description = ClearedCarDescription();
            description.CarId = released ? car : kLockedCar;
            if (released && paintSelector != nullptr && paintSelector->IsVisible()) {
                paintIndex =
                    CellToInt(frontEnd.Database.GetTable(db_table::kCarModels).GetRow(kModelPaintRow), model);
                description.PaintIndex = paintIndex;
                paintSelector->SetIndex(paintIndex);
            }
            // Hides swatches that a paintable model has just switched on, which also disables the
            // paint keys in OnKey while a locked car has focus.
            if (!released && paintSelector != nullptr) {
                paintSelector->SetVisible(false);
                SetWidgetVisible(buttonHint, false);
            }
            if (preview != nullptr) preview->SetCar(description);
        }
    }
    PlainPage::OnFocusGained(old, now, slot);
}

void CarClassPage::OnKey(int32_t key, int32_t slot) {
    switch (key) {
        case ui_key::kConfirm:
            // Start and Back can both end in destroying this page together with its preview, so
            // the loader thread is waited for first.
            WaitForLoaderThread();
            Start();
            return;
        case ui_key::kCancel:
            WaitForLoaderThread();
            Back();
            return;
        case ui_key::kLeft:
        case ui_key::kRight: {
            if (cars.ClassCount <= 1) return;
            PlaySound(3);
            // CurrentClass has to change before the rebuild, since RebuildCarBox and CreateItem
            // both read it to find their rows.
            cars.CurrentClass = WrapStep(cars.CurrentClass, cars.ClassCount, key == ui_key::kLeft);
            RebuildCarBox();
            return;
        }
        case ui_key::kPageUp:
        case ui_key::kPageDown: {
            // Swatches are visible only for a released car with a paintable model, so the code
            // below can store the paint and show selectedCar without testing the release again.
            if (paintSelector == nullptr || !paintSelector->IsVisible()) return;
            paintSelector->OnKey(key, slot);
            paintIndex = paintSelector->index;
            // The model keeps the paint it was last shown in.
            SetRowCellInt(frontEnd.Database.GetTable(db_table::kCarModels).GetRow(kModelPaintRow),
                          ModelColumn(selectedCar), paintIndex);
            if (preview != nullptr) {
                CarDescription description = ClearedCarDescription();
                description.CarId = selectedCar;
                description.PaintIndex = paintIndex;
                preview->SetCar(description);
            }
            return;
        }
        default:
            return;
    }
}

// Looks the car up by id over all classes; if it is listed more than once, the last entry is the
// one tested. A missing or locked car ends here without a sound, and the setup stays untouched.
void CarClassPage::Start() {
    const CarListEntry* chosen = nullptr;
    for (const CarListEntry& entry : cars.Entries) {
        if (entry.CarId == selectedCar) chosen = &entry;
    }
    if (chosen == nullptr || !CarReleased(*chosen)) return;
    PlaySound(0);
    RaceSetup& setup = frontEnd.Setup;
    setup.ChosenCar = selectedCar;
    if (setup.Mode == kFreeRaceMode) {
        // A negative index, meaning no swatch is chosen, becomes colour 0.
        setup.ChosenColour = std::max(paintIndex, 0);
        // On failure the page stays open, with the chosen car and colour already in the setup.
        if (!PrepareMenuFreeRace(frontEnd)) return;
    } else {
        // Every mode other than the free race comes this way. The three pointers are tested
        // together because the mission context below dereferences them all.
        if (frontEnd.Career == nullptr || frontEnd.Triggers == nullptr || frontEnd.Options == nullptr) {
            LogLine("Car page: no career or mission script system; the mission does not start\n");
            return;
        }
        MissionsCasesData& career = *frontEnd.Career;
        // The car goes into the case record, and the triggers get their database, before
        // LoadMission receives both objects. Without case records there is nothing to store and
        // the load goes ahead.
        if (CaseRecord* record = career.CurrentCase()) record->ChosenCar = selectedCar;
        career.MarkCaseLocations();
        frontEnd.Triggers->SetDatabase(&frontEnd.Database);
        LoadMission(MissionContext{career, setup, *frontEnd.Options, *frontEnd.Triggers, frontEnd.Language,
                                   frontEnd.ScriptUi.get()},
                    false);
    }
    // The local reference names the front end itself, so it does not depend on this page staying
    // alive. Destroying the page comes last, because no member may be touched after it.
    FrontEnd& owner = frontEnd;
    CreateLoadingPage(owner.Root, owner);
    Widget::Destroy(this);
}

void CarClassPage::Back() {
    FrontEnd& owner = frontEnd;
    const int32_t mode = owner.Setup.Mode;
    // A mode outside the three known ones has no page to return to, so the key is ignored and this
    // page stays, without a sound.
    if (mode != kCareerMode && mode != kFreeRideMode && mode != kFreeRaceMode) return;
    PlaySound(2);
    if (mode == kFreeRaceMode) {
        CreateTrackSelectionPage(owner.Root, owner);
    } else if (mode == kFreeRideMode) {
        CreateScenerySelectionPage(owner.Root, owner);
    } else {
        CreateCareerHubPage(owner.Root, owner);
    }
    Widget::Destroy(this);
}

// The page closes itself through Start or Back, so the returned pointer is good only until then
// and the caller must not delete it.
CarClassPage* CreateCarClassPage(Widget* parent, FrontEnd& frontEnd, const IdFilter* filter,
                                 bool paintSelector) {
    if (parent == nullptr) return nullptr;
    return new CarClassPage(parent, frontEnd, filter, paintSelector);
}

}  // namespace bm
