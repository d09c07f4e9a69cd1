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

#include "frontend/ui/frame_box.h"
#include "frontend/ui/menu_page.h"

namespace bm {

class BackgroundWidget;
class FrontEnd;
class ImageGroupWidget;
class ImageWidget;
class PageReturn;
class TextDatabase;
class TextLabel;
class TrackSelectionPage;

struct TrackRecord {
    int32_t Id = 0;
    int32_t Scenery = 0;  // row 2
    int32_t Row12 = 0;
    int32_t Row15 = 0;
    bool Choosable = false;
    bool Released = false;
    int32_t Length = 0;  // metres, row 9
};

struct TrackScenery {
    int32_t Scenery = 0;
    int32_t TrackCount = 0;
    int32_t FirstRecord = 0;
    int32_t Row12 = 0;
    int32_t Row15 = 0;
    int32_t Current = 0;  // the focused track within the scenery
};

// The tracks of table 13 in their listing order (choosable first, then by
// scenery, row 12, row 15, released first and length) and the sceneries of
// the choosable ones. A track is choosable when its row 1 and scenery are 1
// or more, its row 12 is 0 and its row 15 is 0 exactly when race option 3
// (raceOption3) is 0. The scenery holding the selected track is shown, at
// that track; else the first.
struct TrackSceneryList {
    void Build(const TextDatabase& database, int32_t raceOption3, int32_t selectedTrack,
               const std::vector<bool>& released);
    std::vector<TrackRecord> Records;
    std::vector<TrackScenery> Sceneries;
    int32_t Shown = 0;
};

// The info line of a track: "<UI text 513>: <whole kilometres> <UI text 455>".
std::string TrackLengthText(const TextDatabase& database, int32_t lengthMetres);

class TrackItemSource final : public FrameBoxItemSource {
public:
    Widget* CreateItem(FrameBox* box, float x, float y, float width, float height, int32_t index) override;
    TrackSelectionPage* page = nullptr;
};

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
    TrackSceneryList tracks;

private:
    TrackItemSource source_;
    bool firstList_ = true;
};

// What the race options of the free race lead to: confirmed, the track
// page; cancelled, the career menu.
std::unique_ptr<PageReturn> MakeTrackOptionsReturn(FrontEnd& frontEnd);

// Null without a parent.
TrackSelectionPage* CreateTrackSelectionPage(Widget* parent, FrontEnd& frontEnd);

}  // namespace bm
