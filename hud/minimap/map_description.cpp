/*
 * Fills a MapDescription from a Lua table and converts the table's units into those the minimap
 * works in. LoadMapDescription opens the reader, takes the top-level layout and then visits the
 * optional sub-tables; the larger ones go to helpers that expect the reader to stand inside their
 * table already. Each successful EnterTable is paired with a LeaveTable, so that later keys are
 * looked up at the right level. Defaults that depend on another value are set just before the key
 * that may replace them, which makes the order of the reads matter.
 */
#include "hud/minimap/map_description.h"

#include <algorithm>
#include <cstring>

#include "hud/core/hud_desc_reader.h"

namespace bm {
namespace {

constexpr float kDegree = 0.017453292f;
constexpr float kMetre = 10.0f;

// Indexed by MapItemKind, so the order must match the enum entry for entry; a name out of place
// would load one kind's look into another.
constexpr const char* kItemNames[kMapItemCount] = {
    "PlayerCar",   "PlayerDrone",    "PlayerBigCar",   "PlayerTruck2",    "PlayerTrailer",
    "OpponentCar", "OpponentDrone",  "OpponentBigCar", "OpponentTruck2",  "OpponentTrailer",
    "TrafficCar",  "TrafficBigCar",  "TrafficTruck1",  "TrafficTruck2",   "TrafficTrailer",
    "TrainStart",  "TrainMiddle",    "TrainEnd",       "Helicopter",      "NaviTarget",
    "NaviArrow",   "WaypointMarker", "WaypointArrow",  "ObjectiveMarker", "ObjectiveArrow",
    "StartFinish"};

constexpr const char* kLayerNames[kMapRoadLayers] = {"Street", "Tram", "Rail", "River", "Misc"};

bool IsArrow(int32_t kind) {
    const auto k = static_cast<MapItemKind>(kind);
    return k == MapItemKind::NaviArrow || k == MapItemKind::WaypointArrow || k == MapItemKind::ObjectiveArrow;
}

// The first two values are texture columns and stay as they are; the third is a width in metres,
// so 8 becomes 80 game units.
SplineDef StyleOf(const float v[3]) {
    return SplineDef{v[0], v[1], v[2] * kMetre};
}

// Hands out style slots in reading order. If Street gives entries 1 and 3, they take slots 2 and
// 3: roadStyles[0][0] is 2, roadStyles[0][2] is 3, and the next layer goes on at slot 4. Clearing
// the indices first keeps those of an earlier load from pointing at slots that are filled
// differently now.
void ReadSplineDefs(HudDescReader& r, MapDescription& d) {
    for (auto& layer : d.roadStyles)
        std::fill(std::begin(layer), std::end(layer), -1);
    // Slots 0 and 1 belong to the track marker and the path hint. Five layers of eight sub-kinds
    // take at most 40 more, which fits the 42 of kMapSplineDefs exactly.
    int32_t k = 2;
    for (int32_t layer = 0; layer < kMapRoadLayers; ++layer) {
        bool any = false;
        if (r.EnterTable(kLayerNames[layer])) {
            for (int32_t e = 0; e < kMapSubKinds; ++e) {
                float v[3];
                if (!r.ReadFloatsAt(e + 1, 3, v)) continue;
                d.splineDefs[k] = StyleOf(v);
                d.roadStyles[layer][e] = k++;
                any = true;
            }
            r.LeaveTable();
        }
        // A layer that gave no sub-kind style is tried again as a single triple under its own
        // name. That style serves sub-kind 0 alone; the layer's other sub-kinds stay at -1 and are
        // not drawn.
        if (any) continue;
        float v[3];
        if (r.ReadFloats(kLayerNames[layer], 3, v)) {
            d.splineDefs[k] = StyleOf(v);
            d.roadStyles[layer][0] = k++;
        }
    }
}

// Symbols are read by position, not by key, so the numbers here are the table's format. Arrow
// kinds are passed over because their entries have another layout, which ReadArrows handles.
void ReadItems(HudDescReader& r, MapDescription& d) {
    for (int32_t kind = 0; kind < kMapItemCount; ++kind) {
        if (IsArrow(kind) || !r.EnterTable(kItemNames[kind])) continue;
        MapItem& item = d.items[kind];
        r.ReadFloatAt(1, item.scaleMinZoom);
        r.ReadFloatAt(2, item.scaleMaxZoom);
        r.ReadColorAt(3, item.color);
        r.ReadBoolAt(4, item.rotates);
        // Scaled only after a successful read; otherwise a size already held in game units would
        // be multiplied again.
        if (r.ReadFloatAt(5, item.size)) item.size *= kMetre;
        r.ReadFloatsAt(6, 4, item.texRect);
        r.LeaveTable();
    }
}

void ReadArrows(HudDescReader& r, MapDescription& d) {
    for (int32_t kind = 0; kind < kMapItemCount; ++kind) {
        if (!IsArrow(kind) || !r.EnterTable(kItemNames[kind])) continue;
        MapItem& item = d.items[kind];
        // Not scaled by kMetre, unlike a symbol's size: an arrow's size is a share of the mask's
        // height.
        r.ReadFloatAt(1, item.size);
        r.ReadColorAt(2, item.color);
        r.ReadFloatsAt(3, 4, item.texRect);
        r.LeaveTable();
    }
}

void ReadStyle(HudDescReader& r, const char* name, SplineDef& out) {
    float v[3];
    if (r.ReadFloats(name, 3, v)) out = StyleOf(v);
}

void ReadRenderMap(HudDescReader& r, MapDescription& d) {
    r.ReadColor("BgColor", d.bgColor);
    r.ReadFloatScaled("ViewAngle", d.viewAngle, kDegree);
    r.ReadFloatScaled("MinZoom", d.minZoom, kMetre);
    r.ReadFloatScaled("MaxZoom", d.maxZoom, kMetre);
    r.ReadSpeed("MinZoomSpeed", d.minZoomSpeed);
    r.ReadSpeed("MaxZoomSpeed", d.maxZoomSpeed);
    r.ReadFloat("ZoomErrMul", d.zoomErrMul);
    r.ReadFloat("AngleErrMul", d.angleErrMul);
    r.ReadFloats("CarPosInMap", 2, d.carPosInMap);
    r.ReadFloat("ArrowRadius", d.arrowRadius);
    // Without a key of their own the arrows sit on the circle that separates markers from arrows,
    // so this copy must come after ArrowRadius and before ArrowAtRadius.
    d.arrowAtRadius = d.arrowRadius;
    r.ReadFloat("ArrowAtRadius", d.arrowAtRadius);
    r.ReadFloatScaled("DrawMargin", d.drawMargin, kMetre);
    // Beyond the strips' index table a road would overrun it.
    if (r.ReadInt("Segments", d.segments)) d.segments = std::clamp(d.segments, 0, kMapMaxSegments);
    r.ReadFloatScaled("RoadFadeIn", d.roadFadeIn, kMetre);
    r.ReadFloatScaled("RoadDrawBehind", d.roadDrawBehind, kMetre);
    r.ReadFloatScaled("RoadDrawDist", d.roadDrawDist, kMetre);
    r.ReadFloatScaled("RoadFadeOut", d.roadFadeOut, kMetre);
    ReadStyle(r, "TrackMarker", d.splineDefs[kMapTrackMarkerStyle]);
    // The path hint looks like the track marker unless the table gives it a style, so the marker
    // has to be read first.
    d.splineDefs[kMapPathHintStyle] = d.splineDefs[kMapTrackMarkerStyle];
    ReadStyle(r, "PathHint", d.splineDefs[kMapPathHintStyle]);
    if (r.EnterTable("SplineDefs")) {
        ReadSplineDefs(r, d);
        r.LeaveTable();
    }
    if (r.EnterTable("Items")) {
        ReadItems(r, d);
        r.LeaveTable();
    }
    if (r.EnterTable("Arrows")) {
        ReadArrows(r, d);
        r.LeaveTable();
    }
}

void ReadInfoMap(HudDescReader& r, MapDescription& d) {
    r.ReadFloats("BgCoords", 4, d.infoBgCoords);
    r.ReadFloats("BgPosition", 4, d.infoBgPosition);
    r.ReadFloats("TextPosition", 2, d.textPosition);
    r.ReadChoice("TextAlign", d.textAlign, kHudAlignChoices);
    r.ReadFloat("TextSize", d.textSize);
    r.ReadColor("TextColor", d.textColor);
    r.ReadFloats("PercentPosition", 2, d.percentPosition);
    r.ReadChoice("PercentAlign", d.percentAlign, kHudAlignChoices);
    r.ReadFloat("PercentSize", d.percentSize);
    r.ReadColor("PercentColor", d.percentColor);
    r.ReadFloats("LapCountPosition", 2, d.lapCountPosition);
    r.ReadChoice("LapCountAlign", d.lapCountAlign, kHudAlignChoices);
    r.ReadFloat("LapCountSize", d.lapCountSize);
    r.ReadColor("LapCountColor", d.lapCountColor);
    r.ReadFloat("LapBlendTime", d.lapBlendTime);
    r.ReadFloats("LapOffset", 2, d.lapOffset);
    r.ReadFloat("LapSize1", d.lapSize1);
    r.ReadFloat("LapSize2", d.lapSize2);
    r.ReadColor("LapColor1", d.lapColor1);
    r.ReadColor("LapColor2", d.lapColor2);
}

}  // namespace

// An index of 0 would be a valid style, the track marker's, so the indices need -1 to mean that a
// road is not drawn.
MapDescription::MapDescription() {
    for (auto& layer : roadStyles)
        std::fill(std::begin(layer), std::end(layer), -1);
}

const SplineDef* MapDescription::RoadStyle(int32_t layer, int32_t subKind) const {
    if (layer < 0 || layer >= kMapRoadLayers || subKind < 0 || subKind >= kMapSubKinds) return nullptr;
    const int32_t style = roadStyles[layer][subKind];
    // Catches the -1 of a road that is not drawn, so callers have a single null to test for.
    if (style < 0 || style >= kMapSplineDefs) return nullptr;
    return &splineDefs[style];
}

void LoadMapDescription(std::string_view fileName, MapDescription& d) {
    HudDescReader r;
    r.Open(fileName);
    if (!r.HasState()) return;
    r.ReadFloats("ReferenceRect", 4, d.referenceRect);
    const bool widthGiven = r.ReadFloat("ElementWidth", d.elementWidth);
    const bool heightGiven = r.ReadFloat("ElementHeight", d.elementHeight);
    // Runs after both reads because it needs to know which of the two sizes the table gave.
    CompleteElementSize(d.referenceRect, widthGiven, heightGiven, d.elementWidth, d.elementHeight);
    r.ReadFloats("BgCoords", 4, d.bgCoords);
    // The background covers the whole reference rectangle unless BgPosition says otherwise.
    std::memcpy(d.bgPosition, d.referenceRect, sizeof d.bgPosition);
    r.ReadFloats("BgPosition", 4, d.bgPosition);
    if (r.EnterTable("RenderMap")) {
        ReadRenderMap(r, d);
        r.LeaveTable();
    }
    if (r.EnterTable("DrawMap")) {
        r.ReadFloats("MaskCoords", 4, d.maskCoords);
        r.ReadFloats("MaskPosition", 4, d.maskPosition);
        const bool coords = r.ReadFloats("OverlayCoords", 4, d.overlayCoords);
        const bool position = r.ReadFloats("OverlayPosition", 4, d.overlayPosition);
        // One rectangle without the other cannot place the overlay, so both are required.
        d.hasOverlay = coords && position;
        r.LeaveTable();
    }
    if (r.EnterTable("InfoMap")) {
        // The table's mere presence turns the info display on, even if it is empty; HudMinimap
        // tests this flag before it works out laps or progress.
        d.hasInfo = true;
        ReadInfoMap(r, d);
        r.LeaveTable();
    }
    r.Close();
}

}  // namespace bm
