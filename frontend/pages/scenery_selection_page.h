#pragma once
// The start location of a free ride in the career: the locations of the
// location table grouped by scenery, one scenery at a time (Left and Right
// step it) with its name as the heading between two arrows, its animated
// icon and the list of its locations (locked ones with a lock glyph).
// Confirm on a released location makes it the career's location and opens
// the car page with the cars allowed there; Cancel goes back to the hub.
//
// Thread rule: main thread only.

#include <cstdint>
#include <vector>

#include "frontend/pages/scenery_listing.h"
#include "frontend/ui/menu_page.h"

namespace bm {

class BackgroundWidget;
class FrontEnd;
class ImageGroupWidget;
class ImageWidget;
class TextDatabase;
class TextLabel;

// The locations of table 113 as a listing: choosable when row 1 and the
// scenery (row 2) are 1 or more and row 28 is not set; sorted by scenery,
// then the plain ones before those with row 27 set, released first, by id;
// grouped by scenery.
SceneryListing BuildLocationListing(const TextDatabase& database, int32_t selectedLocation,
                                    const std::vector<bool>& released);

class ScenerySelectionPage final : public PlainPage {
public:
    ScenerySelectionPage(Widget* parent, FrontEnd& frontEnd);
    ScenerySelectionPage(const ScenerySelectionPage&) = delete;
    ScenerySelectionPage& operator=(const ScenerySelectionPage&) = delete;

    void OnKey(int32_t key, int32_t slot) override;
    void OnFocusGained(Widget* old, Widget* now, int32_t slot) override;
    // The shown scenery's icon and list (at its current location) and its
    // name as the heading.
    void RebuildLocationList();

    FrontEnd& frontEnd;
    BackgroundWidget* background = nullptr;
    FrameBox* locationList = nullptr;
    TextLabel* heading = nullptr;
    ImageWidget* leftArrow = nullptr;
    ImageWidget* rightArrow = nullptr;
    int32_t selectedLocation = 0;
    ImageGroupWidget* icon = nullptr;
    SceneryListing locations;

private:
    ListingItemSource source_;
};

// One part of a scenery icon: the texture rectangle (left, top, right,
// bottom) in its picture and the rectangle on the background.
struct SceneryIconPart {
    float uv[4];
    float x, y, width, height;
};

// The parts of the icon of scenery 0 (motorway) or 1 (city) in their order,
// the last one for day or night; none for any other scenery.
std::vector<SceneryIconPart> SceneryIconParts(int32_t scenery, bool daytime);

// The animated icon of scenery 0 (motorway) or 1 (city) under the parent:
// its parts grow in from the last to the first, the last three pop in; the
// last part shows day or night (with useOptions by the day-or-night race
// option, else by the career clock's hour 8 to 18). Null for any other
// scenery.
ImageGroupWidget* CreateSceneryIcon(Widget* parent, FrontEnd& frontEnd, int32_t scenery, bool useOptions);

// Null without a parent.
ScenerySelectionPage* CreateScenerySelectionPage(Widget* parent, FrontEnd& frontEnd);

}  // namespace bm
