/*
 * Lets the player choose a start location, one scenery at a time, and hands it to the career. The
 * location table is turned into a SceneryListing once, in the constructor; Left and Right step
 * through it and rebuild the list, the heading and the icon. The focus keeps selectedLocation up
 * to date, and Confirm checks that location again before writing it to the career and opening the
 * car class page. The icon is put together from picture parts, each with its own animator.
 */
#include "frontend/pages/scenery_selection_page.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <utility>

#include "frontend/data_lists.h"
#include "frontend/front_end.h"
#include "frontend/game_options.h"
#include "frontend/missions_cases_data.h"
#include "frontend/pages/car_class_page.h"
#include "frontend/pages/career_hub_page.h"
#include "frontend/pages/results_table.h"
#include "frontend/pages/selection_rows.h"
#include "frontend/ui/animators.h"
#include "frontend/ui/decorations.h"
#include "frontend/ui/image_widgets.h"
#include "frontend/ui/ui_input.h"
#include "frontend/ui/ui_root.h"
#include "platform/text/text_database.h"
#include "race/race_setup.h"

namespace bm {

namespace {

// The table has one column per location and one row per property; the row constants below pick the
// property.
constexpr int32_t kLocationTable = 113;
constexpr int32_t kLocationExistsRow = 1;
constexpr int32_t kLocationSceneryRow = 2;
constexpr int32_t kLocationNameRow = 4;
constexpr int32_t kLocationLaterRow = 27;
constexpr int32_t kLocationHiddenRow = 28;
constexpr int32_t kLocationCarFilterRow = 29;
constexpr int32_t kLocationSceneryNameRow = 5;

// Note the order of the arguments: the row comes first, then the location as the column.
int32_t LocationInt(const TextDatabase& database, int32_t row, int32_t location) {
    return CellToInt(database.GetTable(kLocationTable).GetRow(row), location);
}

// The two icons' parts, the last one twice (day, night). The pictures hold
// the pieces of a small scene in a 4 x 4 grid of cells; the icons stand
// left of the location list.
constexpr SceneryIconPart kMotorwayParts[] = {
    {{0.752f, 0.055f, 0.962f, 0.475f}, 571.25f, 412.25f, 118.75f, 237.5f},
    {{0.0f, 0.5f, 0.5f, 0.75f}, 140.0f, 520.0f, 420.0f, 110.0f},
    {{0.0f, 0.0f, 0.25f, 0.25f}, 150.0f, 390.0f, 120.0f, 120.0f},
    {{0.25f, 0.0f, 0.5f, 0.25f}, 280.0f, 370.0f, 120.0f, 140.0f},
    {{0.5f, 0.0f, 0.75f, 0.25f}, 410.0f, 400.0f, 110.0f, 110.0f},
    {{0.5f, 0.5f, 0.75f, 0.75f}, 200.0f, 560.0f, 90.0f, 60.0f},
    {{0.75f, 0.5f, 1.0f, 0.75f}, 380.0f, 570.0f, 90.0f, 60.0f},
    {{0.0f, 0.75f, 0.25f, 1.0f}, 420.0f, 270.0f, 90.0f, 90.0f},
};
// Replaces the last entry of the day parts. It has the same place and size there, so only the
// piece of the picture changes.
constexpr SceneryIconPart kMotorwayNight = {{0.25f, 0.75f, 0.5f, 1.0f}, 420.0f, 270.0f, 90.0f, 90.0f};

constexpr SceneryIconPart kCityParts[] = {
    {{0.0f, 0.5f, 0.5f, 0.75f}, 130.0f, 540.0f, 440.0f, 100.0f},
    {{0.0f, 0.0f, 0.25f, 0.25f}, 130.0f, 380.0f, 90.0f, 170.0f},
    {{0.25f, 0.0f, 0.5f, 0.25f}, 215.0f, 330.0f, 90.0f, 220.0f},
    {{0.5f, 0.0f, 0.75f, 0.25f}, 300.0f, 360.0f, 90.0f, 190.0f},
    {{0.75f, 0.0f, 1.0f, 0.25f}, 385.0f, 300.0f, 90.0f, 250.0f},
    {{0.0f, 0.25f, 0.25f, 0.5f}, 470.0f, 400.0f, 90.0f, 150.0f},
    {{0.25f, 0.25f, 0.5f, 0.5f}, 170.0f, 450.0f, 70.0f, 100.0f},
    {{0.5f, 0.25f, 0.75f, 0.5f}, 350.0f, 440.0f, 70.0f, 110.0f},
    {{0.75f, 0.25f, 1.0f, 0.5f}, 430.0f, 470.0f, 70.0f, 80.0f},
    {{0.5f, 0.5f, 0.75f, 0.75f}, 160.0f, 580.0f, 90.0f, 60.0f},
    {{0.75f, 0.5f, 1.0f, 0.75f}, 330.0f, 590.0f, 90.0f, 60.0f},
    {{0.5f, 0.75f, 0.75f, 1.0f}, 460.0f, 580.0f, 90.0f, 60.0f},
    {{0.0f, 0.75f, 0.25f, 1.0f}, 150.0f, 230.0f, 90.0f, 90.0f},
};
constexpr SceneryIconPart kCityNight = {{0.25f, 0.75f, 0.5f, 1.0f}, 150.0f, 230.0f, 90.0f, 90.0f};

// Attaches the animator to the part, or deletes it when the part is not
// there (its picture did not load).
void AnimatePart(ImageGroupWidget& icon, Animator* animator, int32_t part) {
    // The part takes the animator over when attaching succeeds; after a failure it still belongs
    // to this function.
    if (icon.AddAnimatorToPart(animator, part) == nullptr) delete animator;
}

}  // namespace

// Makes an entry for every location column and leaves the leaving out to Build, which drops those
// not choosable. A location beyond the end of released counts as locked.
SceneryListing BuildLocationListing(const TextDatabase& database, int32_t selectedLocation,
                                    const std::vector<bool>& released) {
    std::vector<ListedEntry> entries;
    const int32_t count = database.GetTable(kLocationTable).GetRow(kLocationExistsRow).CellCount();
    // Column 0 is no location, which lets an id of 0 mean that nothing is selected.
    for (int32_t id = 1; id < count; ++id) {
        ListedEntry e;
        e.Id = id;
        const int32_t scenery = LocationInt(database, kLocationSceneryRow, id);
        // 2: never listed; 1: after the plain ones.
        const int32_t rank = LocationInt(database, kLocationHiddenRow, id) >= 1 ? 2
                             : LocationInt(database, kLocationLaterRow, id) > 0 ? 1
                                                                                : 0;
        // The rank is the second key but just one key forms groups, so it orders the locations
        // inside a scenery without splitting it: ids 3 (rank 1) and 5 (rank 0) of one scenery
        // appear as 5, 3.
        e.Keys = {scenery, rank, 0};
        // Locked locations remain choosable and get a row; being released is checked at Confirm.
        e.Choosable = LocationInt(database, kLocationExistsRow, id) >= 1 && scenery >= 1 && rank != 2;
        e.Released = static_cast<size_t>(id) < released.size() && released[static_cast<size_t>(id)];
        e.Last = id;
        entries.push_back(e);
    }
    SceneryListing listing;
    listing.Build(std::move(entries), 1, selectedLocation);
    return listing;
}

// ---- The icon -------------------------------------------------------------------------

std::vector<SceneryIconPart> SceneryIconParts(int32_t scenery, bool daytime) {
    // An unknown scenery has no parts.
    if (scenery != 0 && scenery != 1) return {};
    std::vector<SceneryIconPart> parts;
    if (scenery == 0) {
        parts.assign(std::begin(kMotorwayParts), std::end(kMotorwayParts));
        // The day or night part must stay the last of its array, because this line replaces the
        // last one.
        if (!daytime) parts.back() = kMotorwayNight;
    } else {
        parts.assign(std::begin(kCityParts), std::end(kCityParts));
        if (!daytime) parts.back() = kCityNight;
    }
    return parts;
}

// Draws the icon for the shown scenery and starts its animation. The time of day comes from the
// race options or from the career; if the one asked for is missing, it is night.
ImageGroupWidget* CreateSceneryIcon(Widget* parent, FrontEnd& frontEnd, int32_t scenery, bool useOptions) {
    if (parent == nullptr || (scenery != 0 && scenery != 1)) return nullptr;
    // 1. Day or night.
    bool daytime = false;
    if (useOptions) {
        daytime = frontEnd.Options != nullptr && frontEnd.Options->RaceOptions[kRaceOptNight] == 0;
    } else if (frontEnd.Career != nullptr) {
        // The time is written as hours times 100 plus minutes: 759 gives 7 and is night, 800 gives
        // 8 and is day, 1859 gives 18 and is still day.
        const int32_t hour = frontEnd.Career->TimeOfDay / 100;
        daytime = hour >= 8 && hour <= 18;
    }
    // 2. The parts.
    const bool motorway = scenery == 0;
    auto* icon = new ImageGroupWidget(
        parent, motorway ? "Animations\\Autobahn_Icon_rohgrafik.tga" : "Animations\\City_Icon_rohgrafik.tga");
    const std::vector<SceneryIconPart> parts = SceneryIconParts(scenery, daytime);
    const auto count = static_cast<int32_t>(parts.size());
    for (const SceneryIconPart& part : parts)
        icon->AddPart(part.uv, part.x, part.y, part.width, part.height);
    // 3. The parts grow in from the last towards the first.
    const float step = motorway ? 0.05f : 0.03f;
    // The factor k falls from count - 2 to 1, so no delay or length is 0. With the 8 motorway
    // parts, part 0 waits 0.6 and takes 0.3, while part 5 waits 0.1 and takes 0.05.
    for (int32_t j = 0; j <= count - 3; ++j) {
        const auto k = static_cast<float>(count - 2 - j);
        auto* reveal = new RevealAnimator;
        reveal->mode = 3;
        reveal->delay = 0.1f * k;
        reveal->length = step * k;
        reveal->restore = true;
        AnimatePart(*icon, reveal, j);
    }
    // 4. The last three pop in.
    const float starts[3] = {0.8f, 1.0f, 0.0f};
    const float peaks[3] = {motorway ? 1.4f : 1.35f, motorway ? 1.3f : 1.4f, 1.45f};
    for (int32_t m = 0; m < 3; ++m) {
        auto* pop = new PopInAnimator(starts[m], 0.7f, 1.0f, peaks[m]);
        // The animator ends when its start delay and the settle time of 1 are over: a start of 0.8
        // gives 1.8. A shorter duration would cut it off before the scale is back at 1.
        pop->duration = starts[m] + 1.0f;
        AnimatePart(*icon, pop, count - 3 + m);
    }
    return icon;
}

// ---- The page -------------------------------------------------------------------------

ScenerySelectionPage::ScenerySelectionPage(Widget* parentIn, FrontEnd& frontEndIn)
    : PlainPage(parentIn), frontEnd(frontEndIn) {
    // The source points at the page's own listing, so it sees the new content when locations is
    // assigned below and the shown group when it changes.
    source_.listing = &locations;
    source_.database = &frontEnd.Database;
    source_.table = kLocationTable;
    source_.nameRow = kLocationNameRow;
    // 1.
    BackgroundDesc desc;
    desc.title = "[744]";
    background = CreateBackground(this, desc, false);
    Widget* holder = background != nullptr ? static_cast<Widget*>(background) : this;
    // 2.
    heading =
        CreateTextLabel(holder, 1110.0f, 110.0f, 0.0f, 50.0f, kMenuBoldFont, "Scenery", kSelectionRowColour);
    if (heading != nullptr) {
        heading->textFlags = 0x12;
        FitLabelToText(heading);
    }
    // 3., 4., 5.
    MissionsCasesData* career = frontEnd.Career.get();
    // Without a career this is 0, which matches no entry, so the listing opens at its first group.
    selectedLocation = career != nullptr ? career->CurrentLocation : 0;
    const int32_t count = frontEnd.Database.GetTable(kLocationTable).GetRow(kLocationExistsRow).CellCount();
    // Indexed by the location id, with slot 0 unused. Without a career every location stays
    // locked.
    std::vector<bool> released(static_cast<size_t>(std::max(count, 0)), false);
    for (int32_t location = 1; location < count; ++location)
        released[static_cast<size_t>(location)] = career != nullptr && career->IsLocationReleased(location);
    locations = BuildLocationListing(frontEnd.Database, selectedLocation, released);
    // 6.
    if (locations.Sceneries.size() >= 2) CreateHeadingArrows(holder, heading, leftArrow, rightArrow);
    // 7.
    RebuildLocationList();
}

// Shows the current group after the constructor or a step has chosen it. Without groups nothing is
// created and the heading keeps its first text.
void ScenerySelectionPage::RebuildLocationList() {
    const SceneryGroup* scenery = locations.ShownGroup();
    if (scenery == nullptr) return;
    Widget* holder = background != nullptr ? static_cast<Widget*>(background) : this;
    // 1. The old list goes once the new one has the focus.
    FrameBox* old = locationList;
    // Cleared before the new list is made, so that the member does not point at the old one
    // meanwhile; old keeps it for the removal at the end.
    locationList = nullptr;
    // The icon takes no focus, so it can go before its successor exists.
    if (icon != nullptr) Widget::Destroy(icon);
    // 2.
    icon = CreateSceneryIcon(holder, frontEnd, locations.Shown, false);
    // 3.
    locationList = CreateSelectionList(holder, source_, scenery->Count, scenery->Current, old == nullptr);
    // 4.
    if (heading != nullptr) {
        // The cell holds a reference to a text, not the name itself, so it is looked up in the
        // database.
        const std::string name = frontEnd.Database.LookupText(CellTextOrEmpty(
            frontEnd.Database.GetCell(db_table::kSceneries, kLocationSceneryNameRow, scenery->Scenery())));
        SetLabelText(heading, name.c_str());
        FitLabelToText(heading);
        // The arrows are placed by the heading, so they move after its new text has been fitted.
        MoveHeadingArrows(heading, leftArrow, rightArrow);
    }
    // 5.
    if (old != nullptr) Widget::Destroy(old);
}

// Row ids start at 1 and rows at 0: id 3 focuses row 2 of the shown group. An id outside the group
// leaves the selection as it was.
void ScenerySelectionPage::OnFocusGained(Widget* old, Widget* now, int32_t slot) {
    if (now != nullptr && now->id >= 1) {
        if (const ListedEntry* entry = locations.Focus(static_cast<int32_t>(now->id) - 1))
            selectedLocation = entry->Id;
    }
    PlainPage::OnFocusGained(old, now, slot);
}

void ScenerySelectionPage::OnKey(int32_t key, int32_t /*slot*/) {
    FrontEnd& owner = frontEnd;
    switch (key) {
        case ui_key::kLeft:
        case ui_key::kRight: {
            // The step comes first because the rebuild reads the shown group from the listing.
            if (!locations.Step(key == ui_key::kLeft)) return;
            PlaySound(3);
            RebuildLocationList();
            return;
        }
        case ui_key::kConfirm: {
            MissionsCasesData* career = owner.Career.get();
            // The focus can rest on a locked location, so confirming one does nothing, not even a
            // sound.
            if (career == nullptr || selectedLocation <= 0 || !career->IsLocationReleased(selectedLocation))
                return;
            PlaySound(0);
            // Set before the two calls below, so that they work with the new location and not with
            // the previous one.
            career->CurrentLocation = selectedLocation;
            career->BuildLocationList();
            career->CollectCaseCars(false);
            // The location's own cell says which cars the next page may offer.
            IdFilter cars;
            cars.Parse(CellTextOrEmpty(
                owner.Database.GetCell(kLocationTable, kLocationCarFilterRow, selectedLocation)));
            CreateCarClassPage(owner.Root, owner, &cars, true);
            Widget::Destroy(this);
            return;
        }
        case ui_key::kCancel:
            PlaySound(2);
            // Leaving this way does not write the selection: the career keeps its earlier
            // location.
            CreateCareerHubPage(owner.Root, owner);
            Widget::Destroy(this);
            return;
        default:
            return;
    }
}

// Without a parent there is no page, and the result is null.
ScenerySelectionPage* CreateScenerySelectionPage(Widget* parent, FrontEnd& frontEnd) {
    if (parent == nullptr) return nullptr;
    return new ScenerySelectionPage(parent, frontEnd);
}

}  // namespace bm
