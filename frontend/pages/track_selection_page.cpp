/*
 * Lets the player pick a track by scenery and carries the choice into the race setup. The track
 * table is filtered and grouped once, when the page is made; Left and Right then only change the
 * shown group and replace its icon and list. Focus on a list row sets the selected track, the
 * heading and the length text, and Confirm acts on that selection. Leaving creates the next page
 * or options list first and destroys this page last.
 */
#include "frontend/pages/track_selection_page.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "frontend/data_lists.h"
#include "frontend/front_end.h"
#include "frontend/missions_cases_data.h"
#include "frontend/pages/car_class_page.h"
#include "frontend/pages/career_menu_page.h"
#include "frontend/pages/class_car_page.h"
#include "frontend/pages/scenery_selection_page.h"
#include "frontend/pages/selection_rows.h"
#include "frontend/ui/animators.h"
#include "frontend/ui/decorations.h"
#include "frontend/ui/image_widgets.h"
#include "frontend/ui/resources.h"
#include "frontend/ui/settings_list.h"
#include "frontend/ui/ui_input.h"
#include "frontend/ui/ui_root.h"
#include "platform/text/text_database.h"

namespace bm {

namespace {

// Row numbers in the track table; the cell within a row is chosen by the track's id.
constexpr int32_t kTrackExistsRow = 1;
constexpr int32_t kTrackSceneryRow = 2;
constexpr int32_t kTrackNameRow = 4;
constexpr int32_t kTrackReleasedRow = 6;
constexpr int32_t kTrackLengthRow = 9;
constexpr int32_t kTrackRow12 = 12;
constexpr int32_t kTrackRow15 = 15;
constexpr int32_t kTrackCarFilterRow = 26;
constexpr int32_t kSplitScreenMode = 3;  // the race setup's game mode of a race for several players
constexpr int32_t kSceneryNameRow = 5;

int32_t TrackInt(const TextDatabase& database, int32_t row, int32_t track) {
    return CellToInt(database.GetTable(db_table::kTracks).GetRow(row), track);
}

}  // namespace

// Turns each table column from 1 on into an entry and lets the listing group them. Entries that
// cannot be chosen are passed on too, with their flag cleared.
SceneryListing BuildTrackListing(const TextDatabase& database, int32_t raceOption3, int32_t selectedTrack,
                                 const std::vector<bool>& released) {
    std::vector<ListedEntry> entries;
    const int32_t count = database.GetTable(db_table::kTracks).GetRow(kTrackExistsRow).CellCount();
    for (int32_t id = 1; id < count; ++id) {
        ListedEntry e;
        e.Id = id;
        e.Keys = {TrackInt(database, kTrackSceneryRow, id), TrackInt(database, kTrackRow12, id),
                  TrackInt(database, kTrackRow15, id)};
        // A track needs row 1 and its scenery at 1 or more and row 12 at 0. Row 15 and the option
        // must both be zero or both be nonzero: option 0 takes tracks with 0 there, while option 1
        // takes 1 as well as 2.
        e.Choosable = TrackInt(database, kTrackExistsRow, id) >= 1 && e.Keys[0] >= 1 && e.Keys[1] == 0 &&
                      ((raceOption3 == 0) == (e.Keys[2] == 0));
        // An id past the end of the vector counts as locked, so a short or empty vector is
        // allowed.
        e.Released = static_cast<size_t>(id) < released.size() && released[static_cast<size_t>(id)];
        // Carries the length in metres, which the focus handler later turns into the info text.
        e.Last = TrackInt(database, kTrackLengthRow, id);
        entries.push_back(e);
    }
    SceneryListing listing;
    listing.Build(std::move(entries), 3, selectedTrack);
    return listing;
}

std::string TrackLengthText(const TextDatabase& database, int32_t lengthMetres) {
    const std::string label = database.ExpandText("[513]");
    const std::string unit = database.ExpandText("[455]");
    char buffer[256];
    // Whole kilometres, rounded down: 4999 shows as 4. A text longer than the buffer is cut off.
    std::snprintf(buffer, sizeof buffer, "%s: %d %s", label.c_str(), lengthMetres / 1000, unit.c_str());
    return buffer;
}

// ---- The page -------------------------------------------------------------------------

TrackSelectionPage::TrackSelectionPage(Widget* parentIn, FrontEnd& frontEndIn)
    : PlainPage(parentIn), frontEnd(frontEndIn) {
    // The source keeps the address of the member, so the listing assigned to tracks further down
    // is the one it reads. That assignment has to come before the first list is built.
    source_.listing = &tracks;
    source_.database = &frontEnd.Database;
    source_.table = db_table::kTracks;
    source_.nameRow = kTrackNameRow;
    BackgroundDesc desc;
    desc.title = "[12]";
    background = CreateBackground(this, desc, false);
    Widget* holder = background != nullptr ? static_cast<Widget*>(background) : this;
    // This text only stands until a track gains the focus and its scenery's name replaces it.
    heading =
        CreateTextLabel(holder, 1110.0f, 110.0f, 0.0f, 50.0f, kMenuBoldFont, "Scenery", kSelectionRowColour);
    if (heading != nullptr) {
        heading->textFlags = 0x12;
        FitLabelToText(heading);
    }
    selectedTrack = frontEnd.Setup.ChosenTrack;
    const int32_t count = frontEnd.Database.GetTable(db_table::kTracks).GetRow(kTrackExistsRow).CellCount();
    // Indexed by track id, so element 0 is unused and stays false.
    std::vector<bool> released(static_cast<size_t>(std::max(count, 0)), false);
    for (int32_t track = 1; track < count; ++track)
        released[static_cast<size_t>(track)] = TrackReleased(track);
    const int32_t option3 =
        frontEnd.Options != nullptr ? frontEnd.Options->RaceOptions[kRaceOptTrackVariant] : 0;
    tracks = BuildTrackListing(frontEnd.Database, option3, selectedTrack, released);
    // With a single scenery there is nothing to step to; the arrow pointers stay null, which
    // MoveHeadingArrows accepts.
    if (tracks.Sceneries.size() >= 2) CreateHeadingArrows(holder, heading, leftArrow, rightArrow);
    info = CreateTextLabel(holder, 800.0f, 610.0f, 300.0f, 30.0f, "Fonts\\VecFontNu.vtf", "", 0xFFFFFFFFu);
    if (info != nullptr) info->textFlags = 0x20;
    // Comes last because the new list takes the focus, and the focus handler writes to the
    // heading, the arrows and the info label.
    RebuildTrackList();
}

bool TrackSelectionPage::TrackReleased(int32_t track) const {
    // The career decides when there is one; otherwise any nonzero value in the table's row 6
    // releases the track. The listing and Confirm both ask here, so they follow the same rule.
    if (frontEnd.Career != nullptr) return frontEnd.Career->IsTrackReleased(track);
    return TrackInt(frontEnd.Database, kTrackReleasedRow, track) != 0;
}

void TrackSelectionPage::RebuildTrackList() {
    const SceneryGroup* scenery = tracks.ShownGroup();
    // With no group to show, the page keeps what it has: no list is made and nothing is destroyed.
    if (scenery == nullptr) return;
    Widget* holder = background != nullptr ? static_cast<Widget*>(background) : this;
    // The old list goes once the new one has the focus.
    FrameBox* old = trackList;
    trackList = nullptr;
    if (icon != nullptr) Widget::Destroy(icon);
    // May be null, as only sceneries 0 and 1 have an icon.
    icon = CreateSceneryIcon(holder, frontEnd, tracks.Shown, true);
    trackList = CreateSelectionList(holder, source_, scenery->Count, scenery->Current, firstList_);
    // The corners fly in at most for the first list; stepping through sceneries does not repeat
    // it.
    firstList_ = false;
    if (old != nullptr) Widget::Destroy(old);
}

void TrackSelectionPage::OnFocusGained(Widget* old, Widget* now, int32_t slot) {
    const ListedEntry* track =
        now != nullptr && now->id >= 1 ? tracks.Focus(static_cast<int32_t>(now->id) - 1) : nullptr;
    if (track != nullptr) {
        if (heading != nullptr) {
            const std::string name =
                frontEnd.Database.ResolveText(db_table::kSceneries, kSceneryNameRow, track->Scenery());
            SetLabelText(heading, name.c_str());
            FitLabelToText(heading);
            // Must follow the fitting, since the arrows are placed from the heading's new x and
            // width.
            MoveHeadingArrows(heading, leftArrow, rightArrow);
        }
        selectedTrack = track->Id;
        const std::string text = TrackLengthText(frontEnd.Database, track->Last);
        SetLabelText(info, text.c_str());
    }
    PlainPage::OnFocusGained(old, now, slot);
}

namespace {

// Back from the race options opened by the track page's Cancel: confirmed,
// the track page again; cancelled, the career menu.
class TrackOptionsReturn final : public PageReturn {
public:
    explicit TrackOptionsReturn(FrontEnd& frontEnd) : frontEnd_(frontEnd) {}
    // Ignores the widget it is given and opens the next page under the front end's root.
    void Run(Widget*, bool confirmed) override {
        if (confirmed) {
            CreateTrackSelectionPage(frontEnd_.Root, frontEnd_);
        } else {
            CreateCareerMenuPage(frontEnd_.Root, frontEnd_);
        }
    }

private:
    // Refers to the front end and not to the track page, which its Cancel destroys right after
    // handing this object over.
    FrontEnd& frontEnd_;
};

}  // namespace

void TrackSelectionPage::OnKey(int32_t key, int32_t /*slot*/) {
    FrontEnd& owner = frontEnd;
    switch (key) {
        case ui_key::kLeft:
        case ui_key::kRight: {
            // When the listing does not step, there is neither a sound nor a rebuild.
            if (!tracks.Step(key == ui_key::kLeft)) return;
            PlaySound(3);
            RebuildTrackList();
            return;
        }
        case ui_key::kConfirm: {
            // Locked tracks can be focused and read but not confirmed; 0 means that no track is
            // selected.
            if (selectedTrack <= 0 || !TrackReleased(selectedTrack)) return;
            PlaySound(0);
            RaceSetup& setup = owner.Setup;
            setup.ChosenTrack = selectedTrack;
            // The filter is kept in the race setup because the next page receives its address,
            // while this page is destroyed a few lines below.
            setup.CarFilter.Parse(CellTextOrEmpty(
                owner.Database.GetCell(db_table::kTracks, kTrackCarFilterRow, selectedTrack)));
            if (setup.Mode == kSplitScreenMode) {
                CreateClassCarPage(owner.Root, owner, &setup.CarFilter);
            } else {
                CreateCarClassPage(owner.Root, owner, &setup.CarFilter, true);
            }
            Widget::Destroy(this);
            return;
        }
        // The chosen track in the setup stays as it was. Returning from the options with a
        // confirmation builds a new track page, which filters by the changed options and opens
        // from the setup's track, not from the row last focused here.
        case ui_key::kCancel:
            PlaySound(2);
            if (owner.Options != nullptr && owner.Setup.Mode == kSplitScreenMode) {
                CreateClassCarOptionsList(owner.Root, *owner.Options,
                                          std::make_unique<TrackOptionsReturn>(owner));
            } else if (owner.Options != nullptr) {
                CreateRaceOptionsList(owner.Root, *owner.Options,
                                      std::make_unique<TrackOptionsReturn>(owner));
            } else {
                CreateCareerMenuPage(owner.Root, owner);
            }
            Widget::Destroy(this);
            return;
        default:
            return;
    }
}

// Gives other pages this return step, whose class is local to this file. The caller owns the
// result, and the front end must outlive it.
std::unique_ptr<PageReturn> MakeTrackOptionsReturn(FrontEnd& frontEnd) {
    return std::make_unique<TrackOptionsReturn>(frontEnd);
}

TrackSelectionPage* CreateTrackSelectionPage(Widget* parent, FrontEnd& frontEnd) {
    if (parent == nullptr) return nullptr;
    return new TrackSelectionPage(parent, frontEnd);
}

}  // namespace bm
