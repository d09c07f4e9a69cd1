/*
 * Lists the garage slots that hold a car and follows the focus with a preview and value bars.
 * Three numberings meet here: a list row indexes slots, which gives the garage slot, and the slot
 * gives the car through the game options. GarageItemSource uses that path to build rows and
 * OnFocusGained() uses it to update the display, so slots must be filled before the list is built
 * and the list rebuilt when they change.
 */
#include "frontend/pages/garage_page.h"

#include <string>

#include "frontend/data_lists.h"
#include "frontend/front_end.h"
#include "frontend/game_options.h"
#include "frontend/missions_cases_data.h"
#include "frontend/pages/car_class_page.h"
#include "frontend/pages/career_hub_page.h"
#include "frontend/preview/car_preview_widget.h"
#include "frontend/ui/decorations.h"
#include "frontend/ui/image_widgets.h"
#include "frontend/ui/ui_input.h"
#include "frontend/ui/ui_root.h"
#include "platform/text/text_database.h"

namespace bm {

namespace {

// Rows of the cars table; the car number selects the column.
constexpr int32_t kGarageCarNameRow = 3;
constexpr int32_t kGarageCarReleasedRow = 5;

}  // namespace

std::vector<int32_t> FilledGarageSlots(const GameOptions& options) {
    std::vector<int32_t> filled;
    for (int32_t slot = 0; slot < kGarageSlotCount; ++slot) {
        // Zero and negative entries count as empty. Cars 12, 0 and 7 in the first three slots give
        // the slots 0 and 2.
        if (options.CarsToSteal[slot] > 0) filled.push_back(slot);
    }
    return filled;
}

// ---- The rows -------------------------------------------------------------------------

Widget* GarageItemSource::CreateItem(FrameBox* box, float x, float y, float width, float height,
                                     int32_t index) {
    // The index is a row counted from 0, not a garage slot; a row outside the list gets no widget.
    if (page == nullptr || index < 0 || index >= static_cast<int32_t>(page->slots.size())) return nullptr;
    const int32_t slot = page->slots[static_cast<size_t>(index)];
    return CreateSelectionRow(
        box, x, y, width, height,
        page->frontEnd.Database.ResolveText(db_table::kCars, kGarageCarNameRow, page->SlotCar(slot)),
        page->SlotUnlocked(slot));
}

// ---- The page -------------------------------------------------------------------------

GaragePage::GaragePage(Widget* parentIn, FrontEnd& frontEndIn) : PlainPage(parentIn), frontEnd(frontEndIn) {
    // Must precede RebuildGarageList(), since CreateItem() makes no rows without its page.
    source_.page = this;
    BackgroundDesc desc;
    desc.title = "[412]";
    desc.keepBackdrop = true;
    background = CreateBackground(this, desc, false);
    Widget* holder = background != nullptr ? static_cast<Widget*>(background) : this;
    TextLabel* subtitle =
        CreateTextLabel(holder, 1110.0f, 111.0f, 0.0f, 36.0f, "Fonts\\VecFontNu.vtf", "[439]", 0xFFC8C8C8u);
    if (subtitle != nullptr) subtitle->textFlags = 0x12;
    preview = new CarPreviewWidget(holder, frontEnd.PreviewQueue, frontEnd.PreviewCars, &frontEnd.Database);
    PlaceWidget(preview, 267.0f, 265.0f, 800.0f, 384.0f);
    // When rendering cannot start, the page goes on without a preview; the null pointer tells
    // OnFocusGained() to skip it.
    if (!preview->InitRendering()) {
        Widget::Destroy(preview);
        preview = nullptr;
    }
    if (frontEnd.Options != nullptr) slots = FilledGarageSlots(*frontEnd.Options);
    RebuildGarageList();
}

GaragePage::~GaragePage() {
    if (frontEnd.Career != nullptr) frontEnd.Career->CollectCaseCars(true);
}

// Returns -1 without options too; an empty slot inside the range gives its stored value.
int32_t GaragePage::SlotCar(int32_t slot) const {
    if (frontEnd.Options == nullptr || slot < 0 || slot >= kGarageSlotCount) return -1;
    return frontEnd.Options->CarsToSteal[slot];
}

bool GaragePage::SlotUnlocked(int32_t slot) const {
    if (frontEnd.Options == nullptr || slot < 0 || slot >= kGarageSlotCount) return false;
    return frontEnd.Options->StolenCars[slot] != 0;
}

int32_t GaragePage::PreviewCarOf(int32_t slot) const {
    const int32_t car = SlotCar(slot);
    // The career decides about the release when there is one, otherwise the table's release row
    // does. Testing car > 0 first keeps empty and invalid slots out of both lookups.
    const bool released =
        car > 0 &&
        (frontEnd.Career != nullptr
             ? frontEnd.Career->IsCarReleased(car)
             : CellToInt(frontEnd.Database.GetTable(db_table::kCars).GetRow(kGarageCarReleasedRow), car) > 0);
    // The condition groups as (released or unlocked), then the choice: car 12, neither released
    // nor unlocked, is shown as car 49.
    return released || SlotUnlocked(slot) ? car : kLockedCar;
}

void GaragePage::RebuildGarageList() {
    FrameBox* old = garageList;
    // Cleared before the new list is built, so anything called meanwhile does not find the old
    // one, which is destroyed last.
    garageList = nullptr;
    garageList = CreateSelectionList(background != nullptr ? static_cast<Widget*>(background) : this, source_,
                                     static_cast<int32_t>(slots.size()), 0, old == nullptr);
    if (old != nullptr) Widget::Destroy(old);
}

void GaragePage::OnFocusGained(Widget* old, Widget* now, int32_t slot) {
    // Row widgets have ids from 1, so id 3 means slots[2]. Focus on any other widget leaves bars
    // and preview as they were.
    if (now != nullptr && now->id >= 1 && now->id <= static_cast<uint32_t>(slots.size())) {
        const int32_t garageSlot = slots[static_cast<size_t>(now->id - 1)];
        const int32_t car = SlotCar(garageSlot);
        bars.Show(this, CarStatValues(frontEnd.Database, car));
        if (preview != nullptr) {
            CarDescription description = ClearedCarDescription();
            description.CarId = PreviewCarOf(garageSlot);
            description.PaintIndex = -1;
            preview->SetCar(description);
        }
    }
    PlainPage::OnFocusGained(old, now, slot);
}

void GaragePage::OnKey(int32_t key, int32_t /*slot*/) {
    if (key != ui_key::kCancel) return;
    // Has to come before Destroy(), because the preview goes with the page while a load for it may
    // still be running.
    WaitForLoaderThread();
    PlaySound(2);
    CreateCareerHubPage(frontEnd.Root, frontEnd);
    Widget::Destroy(this);
}

GaragePage* CreateGaragePage(Widget* parent, FrontEnd& frontEnd) {
    if (parent == nullptr) return nullptr;
    return new GaragePage(parent, frontEnd);
}

}  // namespace bm
