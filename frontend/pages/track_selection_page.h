#pragma once
// The track page of a free race: the tracks of the track table grouped by
// scenery, one scenery at a time (Left and Right step it) with its name as
// the heading between two arrows, its animated icon, the list of its tracks (locked ones with a
// lock glyph) and the focused track's length. Confirm on a released track
// writes it and its car filter into the race setup and opens the car page;
// Cancel goes back to the race options.
//
// Thread rule: main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frontend/pages/scenery_listing.h"
#include "frontend/ui/menu_page.h"

namespace bm {

class BackgroundWidget;
class FrontEnd;
class ImageGroupWidget;
class ImageWidget;
class PageReturn;
class TextDatabase;
class TextLabel;

// The tracks of table 13 as a listing. A track is choosable when its row 1
// and scenery (row 2) are 1 or more, its row 12 is 0 and its row 15 is 0
// exactly when race option 3 (raceOption3) is 0. Sorted by scenery, row 12
// and row 15, released first, then by length (row 9, metres: the last key);
// a scenery of the list holds the tracks of one scenery, row 12 and row 15.
SceneryListing BuildTrackListing(const TextDatabase& database, int32_t raceOption3, int32_t selectedTrack,
                                 const std::vector<bool>& released);

// The info line of a track: "<UI text 513>: <whole kilometres> <UI text 455>".
std::string TrackLengthText(const TextDatabase& database, int32_t lengthMetres);

class TrackSelectionPage final : public PlainPage {
public:
    TrackSelectionPage(Widget* parent, FrontEnd& frontEnd);
    TrackSelectionPage(const TrackSelectionPage&) = delete;
    TrackSelectionPage& operator=(const TrackSelectionPage&) = delete;

    void OnKey(int32_t key, int32_t slot) override;
    void OnFocusGained(Widget* old, Widget* now, int32_t slot) override;
    void RebuildTrackList();
    [[nodiscard]] bool TrackReleased(int32_t track) const;

    FrontEnd& frontEnd;
    BackgroundWidget* background = nullptr;
    TextLabel* heading = nullptr;
    FrameBox* trackList = nullptr;
    ImageWidget* leftArrow = nullptr;
    ImageWidget* rightArrow = nullptr;
    int32_t selectedTrack = 0;
    // The shown scenery's animated icon beside the list (day or night by
    // the race options); null for a scenery without one.
    ImageGroupWidget* icon = nullptr;
    TextLabel* info = nullptr;
    SceneryListing tracks;

private:
    ListingItemSource source_;
    bool firstList_ = true;
};

// What the race options of the free race lead to: confirmed, the track
// page; cancelled, the career menu.
std::unique_ptr<PageReturn> MakeTrackOptionsReturn(FrontEnd& frontEnd);

// Null without a parent.
TrackSelectionPage* CreateTrackSelectionPage(Widget* parent, FrontEnd& frontEnd);

}  // namespace bm
