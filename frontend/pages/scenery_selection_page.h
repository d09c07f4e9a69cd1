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

#include "frontend/ui/frame_box.h"
#include "frontend/ui/menu_page.h"

namespace bm {

class BackgroundWidget;
class FrontEnd;
class ImageGroupWidget;
class ImageWidget;
class ScenerySelectionPage;
class TextDatabase;
class TextLabel;

struct LocationRecord {
    int32_t Id = 0;
    int32_t Scenery = 0;  // row 2
    int32_t Rank = 0;     // 2: row 28 set (never listed), 1: row 27 set, else 0
    bool Choosable = false;
    bool Released = false;
};

struct LocationScenery {
    int32_t Scenery = 0;
    int32_t LocationCount = 0;
    int32_t FirstRecord = 0;
    int32_t Current = 0;  // the focused location within the scenery
};

// The locations of table 113 in their listing order (choosable first, then
// by scenery, rank, released first and id) and the sceneries of the
// choosable ones. The scenery holding the selected location is shown, at
// that location; else the first at its first location.
struct LocationSceneryList {
    void Build(const TextDatabase& database, int32_t selectedLocation, const std::vector<bool>& released);
    std::vector<LocationRecord> Records;
    std::vector<LocationScenery> Sceneries;
    int32_t Shown = 0;
};

class LocationItemSource final : public FrameBoxItemSource {
public:
    Widget* CreateItem(FrameBox* box, float x, float y, float width, float height, int32_t index) override;
    ScenerySelectionPage* page = nullptr;
};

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
    LocationSceneryList locations;

private:
    LocationItemSource source_;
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
